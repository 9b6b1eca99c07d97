/*
 * Stores the share sheet's per-server drafts in user defaults as one compact JSON text, and maps a
 * draft to and from JSON. Draft::fromJson fills every absent key with a default and rejects enum
 * texts it does not know. ServerDraftStore::read turns any failure into a problem message, which
 * setAsideUnreadable uses to move the stored value aside. ServerDraftStoreWriter caches each
 * draft's encoded fragment by server id and remembers the text it last stored. While that text is
 * still in defaults, saveDrafts re-encodes only changed drafts; otherwise it reads the stored
 * value and merges into it. Titles and hashValue come last.
 */
#include "TarvoShareExtension/Share/Model/Draft.h"

#include <exception>
#include <optional>
#include <utility>

#include "Shared/HashCombine.h"
#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace pj = platform::json;
using platform::DecodingError;
using platform::Json;

namespace {

// A missing key gives nothing, so the caller's default applies. A present but unknown raw value
// throws dataCorrupted with the key as its path: "action":"bogus" makes the whole store
// unreadable.
template <class E>
std::optional<E> optionalChoice(const Json& obj, std::string_view key) {
    std::optional<std::string> raw = pj::optionalString(obj, key);
    if (!raw) return std::nullopt;
    if (auto choice = fromRawValue<E>(*raw)) return choice;
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(key));
}

// NUL characters are dropped before trimming, so "\0 /opt\0" becomes " /opt" and then "/opt".
std::string withoutNul(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c != '\0') out += c;
    }
    return out;
}

}  // namespace

ShareRunNotificationPolicy Draft::defaultNotificationPolicy(ShareExpectedLifetime lifetime) {
    return ShareRunNotificationPolicy::defaults(lifetime);
}

// Every lifetime other than persistent gets no readiness check. Seconds 0 and status 200 are still
// filled in.
ShareReadinessRule Draft::defaultReadinessRule(ShareExpectedLifetime lifetime) {
    if (lifetime == ShareExpectedLifetime::persistent) return persistentReadinessDefault();
    ShareReadinessRule rule;
    rule.kind = ShareReadinessRule::Kind::none;
    rule.seconds = 0;
    rule.expectedStatus = 200;
    return rule;
}

// kind survived, seconds 3 and expected status 200.
ShareReadinessRule Draft::persistentReadinessDefault() {
    ShareReadinessRule rule;
    rule.kind = ShareReadinessRule::Kind::survived;
    rule.seconds = 3;
    rule.expectedStatus = 200;
    return rule;
}

// fromJson does not call this. A stored persistent draft whose rule has kind none keeps it until
// normalized, which gives it the survived default.
Draft Draft::normalized(Draft d) {
    d.deployWorkingDirectory = effectiveRunFolder(d.postUploadAction, d.deployWorkingDirectory);
    d.selectedScriptPaths = normalizedScriptPathList(d.selectedScriptPaths);
    if (d.expectedLifetime == ShareExpectedLifetime::persistent &&
        d.readinessRule.kind == ShareReadinessRule::Kind::none) {
        d.readinessRule = persistentReadinessDefault();
    }
    return d;
}

Json Draft::toJson() const {
    Json scripts = Json::array();
    for (const auto& path : selectedScriptPaths) scripts.push_back(path);
    Json j = Json::object();
    j["serverId"] = serverId;
    j["action"] = std::string(rawValue(action));
    j["kind"] = kind;
    j["replyTo"] = replyTo;
    j["onlyAgents"] = onlyAgents;
    j["destFolder"] = destFolder;
    j["openOnNextLaunch"] = openOnNextLaunch;
    j["postUploadAction"] = std::string(rawValue(postUploadAction));
    j["deployWorkingDirectory"] = std::string(rawValue(deployWorkingDirectory));
    j["deployCustomWorkingDirectory"] = deployCustomWorkingDirectory;
    j["deployCommand"] = deployCommand;
    j["selectedScriptPaths"] = std::move(scripts);
    j["expectedLifetime"] = std::string(rawValue(expectedLifetime));
    j["notificationPolicy"] = notificationPolicy.toJson();
    j["notificationPolicyCustomized"] = notificationPolicyCustomized;
    j["readinessRule"] = readinessRule.toJson();
    return j;
}

// Every key is optional. For {} the result is action emit, kind "clipboard", post-upload action
// none, lifetime finite, and the finite defaults for policy and rule. Only an unknown enum text or
// a value that fails its decoder throws.
Draft Draft::fromJson(const Json& json) {
    const Json& obj = pj::asObject(json, "draft");
    Draft d;
    d.serverId = pj::stringOr(obj, "serverId", "");
    d.action = optionalChoice<ShareAction>(obj, "action").value_or(ShareAction::emit);
    d.kind = pj::stringOr(obj, "kind", "clipboard");
    d.replyTo = pj::stringOr(obj, "replyTo", "");
    d.onlyAgents = pj::stringOr(obj, "onlyAgents", "");
    d.destFolder = pj::stringOr(obj, "destFolder", "");
    d.openOnNextLaunch = pj::boolOr(obj, "openOnNextLaunch", false);
    d.postUploadAction = optionalChoice<PostUploadAction>(obj, "postUploadAction").value_or(PostUploadAction::none);

    // The post-upload action must already be decoded here, since effectiveRunFolder judges the
    // folder against it.
    d.deployWorkingDirectory =
        effectiveRunFolder(d.postUploadAction, optionalChoice<PostUploadWorkingDirectory>(obj, "deployWorkingDirectory")
                                                   .value_or(PostUploadWorkingDirectory::extractedFolder));

    d.deployCustomWorkingDirectory =
        platform::text::trimmed(withoutNul(pj::stringOr(obj, "deployCustomWorkingDirectory", "")));
    d.deployCommand = pj::stringOr(obj, "deployCommand", "");
    if (const Json* scripts = pj::optionalArray(obj, "selectedScriptPaths")) {
        d.selectedScriptPaths = normalizedScriptPathList(pj::asStringArray(*scripts, "selectedScriptPaths"));
    }
    // The lifetime is decoded before the policy and the rule because their defaults depend on it.
    d.expectedLifetime =
        optionalChoice<ShareExpectedLifetime>(obj, "expectedLifetime").value_or(ShareExpectedLifetime::finite);

    if (const Json* policy = pj::optionalObject(obj, "notificationPolicy")) {
        d.notificationPolicy = ShareRunNotificationPolicy::fromJson(*policy);
    } else {
        d.notificationPolicy = defaultNotificationPolicy(d.expectedLifetime);
    }
    // The customized flag is read on its own; it is not derived from whether a policy was stored.
    d.notificationPolicyCustomized = pj::boolOr(obj, "notificationPolicyCustomized", false);
    if (const Json* rule = pj::optionalObject(obj, "readinessRule")) {
        d.readinessRule = ShareReadinessRule::fromJson(*rule);
    } else {
        d.readinessRule = defaultReadinessRule(d.expectedLifetime);
    }
    return d;
}

// ---- ServerDraftStore

Json ServerDraftStore::toJson() const {
    Json drafts = Json::object();
    for (const auto& [id, draft] : byServer) drafts[id] = draft.toJson();
    Json j = Json::object();
    j["schema"] = schema;
    j["byServer"] = std::move(drafts);
    return j;
}

// Unlike a draft's keys, schema and byServer are required here, and a single undecodable draft
// fails the whole store.
ServerDraftStore ServerDraftStore::fromJson(const Json& json) {
    const Json& obj = pj::asObject(json, "store");
    ServerDraftStore store;
    store.schema = pj::requireInt(obj, "schema");
    for (const auto& [id, draft] : pj::requireObject(obj, "byServer").items()) {
        store.byServer[id] = Draft::fromJson(draft);
    }
    return store;
}

// An absent value is an empty store with no problem. A DecodingError message gets its path
// appended, for example "... (action)".
ServerDraftStore::Reading ServerDraftStore::read(const std::optional<platform::PropertyList>& stored) {
    if (!stored) return {};
    const std::string* text = stored->asString();
    if (text == nullptr) return {{}, std::string("it does not hold text")};
    const std::optional<Json> parsed = platform::tryParseJson(*text);
    if (!parsed) return {{}, std::string("it is not valid JSON")};
    try {
        return {fromJson(*parsed), std::nullopt};
    } catch (const DecodingError& e) {
        return {{}, std::string(e.what()) + (e.path().empty() ? std::string() : " (" + e.path() + ")")};
    } catch (const std::exception& e) {
        return {{}, std::string(e.what())};
    }
}

// The problem is dropped, so an unreadable store loads as an empty one.
ServerDraftStore ServerDraftStore::load(const platform::UserDefaults& defaults) {
    return read(defaults.object(defaultsKey)).store;
}

std::optional<SetAsideSetting> ServerDraftStore::setAsideUnreadable(platform::UserDefaults& defaults) {
    std::optional<SetAsideSetting> moved;
    const bool done = defaults.update([&](platform::UserDefaults::Transaction& t) {
        // Each run of the closure starts from nothing, so only the run that update applies decides
        // what is reported. Nothing is returned if update reports failure.
        moved.reset();
        if (auto problem = read(t.object(defaultsKey)).problem) moved = setAside(t, defaultsKey, std::move(*problem));
    });
    return done ? moved : std::nullopt;
}

// If encoding fails, the stored value is left as it was.
void ServerDraftStore::save(platform::UserDefaults& defaults) const {
    std::string text;
    try {
        text = platform::encodeCompact(toJson());
    } catch (const std::exception&) {
        return;
    }
    defaults.set(defaultsKey, platform::PropertyList(std::move(text)));
}

// The fragment has the form "id":{...}, ready for joined to splice in. An equal draft keeps its
// cached text.
void ServerDraftStoreWriter::encodeDraft(const std::string& id, const Draft& draft) {
    auto known = byServer_.find(id);
    if (known != byServer_.end() && known->second.draft == draft) return;
    std::string text = platform::encodeCompact(Json(id)) + ":" + platform::encodeCompact(draft.toJson());
    byServer_.insert_or_assign(id, Encoded{draft, std::move(text)});
}

std::string ServerDraftStoreWriter::joined(std::int64_t schema) const {
    // 32 bytes cover the fixed wrapper and the schema number; each fragment adds one byte for its
    // comma. For example: {"schema":1,"byServer":{"a":{...},"b":{...}}}.
    std::size_t size = 32;
    for (const auto& [id, encoded] : byServer_) size += encoded.text.size() + 1;
    // The members in the order toJson gives them, so the text is the one save writes.
    std::string out;
    out.reserve(size);
    out += "{\"schema\":";
    out += platform::encodeCompact(Json(schema));
    out += ",\"byServer\":{";
    bool first = true;
    for (const auto& [id, encoded] : byServer_) {
        if (!first) out += ',';
        first = false;
        out += encoded.text;
    }
    out += "}}";
    return out;
}

std::string ServerDraftStoreWriter::encode(const ServerDraftStore& store) {
    // Drafts no longer in the store are forgotten, the others encoded again only when changed.
    for (auto it = byServer_.begin(); it != byServer_.end();) {
        it = store.byServer.count(it->first) != 0 ? std::next(it) : byServer_.erase(it);
    }
    for (const auto& [id, draft] : store.byServer) encodeDraft(id, draft);
    return joined(store.schema);
}

void ServerDraftStoreWriter::save(const ServerDraftStore& store, platform::UserDefaults& defaults) {
    // This path does not record the text it writes, so the next saveDrafts re-reads the store
    // instead of trusting the cache.
    lastStored_.reset();
    std::string text;
    try {
        text = encode(store);
    } catch (const std::exception&) {
        // The cache is emptied so that no half-updated fragments survive a failed encode.
        byServer_.clear();
        return;
    }
    defaults.set(ServerDraftStore::defaultsKey, platform::PropertyList(std::move(text)));
}

std::optional<SetAsideSetting> ServerDraftStoreWriter::saveDrafts(const std::vector<Draft>& drafts,
                                                                  platform::UserDefaults& defaults) {
    std::optional<SetAsideSetting> moved;
    std::string written;
    std::int64_t schema = schema_;
    // True only while defaults still hold exactly the text this writer stored last.
    const auto stored = [&](const platform::UserDefaults::Transaction& t) {
        return lastStored_ && t.holds(ServerDraftStore::defaultsKey, *lastStored_);
    };
    try {
        const bool done = defaults.update([&](platform::UserDefaults::Transaction& t) {
            moved.reset();
            if (stored(t)) {
                // Still the text this writer stored last: the drafts it encoded are the store,
                // and only these drafts change in it.
                schema = schema_;
                for (const Draft& d : drafts) encodeDraft(d.serverId, d);
            } else {
                // The stored value has changed, or this writer has never stored one: the drafts
                // are merged into what is stored, and an unreadable value is set aside first.
                // encode then rebuilds the cache from that merged store.
                ServerDraftStore::Reading reading = ServerDraftStore::read(t.object(ServerDraftStore::defaultsKey));
                if (reading.problem) {
                    moved = setAside(t, ServerDraftStore::defaultsKey, std::move(*reading.problem));
                }
                for (const Draft& d : drafts) reading.store.byServer.insert_or_assign(d.serverId, d);
                schema = reading.store.schema;
                (void)encode(reading.store);
            }
            // Both branches leave the cache equal to the new store, so joined yields the full text
            // to write.
            written = joined(schema);
            t.set(ServerDraftStore::defaultsKey, platform::PropertyList(written));
        });
        if (!done) {
            // The cache may now hold drafts that were never written, so lastStored_ is cleared and
            // the next call reads the store again.
            lastStored_.reset();
            return std::nullopt;
        }
    } catch (const std::exception&) {
        byServer_.clear();
        lastStored_.reset();
        return std::nullopt;
    }
    // schema_ and lastStored_ change only after the write went through.
    schema_ = schema;
    lastStored_.emplace(std::move(written));
    return moved;
}

std::size_t hashValue(const Draft& d) {
    std::size_t seed = 0;
    detail::hashCombine(seed, d.serverId);
    detail::hashCombine(seed, d.action);
    detail::hashCombine(seed, d.kind);
    detail::hashCombine(seed, d.replyTo);
    detail::hashCombine(seed, d.onlyAgents);
    detail::hashCombine(seed, d.destFolder);
    detail::hashCombine(seed, d.openOnNextLaunch);
    detail::hashCombine(seed, d.postUploadAction);
    detail::hashCombine(seed, d.deployWorkingDirectory);
    detail::hashCombine(seed, d.deployCustomWorkingDirectory);
    detail::hashCombine(seed, d.deployCommand);
    for (const auto& path : d.selectedScriptPaths) detail::hashCombine(seed, path);
    // Adding the count after the paths makes the list's length part of the hash as well.
    detail::hashCombine(seed, d.selectedScriptPaths.size());
    detail::hashCombine(seed, d.expectedLifetime);
    detail::hashCombine(seed, d.notificationPolicy);
    detail::hashCombine(seed, d.notificationPolicyCustomized);
    detail::hashCombine(seed, d.readinessRule);
    return seed;
}

std::string recipeActionTitle(PostUploadAction action) {
    // run and unzipThenRun share one title. The final return covers values outside the enum.
    switch (action) {
        case PostUploadAction::none: return "Upload";
        case PostUploadAction::unzip: return "Upload + Unzip";
        case PostUploadAction::run:
        case PostUploadAction::unzipThenRun: return "Upload + Run";
    }
    return "Upload";
}

std::string actionTitle(const Draft& draft) {
    // Any action other than emit is titled by the recipe's post-upload action.
    if (draft.action == ShareAction::emit) return "Send";
    return recipeActionTitle(draft.postUploadAction);
}

}  // namespace tarvo::share
