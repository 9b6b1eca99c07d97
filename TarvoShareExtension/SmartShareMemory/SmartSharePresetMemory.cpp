// Records of the smart-share memory, their stored JSON form, and loading and saving the store.
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactPathPieces.h"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Uuid.h"

namespace tarvo {

using platform::Json;
namespace pj = platform::json;
namespace text = platform::text;

namespace {

// JSON has no NaN or infinity; a record holding one cannot be written.
Json number(double value, const char* key) {
    // Both NaN and the infinities are refused, and the key in the message says which field of the
    // record held it.
    if (!std::isfinite(value)) {
        throw std::invalid_argument(std::string("not a finite number: ") + key);
    }
    return Json(value);
}

// The script-list rule: an empty list falls back to the single value, then normalises.
std::vector<std::string> scriptList(std::vector<std::string> list, const std::optional<std::string>& single) {
    // The single value is used only when the list is empty; e.g. list {} with single " run.sh"
    // gives {"run.sh"}, while a non-empty list ignores the single value.
    if (list.empty() && single) {
        list.push_back(*single);
    }
    return SmartSharePreset::normalizedList(list);
}

}  // namespace

// ---- SmartSharePresetEvidence

std::string_view rawValue(SmartSharePresetEvidence::Outcome outcome) {
    using O = SmartSharePresetEvidence::Outcome;
    switch (outcome) {
        case O::accepted: return "accepted";
        case O::edited: return "edited";
        case O::rejected: return "rejected";
        case O::uploaded: return "uploaded";
        case O::failed: return "failed";
    }
    // Reached only for a value outside the five enumerators, which is written as the default
    // outcome.
    return "uploaded";
}

template <>
std::optional<SmartSharePresetEvidence::Outcome> fromRawValue<SmartSharePresetEvidence::Outcome>(std::string_view raw) {
    using O = SmartSharePresetEvidence::Outcome;
    // The inverse of rawValue, by linear search over all cases; the match is exact and
    // case-sensitive, and unknown text gives nullopt.
    for (O o : allCases<O>()) {
        if (rawValue(o) == raw) {
            return o;
        }
    }
    return std::nullopt;
}

// Every field is written; a non-finite score or date throws std::invalid_argument out of here,
// which encodeList passes on to its callers.
Json SmartSharePresetEvidence::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["outcome"] = std::string(rawValue(outcome));
    out["destinationFolder"] = destinationFolder;
    out["score"] = number(score, "score");
    out["evidence"] = evidence;
    out["createdAtEpoch"] = number(createdAtEpoch, "createdAtEpoch");
    return out;
}

SmartSharePresetEvidence SmartSharePresetEvidence::fromJson(const Json& json) {
    const Json& object = pj::asObject(json);
    SmartSharePresetEvidence e;
    e.id = pj::requireString(object, "id");
    auto outcome = fromRawValue<Outcome>(pj::requireString(object, "outcome"));
    // An outcome text that names none of the five cases fails the whole evidence entry, and so the
    // preset holding it.
    if (!outcome) {
        throw platform::DecodingError(platform::DecodingError::Kind::dataCorrupted, "outcome");
    }
    e.outcome = *outcome;
    e.destinationFolder = pj::requireString(object, "destinationFolder");
    e.score = pj::requireDouble(object, "score");
    e.evidence = pj::requireStringArray(object, "evidence");
    e.createdAtEpoch = pj::requireDouble(object, "createdAtEpoch");
    return e;
}

// ---- SmartSharePreset

SmartSharePreset::SmartSharePreset(
    std::string id, std::string serverID, std::string name, std::string category, std::string destinationFolder,
    std::optional<ArtifactProjectSignature> signature, std::string postUploadActionRaw, std::string workingDirectoryRaw,
    std::string customWorkingDirectory, std::string deployCommand, std::optional<std::string> selectedScriptPath,
    std::optional<std::string> selectedScriptFingerprint, std::vector<std::string> selectedScriptPaths,
    std::vector<std::string> selectedScriptFingerprints, bool isExplicitAutomatic,
    std::vector<SmartSharePresetEvidence> evidence, double createdAtEpoch, double updatedAtEpoch)
    : id(std::move(id)),
      serverID(std::move(serverID)),
      name(std::move(name)),
      category(std::move(category)),
      destinationFolder(std::move(destinationFolder)),
      signature(std::move(signature)),
      postUploadActionRaw(std::move(postUploadActionRaw)),
      workingDirectoryRaw(std::move(workingDirectoryRaw)),
      customWorkingDirectory(std::move(customWorkingDirectory)),
      deployCommand(std::move(deployCommand)),
      selectedScriptPath(std::move(selectedScriptPath)),
      selectedScriptFingerprint(std::move(selectedScriptFingerprint)),
      selectedScriptPaths(scriptList(std::move(selectedScriptPaths), this->selectedScriptPath)),
      selectedScriptFingerprints(scriptList(std::move(selectedScriptFingerprints), this->selectedScriptFingerprint)),
      isExplicitAutomatic(isExplicitAutomatic),
      evidence(std::move(evidence)),
      createdAtEpoch(createdAtEpoch),
      updatedAtEpoch(updatedAtEpoch) {}

// Example: {" a ", "A", "", "b"} gives {"a", "b"}: "A" matches the lowercased key of "a", and the
// blank is dropped. The order of first appearance is kept.
std::vector<std::string> SmartSharePreset::normalizedList(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& item : items) {
        std::string trimmed = text::trimmed(item);
        if (trimmed.empty()) {
            continue;
        }
        // insert reports false for a key already seen, so later spellings of the same name are
        // skipped.
        if (seen.insert(artifactLowercased(trimmed)).second) {
            out.push_back(std::move(trimmed));
        }
    }
    return out;
}

Json SmartSharePreset::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["serverID"] = serverID;
    out["name"] = name;
    out["category"] = category;
    out["destinationFolder"] = destinationFolder;
    if (signature) {
        out["signature"] = signature->toJson();
    }
    out["postUploadActionRaw"] = postUploadActionRaw;
    out["workingDirectoryRaw"] = workingDirectoryRaw;
    out["customWorkingDirectory"] = customWorkingDirectory;
    out["deployCommand"] = deployCommand;
    if (selectedScriptPath) {
        out["selectedScriptPath"] = *selectedScriptPath;
    }
    if (selectedScriptFingerprint) {
        out["selectedScriptFingerprint"] = *selectedScriptFingerprint;
    }
    out["selectedScriptPaths"] = selectedScriptPaths;
    out["selectedScriptFingerprints"] = selectedScriptFingerprints;
    out["isExplicitAutomatic"] = isExplicitAutomatic;
    // Evidence entries are written in their stored order; a non-finite number in any entry makes
    // the whole preset unencodable.
    Json history = Json::array();
    for (const auto& entry : evidence) {
        history.push_back(entry.toJson());
    }
    out["evidence"] = std::move(history);
    out["createdAtEpoch"] = number(createdAtEpoch, "createdAtEpoch");
    out["updatedAtEpoch"] = number(updatedAtEpoch, "updatedAtEpoch");
    return out;
}

SmartSharePreset SmartSharePreset::fromJson(const Json& json) {
    const Json& object = pj::asObject(json);
    std::optional<ArtifactProjectSignature> signature;
    if (const Json* stored = pj::optionalObject(object, "signature")) {
        signature = ArtifactProjectSignature::fromJson(*stored);
    }
    std::vector<std::string> paths;
    if (const Json* stored = pj::optionalArray(object, "selectedScriptPaths")) {
        paths = pj::asStringArray(*stored, "selectedScriptPaths");
    }
    std::vector<std::string> fingerprints;
    if (const Json* stored = pj::optionalArray(object, "selectedScriptFingerprints")) {
        fingerprints = pj::asStringArray(*stored, "selectedScriptFingerprints");
    }
    std::vector<SmartSharePresetEvidence> history;
    // One evidence entry that does not decode throws out of this function, so the whole preset
    // fails, and through readList the whole list.
    if (const Json* stored = pj::optionalArray(object, "evidence")) {
        history.reserve(stored->size());
        for (const auto& item : *stored) {
            history.push_back(SmartSharePresetEvidence::fromJson(item));
        }
    }
    std::optional<std::string> id = pj::optionalString(object, "id");
    // Missing dates use the wall clock, not a store's clock, since this is static; a record with
    // neither date gets both equal to the time it is decoded.
    double created = pj::optionalDouble(object, "createdAtEpoch").value_or(platform::nowEpochSeconds());
    double updated = pj::optionalDouble(object, "updatedAtEpoch").value_or(created);
    // Going through the constructor normalises the script lists and fills empty ones from the
    // single fields. A record without an id gets a fresh UUID on each load, so its id changes from
    // load to load until it is saved again.
    return SmartSharePreset(
        id ? std::move(*id) : platform::makeUUIDString(), pj::stringOr(object, "serverID", ""),
        pj::stringOr(object, "name", "Smart Upload"), pj::stringOr(object, "category", "unknown"),
        pj::stringOr(object, "destinationFolder", "uploads"), std::move(signature),
        pj::stringOr(object, "postUploadActionRaw", "none"),
        pj::stringOr(object, "workingDirectoryRaw", "uploadFolder"), pj::stringOr(object, "customWorkingDirectory", ""),
        pj::stringOr(object, "deployCommand", ""), pj::optionalString(object, "selectedScriptPath"),
        pj::optionalString(object, "selectedScriptFingerprint"), std::move(paths), std::move(fingerprints),
        pj::boolOr(object, "isExplicitAutomatic", false), std::move(history), created, updated);
}

// ---- SmartShareAutomaticConfiguration

Json SmartShareAutomaticConfiguration::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["signature"] = signature.toJson();
    out["serverModeRaw"] = serverModeRaw;
    out["selectedServerIDs"] = selectedServerIDs;
    out["activeServerID"] = activeServerID;
    out["multiDispatchModeRaw"] = multiDispatchModeRaw;
    out["preferRegularForLinkedDeployment"] = preferRegularForLinkedDeployment;
    out["createdAtEpoch"] = number(createdAtEpoch, "createdAtEpoch");
    out["updatedAtEpoch"] = number(updatedAtEpoch, "updatedAtEpoch");
    return out;
}

// Stricter than SmartSharePreset::fromJson: there are no defaults, so a partial record fails and
// with it the whole configurations list.
SmartShareAutomaticConfiguration SmartShareAutomaticConfiguration::fromJson(const Json& json) {
    const Json& object = pj::asObject(json);
    SmartShareAutomaticConfiguration c;
    c.id = pj::requireString(object, "id");
    c.signature = ArtifactProjectSignature::fromJson(pj::requireObject(object, "signature"));
    c.serverModeRaw = pj::requireString(object, "serverModeRaw");
    c.selectedServerIDs = pj::requireStringArray(object, "selectedServerIDs");
    c.activeServerID = pj::requireString(object, "activeServerID");
    c.multiDispatchModeRaw = pj::requireString(object, "multiDispatchModeRaw");
    c.preferRegularForLinkedDeployment = pj::requireBool(object, "preferRegularForLinkedDeployment");
    c.createdAtEpoch = pj::requireDouble(object, "createdAtEpoch");
    c.updatedAtEpoch = pj::requireDouble(object, "updatedAtEpoch");
    return c;
}

// ---- the store

namespace {

// records is empty whenever problem is set; both are empty when nothing is stored.
template <class Record>
struct ListReading {
    std::vector<Record> records;
    std::optional<std::string> problem;  // why a stored value could not be read as the list
};

// Names the stored value's type for the problem text. The caller rules out data before this runs,
// so anything not text, array, dictionary or boolean is reported as a number.
std::string kindOfValue(const platform::PropertyList& value) {
    if (value.asString()) return "text";
    if (value.asArray()) return "an array";
    if (value.asDictionary()) return "a dictionary";
    if (value.asBool()) return "a boolean";
    return "a number";
}

template <class Record>
ListReading<Record> readList(const std::optional<platform::PropertyList>& stored) {
    // Nothing stored is not a problem: the result is an empty list with no problem.
    if (!stored) return {};
    const platform::PropertyList::Data* data = stored->asData();
    // Only data holding JSON is accepted; any other property-list type is a problem, not an empty
    // list.
    if (data == nullptr) return {{}, "it holds " + kindOfValue(*stored) + ", not the data of a JSON list"};
    const std::optional<Json> parsed =
        platform::tryParseJson(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!parsed) return {{}, std::string("it is not valid JSON")};
    if (!parsed->is_array()) return {{}, std::string("it is not a JSON list")};
    ListReading<Record> out;
    out.records.reserve(parsed->size());
    // One record that does not decode makes the whole list unusable.
    try {
        // records.size() counts the records decoded before the failure, so size() + 1 is the
        // failing record's 1-based position; e.g. a bad third record reads "record 3".
        for (const auto& item : *parsed) out.records.push_back(Record::fromJson(item));
    } catch (const platform::DecodingError& e) {
        // When a decoding error has a path, it is appended in parentheses to locate the bad field.
        return {{},
                "record " + std::to_string(out.records.size() + 1) + " of the list: " + e.what() +
                    (e.path().empty() ? std::string() : " (" + e.path() + ")")};
    } catch (const std::exception& e) {
        return {{}, "record " + std::to_string(out.records.size() + 1) + " of the list: " + e.what()};
    }
    return out;
}

template <class Record>
platform::PropertyList::Data encodeList(const std::vector<Record>& records) {
    Json items = Json::array();
    for (const auto& record : records) {
        items.push_back(record.toJson());
    }
    // Sorted keys give the same bytes for the same records. toJson may throw std::invalid_argument
    // before any bytes are produced.
    std::string text = platform::encodeSorted(items);
    return platform::PropertyList::Data(text.begin(), text.end());
}

// The order here is the order in which setAsideUnreadable checks and sets aside the two lists.
constexpr std::array<std::string_view, 2> kStoredKeys{SmartSharePresetMemoryStore::presetsKey,
                                                      SmartSharePresetMemoryStore::automaticConfigurationsKey};

// Any key other than presetsKey is read as the configurations list, so callers pass one of the two
// stored keys.
std::optional<std::string> problemOf(std::string_view key, const std::optional<platform::PropertyList>& stored) {
    return key == SmartSharePresetMemoryStore::presetsKey ? readList<SmartSharePreset>(stored).problem
                                                          : readList<SmartShareAutomaticConfiguration>(stored).problem;
}

}  // namespace

// readList's problem texts are dropped here. An unreadable list just starts empty, and the stored
// value stays until setAsideUnreadable or a learning call moves it.
SmartSharePresetMemoryStore::SmartSharePresetMemoryStore(const platform::UserDefaults& defaults, platform::Clock clock)
    : clock_(std::move(clock)),
      lists_(std::make_shared<Lists>(
          Lists{readList<SmartSharePreset>(defaults.object(presetsKey)).records,
                readList<SmartShareAutomaticConfiguration>(defaults.object(automaticConfigurationsKey)).records})) {}

SmartSharePresetMemoryStore::SmartSharePresetMemoryStore(
    std::vector<SmartSharePreset> presets, std::vector<SmartShareAutomaticConfiguration> automaticConfigurations)
    : lists_(std::make_shared<Lists>(Lists{std::move(presets), std::move(automaticConfigurations)})) {}

// Shares the given lists without copying. snapshot() uses it so that a view and the store read the
// same vectors until the store's next change.
SmartSharePresetMemoryStore::SmartSharePresetMemoryStore(std::shared_ptr<Lists> lists) : lists_(std::move(lists)) {}

std::optional<std::string> SmartSharePresetMemoryStore::readProblem(const platform::UserDefaults& defaults,
                                                                    std::string_view key) {
    return problemOf(key, defaults.object(key));
}

std::vector<SetAsideSetting> SmartSharePresetMemoryStore::setAsideUnreadable(platform::UserDefaults& defaults) {
    // Looked at first without a write transaction: a readable memory, the usual case, costs a
    // share's start no write lock.
    if (!readProblem(defaults, presetsKey) && !readProblem(defaults, automaticConfigurationsKey)) return {};
    std::vector<SetAsideSetting> moved;
    const bool done = defaults.update([&](platform::UserDefaults::Transaction& t) {
        // Cleared on entry so that moved holds only what the last run of this closure set aside.
        moved.clear();
        for (std::string_view key : kStoredKeys) {
            // Read again under the transaction, since the value checked without it may have
            // changed in between; a list another share has meanwhile made readable is left alone.
            if (auto problem = problemOf(key, t.object(key))) {
                // A key for which setAside returns nothing is not reported as moved.
                if (auto kept = setAside(t, key, std::move(*problem))) moved.push_back(std::move(*kept));
            }
        }
    });
    // A transaction that did not commit reports nothing moved, even if the closure had collected
    // entries.
    if (!done) moved.clear();
    return moved;
}

// The view is built once and cached until changed() drops it, so repeated calls between changes
// return the same pointer and share lists_.
std::shared_ptr<const SmartSharePresetMemoryStore> SmartSharePresetMemoryStore::snapshot() const {
    // Private constructor, so no make_shared.
    if (!snapshot_)
        snapshot_ = std::shared_ptr<const SmartSharePresetMemoryStore>(new SmartSharePresetMemoryStore(lists_));
    return snapshot_;
}

// snapshot_ is reset before use_count is read, so the store's own cached view does not count.
// Example: a plan still holds a snapshot, so use_count is 2; the lists are copied and the plan
// keeps reading the old ones. With no other holder the count is 1 and the lists are written in
// place.
void SmartSharePresetMemoryStore::changed() {
    // Plans resolved at the previous revision now count as stale.
    ++revision_;
    snapshot_.reset();
    if (lists_.use_count() > 1) {
        // A view (or a plan lending one of its presets) still reads these lists on some thread.
        lists_ = std::make_shared<Lists>(*lists_);
    } else {
        // The last other holder let go on another thread: see its reads done before writing.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
}

// Both lists are encoded before anything is written, so an encoding failure leaves the stored
// values untouched.
void SmartSharePresetMemoryStore::save(platform::UserDefaults& defaults) const {
    platform::PropertyList::Data presetData;
    platform::PropertyList::Data configurationData;
    try {
        presetData = encodeList(lists_->presets);
        configurationData = encodeList(lists_->automaticConfigurations);
    } catch (const std::exception&) {
        // Never write one list without the other.
        return;
    }
    try {
        defaults.set(presetsKey, platform::PropertyList(std::move(presetData)));
        defaults.set(automaticConfigurationsKey, platform::PropertyList(std::move(configurationData)));
        defaults.synchronize();
    } catch (const std::exception&) {
        // The memory is a convenience: a store that cannot be written keeps the change in
        // memory for this share and loses nothing the user typed.
    }
}

// change runs twice: first on this store's lists, then on the lists read from storage inside the
// transaction. It must give the intended result on either set and cannot rely on what the first
// run did.
std::vector<SetAsideSetting> SmartSharePresetMemoryStore::applyAndSave(platform::UserDefaults& defaults,
                                                                       const std::function<void(Lists&)>& change) {
    // changed() comes first so the change never lands on lists that a snapshot still reads.
    changed();
    // The in-memory change is made before storing, so this share keeps it even when the write
    // fails or rolls back.
    change(*lists_);
    std::vector<SetAsideSetting> moved;
    try {
        const bool done = defaults.update([&](platform::UserDefaults::Transaction& t) {
            moved.clear();
            // The stored lists are read afresh under the lock, so records that other shares saved
            // since this store loaded survive the write.
            ListReading<SmartSharePreset> presets = readList<SmartSharePreset>(t.object(presetsKey));
            ListReading<SmartShareAutomaticConfiguration> configurations =
                readList<SmartShareAutomaticConfiguration>(t.object(automaticConfigurationsKey));
            // An unreadable list is set aside before it is overwritten; its records came back
            // empty, so change starts that list anew.
            for (auto [key, problem] : {std::pair{presetsKey, &presets.problem},
                                        std::pair{automaticConfigurationsKey, &configurations.problem}}) {
                if (!*problem) continue;
                if (auto kept = setAside(t, key, std::move(**problem))) moved.push_back(std::move(*kept));
            }
            Lists stored{std::move(presets.records), std::move(configurations.records)};
            // The change is applied to the stored lists rather than writing this store's own, so
            // the two may differ after this call.
            change(stored);
            // An encoding failure throws before anything is set: the transaction rolls back and
            // neither list is written.
            platform::PropertyList::Data presetData = encodeList(stored.presets);
            platform::PropertyList::Data configurationData = encodeList(stored.automaticConfigurations);
            t.set(presetsKey, platform::PropertyList(std::move(presetData)));
            t.set(automaticConfigurationsKey, platform::PropertyList(std::move(configurationData)));
        });
        // No commit means nothing was set aside, so no entry is reported.
        if (!done) moved.clear();
    } catch (const std::exception&) {
        // The memory is a convenience: a change that cannot be stored stays in this store for
        // this share, and what is stored stays as it was.
        moved.clear();
    }
    // An empty result means no list was set aside, whether or not the write succeeded.
    return moved;
}

}  // namespace tarvo
