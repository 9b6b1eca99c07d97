// Learning from what the user does: refreshing or creating presets after an upload, and the
// make-automatic action for presets and server configurations.
#include <algorithm>
#include <cctype>

#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "platform/foundation/Uuid.h"

namespace tarvo {

namespace {

// Records what the user did with a share as remembered presets and automatic configurations. Each
// entry point builds its edit as a lambda over the lists and hands it to applyAndSave with the
// defaults. learn refreshes the first preset of the server that scores at least 0.74, or else puts
// a new named preset at the front. setAutomaticPreset and setAutomaticConfiguration look for a
// match at 0.56 that also has identity evidence, and make it or a new record the automatic choice
// at the front. Times and UUIDs are taken before the lambda, so the records it writes are fixed
// once per call. Evidence lists are kept newest first and trimmed to maxEvidencePerPreset.
constexpr double kLearnMatchMinimum = 0.74;
// Always paired with hasIdentityEvidence. A score between 0.56 and 0.74 can qualify for the
// automatic actions but never for learn's match.
constexpr double kAutomaticMatchMinimum = 0.56;

// Upper-cases only the first byte, going through unsigned char so toupper never sees a negative
// value. "node" becomes "Node", and an empty word stays empty.
std::string capitalized(std::string word) {
    if (!word.empty()) {
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    }
    return word;
}

// Newest goes first, and once the list passes cap the tail is dropped. With cap 3, inserting a
// into [b,c,d] gives [a,b,c]; a cap of 0 leaves the list empty.
template <class T>
void insertAtFront(std::vector<T>& list, T item, std::size_t cap) {
    list.insert(list.begin(), std::move(item));
    if (list.size() > cap) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(cap), list.end());
    }
}

// The element at index becomes first, and the ones before it shift back one place in their order:
// [a,b,c,d] with index 2 gives [c,a,b,d]. index must be below the size.
template <class T>
void moveToFront(std::vector<T>& list, std::size_t index) {
    std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(index),
                list.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

// An empty list gives nullopt rather than an empty string.
std::optional<std::string> firstOf(const std::vector<std::string>& list) {
    return list.empty() ? std::nullopt : std::optional<std::string>(list.front());
}

// The recipe a preset remembers, as it ran: folder, action, run folder, command and scripts. What
// ran is what is remembered: the scripts of this recipe, none when the person ran a command of
// their own, so an earlier share's script never stands in for it.
void takeRecipe(SmartSharePreset& preset, const SmartShareLearnedRecipe& recipe) {
    preset.destinationFolder = recipe.draftFolder;
    preset.postUploadActionRaw = recipe.draftPostAction;
    preset.workingDirectoryRaw = recipe.workingDirectory;
    preset.customWorkingDirectory = recipe.customWorkingDirectory;
    preset.deployCommand = recipe.deployCommand;
    // The single path and fingerprint are copied as given, while the lists beside them are
    // normalised, so the two can differ in form.
    preset.selectedScriptPath = recipe.selectedScriptPath;
    preset.selectedScriptFingerprint = recipe.selectedScriptFingerprint;
    // An empty list falls back to the single value; both are normalised.
    std::vector<std::string> paths = recipe.selectedScriptPaths;
    if (paths.empty() && recipe.selectedScriptPath) paths.push_back(*recipe.selectedScriptPath);
    std::vector<std::string> fingerprints = recipe.selectedScriptFingerprints;
    if (fingerprints.empty() && recipe.selectedScriptFingerprint) {
        fingerprints.push_back(*recipe.selectedScriptFingerprint);
    }
    preset.selectedScriptPaths = SmartSharePreset::normalizedList(paths);
    preset.selectedScriptFingerprints = SmartSharePreset::normalizedList(fingerprints);
}

// A new preset of the recipe, with its first outcome.
SmartSharePreset newPreset(std::string id, std::string name, std::string category,
                           const SmartShareLearnedRecipe& recipe, bool isExplicitAutomatic,
                           SmartSharePresetEvidence first, double now) {
    SmartSharePreset preset;
    preset.id = std::move(id);
    preset.serverID = recipe.serverID;
    preset.name = std::move(name);
    preset.category = std::move(category);
    // The signature comes straight from the recipe; takeRecipe never touches it.
    preset.signature = recipe.signature;
    takeRecipe(preset, recipe);
    preset.isExplicitAutomatic = isExplicitAutomatic;
    preset.evidence.push_back(std::move(first));
    preset.createdAtEpoch = now;
    preset.updatedAtEpoch = now;
    return preset;
}

}  // namespace

// On the recipe's server, the first preset whose score reaches kLearnMatchMinimum is refreshed,
// otherwise a new preset is inserted at the front. Either way one "uploaded" evidence entry
// carrying the recipe's own score is recorded. Without a signature no search runs, so a new preset
// with no signature is always made.
std::vector<SetAsideSetting> SmartSharePresetMemoryStore::learn(const SmartShareLearnedRecipe& recipe,
                                                                platform::UserDefaults& defaults) {
    // Worked out before the lambda; it only names a new preset and goes unused when a match is
    // found.
    const std::string kind = category(recipe.signature);
    // Taken once: the change is applied to this store's lists and to the stored ones, and both
    // get the same records.
    const double now = clock_.now();
    // Made even when a match is found, in which case it goes unused.
    const std::string presetID = platform::makeUUIDString();
    const std::string evidenceID = platform::makeUUIDString();

    return applyAndSave(defaults, [&](Lists& lists) {
        SmartSharePreset* match = nullptr;
        // This takes the first qualifying preset in list order, not the highest scoring one. score
        // includes the history bonus of up to 0.12, so repeated uploads can lift a preset over the
        // bar.
        if (recipe.signature) {
            for (auto& preset : lists.presets) {
                if (preset.serverID == recipe.serverID &&
                    SmartSharePresetMemoryStore::score(*recipe.signature, preset).score >= kLearnMatchMinimum) {
                    match = &preset;
                    break;
                }
            }
        }

        SmartSharePresetEvidence entry;
        entry.id = evidenceID;
        entry.outcome = SmartSharePresetEvidence::Outcome::uploaded;
        entry.destinationFolder = recipe.draftFolder;
        entry.score = recipe.score;
        entry.evidence = recipe.evidence;
        entry.createdAtEpoch = now;

        if (match != nullptr) {
            // A matched preset keeps its stored signature and its place in the list; only the
            // recipe, evidence and updated time change.
            takeRecipe(*match, recipe);
            insertAtFront(match->evidence, std::move(entry), maxEvidencePerPreset);
            match->updatedAtEpoch = now;
        } else {
            // The name comes from the category: "node" gives "Node Upload" and "unknown" gives
            // "Smart Upload". The new preset is not explicit automatic.
            lists.presets.insert(lists.presets.begin(),
                                 newPreset(presetID, kind == "unknown" ? "Smart Upload" : capitalized(kind) + " Upload",
                                           kind, recipe, false, std::move(entry), now));
        }
    });
}

// On the given server, the best matching preset is promoted to explicit automatic, or a new
// explicit one is created. Either way it ends up first in the list with an "accepted" evidence
// entry of score 1.0.
std::vector<SetAsideSetting> SmartSharePresetMemoryStore::setAutomaticPreset(
    const std::string& serverID, const std::string& draftFolder, const ArtifactProjectSignature& signature,
    const std::string& draftPostAction, const std::string& workingDirectory, const std::string& customWorkingDirectory,
    const std::string& deployCommand, const std::vector<std::string>& selectedScriptPaths,
    const std::vector<std::string>& selectedScriptFingerprints, platform::UserDefaults& defaults,
    EmptyFolder emptyFolder) {
    // The first of the scripts, once normalised, stands as the single one.
    SmartShareLearnedRecipe recipe;
    recipe.serverID = serverID;
    recipe.draftFolder = draftFolder;
    recipe.signature = signature;
    recipe.draftPostAction = draftPostAction;
    recipe.workingDirectory = workingDirectory;
    recipe.customWorkingDirectory = customWorkingDirectory;
    recipe.deployCommand = deployCommand;
    recipe.selectedScriptPaths = SmartSharePreset::normalizedList(selectedScriptPaths);
    recipe.selectedScriptFingerprints = SmartSharePreset::normalizedList(selectedScriptFingerprints);
    // Normalising comes before firstOf, so the single path is the first normalised one. It is set
    // exactly when the list is non-empty.
    recipe.selectedScriptPath = firstOf(recipe.selectedScriptPaths);
    recipe.selectedScriptFingerprint = firstOf(recipe.selectedScriptFingerprints);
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
            // This is signatureScore, which has no history bonus, unlike the score learn uses.
            // Past evidence on a preset therefore cannot help it qualify here.
            SmartShareScore s = signatureScore(signature, lists.presets[i].signature);
            if (s.score >= kAutomaticMatchMinimum && hasIdentityEvidence(s.evidence)) {
                kept.push_back({i, s.score});
            }
        }
        // Explicit automatic presets rank ahead of the rest whatever their score, then higher
        // score comes first; stable_sort keeps list order on ties. For example, an explicit preset
        // at 0.60 wins over a plain one at 0.95.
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
        // The user's own choice is recorded as a full score.
        entry.score = 1.0;
        entry.evidence = {"set as automatic by user"};
        entry.createdAtEpoch = now;

        if (!kept.empty()) {
            std::size_t index = kept.front().index;
            SmartSharePreset& preset = lists.presets[index];
            takeRecipe(preset, recipe);
            // Unlike learn, the stored signature is replaced with this one.
            preset.signature = signature;
            preset.isExplicitAutomatic = true;
            insertAtFront(preset.evidence, std::move(entry), maxEvidencePerPreset);
            preset.updatedAtEpoch = now;
            // index was found before any change to lists.presets, so it still points at the
            // promoted preset. The rotate keeps the other presets in order.
            moveToFront(lists.presets, index);
        } else {
            const std::string kind = category(signature);
            SmartSharePreset preset = newPreset(
                presetID, kind == "unknown" ? "Automatic Upload" : "Automatic " + capitalized(kind) + " Upload", kind,
                recipe, true, std::move(entry), now);
            // Only a new preset gets "uploads" for an empty folder; a promoted preset keeps the
            // empty folder that takeRecipe set.
            if (draftFolder.empty() && emptyFolder == EmptyFolder::uploads) preset.destinationFolder = "uploads";
            lists.presets.insert(lists.presets.begin(), std::move(preset));
        }
    });
}

// Searches every configuration regardless of server, taking the first in list order that scores
// 0.56 with identity evidence. That one is refreshed, otherwise a new one is made. The result goes
// first and the list is cut to maxAutomaticConfigurations.
std::vector<SetAsideSetting> SmartSharePresetMemoryStore::setAutomaticConfiguration(
    const ArtifactProjectSignature& signature, const std::string& serverModeRaw,
    const std::vector<std::string>& selectedServerIDs, const std::string& activeServerID,
    const std::string& multiDispatchModeRaw, bool preferRegularForLinkedDeployment, platform::UserDefaults& defaults) {
    const double now = clock_.now();
    const std::string configurationID = platform::makeUUIDString();
    // Normalised once, outside the lambda, and copied into whichever configuration is written.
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
        // The project's configuration moves to the front, refreshed; a new one starts there.
        SmartShareAutomaticConfiguration configuration;
        if (found) {
            // Moving out then erasing keeps the id and createdAtEpoch while freeing the old slot
            // before the reinsertion at the front.
            configuration = std::move(configurations[*found]);
            configurations.erase(configurations.begin() + static_cast<std::ptrdiff_t>(*found));
        } else {
            configuration.id = configurationID;
            configuration.createdAtEpoch = now;
        }
        configuration.signature = signature;
        configuration.serverModeRaw = serverModeRaw;
        configuration.selectedServerIDs = servers;
        configuration.activeServerID = activeServerID;
        configuration.multiDispatchModeRaw = multiDispatchModeRaw;
        configuration.preferRegularForLinkedDeployment = preferRegularForLinkedDeployment;
        configuration.updatedAtEpoch = now;
        configurations.insert(configurations.begin(), std::move(configuration));
        // Trimming after the insert drops entries from the back, so the refreshed configuration
        // survives unless the maximum is zero.
        if (configurations.size() > maxAutomaticConfigurations) {
            configurations.erase(configurations.begin() + static_cast<std::ptrdiff_t>(maxAutomaticConfigurations),
                                 configurations.end());
        }
    });
}

}  // namespace tarvo
