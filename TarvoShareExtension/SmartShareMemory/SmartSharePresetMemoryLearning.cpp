// Learning from what the user does: refreshing or creating presets after an upload, and the
// make-automatic action for presets and server configurations.
#include <algorithm>
#include <cctype>

#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "platform/foundation/Uuid.h"

namespace tarvo {

namespace {

constexpr double kLearnMatchMinimum = 0.74;
constexpr double kAutomaticMatchMinimum = 0.56;

std::string capitalized(std::string word) {
    if (!word.empty()) {
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    }
    return word;
}

template <class T>
void insertAtFront(std::vector<T>& list, T item, std::size_t cap) {
    list.insert(list.begin(), std::move(item));
    if (list.size() > cap) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(cap), list.end());
    }
}

template <class T>
void moveToFront(std::vector<T>& list, std::size_t index) {
    std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(index),
                list.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

std::optional<std::string> firstOf(const std::vector<std::string>& list) {
    return list.empty() ? std::nullopt : std::optional<std::string>(list.front());
}

}  // namespace

std::vector<SetAsideSetting> SmartSharePresetMemoryStore::learn(
    const std::string& serverID, const std::string& draftFolder,
    const std::optional<ArtifactProjectSignature>& signature, const std::string& draftPostAction,
    const std::string& workingDirectory, const std::string& customWorkingDirectory, const std::string& deployCommand,
    const std::optional<std::string>& selectedScriptPath, const std::optional<std::string>& selectedScriptFingerprint,
    const std::vector<std::string>& selectedScriptPaths, const std::vector<std::string>& selectedScriptFingerprints,
    double score, const std::vector<std::string>& evidence, platform::UserDefaults& defaults) {
    const std::string kind = category(signature);
    // Taken once: the change is applied to this store's lists and to the stored ones, and both
    // get the same records.
    const double now = clock_.now();
    const std::string presetID = platform::makeUUIDString();
    const std::string evidenceID = platform::makeUUIDString();

    return applyAndSave(defaults, [&](Lists& lists) {
        SmartSharePreset* match = nullptr;
        if (signature) {
            for (auto& preset : lists.presets) {
                if (preset.serverID == serverID &&
                    SmartSharePresetMemoryStore::score(*signature, preset).score >= kLearnMatchMinimum) {
                    match = &preset;
                    break;
                }
            }
        }

        SmartSharePresetEvidence entry;
        entry.id = evidenceID;
        entry.outcome = SmartSharePresetEvidence::Outcome::uploaded;
        entry.destinationFolder = draftFolder;
        entry.score = score;
        entry.evidence = evidence;
        entry.createdAtEpoch = now;

        if (match != nullptr) {
            match->destinationFolder = draftFolder;
            match->postUploadActionRaw = draftPostAction;
            match->workingDirectoryRaw = workingDirectory;
            match->customWorkingDirectory = customWorkingDirectory;
            match->deployCommand = deployCommand;
            // What ran is what is remembered: the scripts of this share, none when the person ran
            // a command of their own, so an earlier share's script never stands in for it.
            std::vector<std::string> paths = selectedScriptPaths;
            if (paths.empty() && selectedScriptPath) {
                paths.push_back(*selectedScriptPath);
            }
            std::vector<std::string> fingerprints = selectedScriptFingerprints;
            if (fingerprints.empty() && selectedScriptFingerprint) {
                fingerprints.push_back(*selectedScriptFingerprint);
            }
            match->selectedScriptPath = selectedScriptPath;
            match->selectedScriptFingerprint = selectedScriptFingerprint;
            match->selectedScriptPaths = SmartSharePreset::normalizedList(paths);
            match->selectedScriptFingerprints = SmartSharePreset::normalizedList(fingerprints);
            insertAtFront(match->evidence, std::move(entry), maxEvidencePerPreset);
            match->updatedAtEpoch = now;
        } else {
            std::vector<SmartSharePresetEvidence> history;
            history.push_back(std::move(entry));
            SmartSharePreset preset(presetID, serverID,
                                    kind == "unknown" ? "Smart Upload" : capitalized(kind) + " Upload", kind,
                                    draftFolder, signature, draftPostAction, workingDirectory, customWorkingDirectory,
                                    deployCommand, selectedScriptPath, selectedScriptFingerprint, selectedScriptPaths,
                                    selectedScriptFingerprints, false, std::move(history), now, now);
            lists.presets.insert(lists.presets.begin(), std::move(preset));
        }
    });
}

std::vector<SetAsideSetting> SmartSharePresetMemoryStore::setAutomaticPreset(
    const std::string& serverID, const std::string& draftFolder, const ArtifactProjectSignature& signature,
    const std::string& draftPostAction, const std::string& workingDirectory, const std::string& customWorkingDirectory,
    const std::string& deployCommand, const std::vector<std::string>& selectedScriptPaths,
    const std::vector<std::string>& selectedScriptFingerprints, platform::UserDefaults& defaults,
    EmptyFolder emptyFolder) {
    const std::vector<std::string> paths = SmartSharePreset::normalizedList(selectedScriptPaths);
    const std::vector<std::string> fingerprints = SmartSharePreset::normalizedList(selectedScriptFingerprints);
    const double now = clock_.now();
    const std::string evidenceID = platform::makeUUIDString();
    const std::string presetID = platform::makeUUIDString();

    return applyAndSave(defaults, [&](Lists& lists) {
        struct Kept {
            std::size_t index;
            double score;
        };
        std::vector<Kept> kept;
        for (std::size_t i = 0; i < lists.presets.size(); ++i) {
            if (lists.presets[i].serverID != serverID) {
                continue;
            }
            SmartShareScore s = signatureScore(signature, lists.presets[i].signature);
            if (s.score >= kAutomaticMatchMinimum && hasIdentityEvidence(s.evidence)) {
                kept.push_back({i, s.score});
            }
        }
        std::stable_sort(kept.begin(), kept.end(), [&lists](const Kept& a, const Kept& b) {
            bool aExplicit = lists.presets[a.index].isExplicitAutomatic;
            bool bExplicit = lists.presets[b.index].isExplicitAutomatic;
            if (aExplicit != bExplicit) {
                return aExplicit;
            }
            return a.score > b.score;
        });

        SmartSharePresetEvidence entry;
        entry.id = evidenceID;
        entry.outcome = SmartSharePresetEvidence::Outcome::accepted;
        entry.destinationFolder = draftFolder;
        entry.score = 1.0;
        entry.evidence = {"set as automatic by user"};
        entry.createdAtEpoch = now;

        if (!kept.empty()) {
            std::size_t index = kept.front().index;
            SmartSharePreset& preset = lists.presets[index];
            preset.destinationFolder = draftFolder;
            preset.signature = signature;
            preset.postUploadActionRaw = draftPostAction;
            preset.workingDirectoryRaw = workingDirectory;
            preset.customWorkingDirectory = customWorkingDirectory;
            preset.deployCommand = deployCommand;
            preset.selectedScriptPath = firstOf(paths);
            preset.selectedScriptFingerprint = firstOf(fingerprints);
            preset.selectedScriptPaths = paths;
            preset.selectedScriptFingerprints = fingerprints;
            preset.isExplicitAutomatic = true;
            insertAtFront(preset.evidence, std::move(entry), maxEvidencePerPreset);
            preset.updatedAtEpoch = now;
            moveToFront(lists.presets, index);
        } else {
            const std::string kind = category(signature);
            std::vector<SmartSharePresetEvidence> history;
            history.push_back(std::move(entry));
            SmartSharePreset preset(
                presetID, serverID,
                kind == "unknown" ? "Automatic Upload" : "Automatic " + capitalized(kind) + " Upload", kind,
                draftFolder.empty() && emptyFolder == EmptyFolder::uploads ? "uploads" : draftFolder, signature,
                draftPostAction, workingDirectory, customWorkingDirectory, deployCommand, firstOf(paths),
                firstOf(fingerprints), paths, fingerprints, true, std::move(history), now, now);
            lists.presets.insert(lists.presets.begin(), std::move(preset));
        }
    });
}

std::vector<SetAsideSetting> SmartSharePresetMemoryStore::setAutomaticConfiguration(
    const ArtifactProjectSignature& signature, const std::string& serverModeRaw,
    const std::vector<std::string>& selectedServerIDs, const std::string& activeServerID,
    const std::string& multiDispatchModeRaw, bool preferRegularForLinkedDeployment, platform::UserDefaults& defaults) {
    const double now = clock_.now();
    const std::string configurationID = platform::makeUUIDString();
    const std::vector<std::string> servers = SmartSharePreset::normalizedList(selectedServerIDs);

    return applyAndSave(defaults, [&](Lists& lists) {
        auto& configurations = lists.automaticConfigurations;
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < configurations.size(); ++i) {
            SmartShareScore s = signatureScore(signature, configurations[i].signature);
            if (s.score >= kAutomaticMatchMinimum && hasIdentityEvidence(s.evidence)) {
                found = i;
                break;
            }
        }
        if (found) {
            SmartShareAutomaticConfiguration& configuration = configurations[*found];
            configuration.signature = signature;
            configuration.serverModeRaw = serverModeRaw;
            configuration.selectedServerIDs = servers;
            configuration.activeServerID = activeServerID;
            configuration.multiDispatchModeRaw = multiDispatchModeRaw;
            configuration.preferRegularForLinkedDeployment = preferRegularForLinkedDeployment;
            configuration.updatedAtEpoch = now;
            moveToFront(configurations, *found);
        } else {
            SmartShareAutomaticConfiguration configuration;
            configuration.id = configurationID;
            configuration.signature = signature;
            configuration.serverModeRaw = serverModeRaw;
            configuration.selectedServerIDs = servers;
            configuration.activeServerID = activeServerID;
            configuration.multiDispatchModeRaw = multiDispatchModeRaw;
            configuration.preferRegularForLinkedDeployment = preferRegularForLinkedDeployment;
            configuration.createdAtEpoch = now;
            configuration.updatedAtEpoch = now;
            configurations.insert(configurations.begin(), std::move(configuration));
        }
        if (configurations.size() > maxAutomaticConfigurations) {
            configurations.erase(configurations.begin() + static_cast<std::ptrdiff_t>(maxAutomaticConfigurations),
                                 configurations.end());
        }
    });
}

}  // namespace tarvo
