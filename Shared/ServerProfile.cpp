/*
 * Models a server profile with one or more connection targets, cleans and de-duplicates those
 * targets, and reads and writes profiles and the stored server list as JSON. Two addresses count
 * as the same when their route keys match; a route key lower-cases the scheme and host and drops
 * trailing slashes. fromJson reads a profile leniently and then runs normalizeConnectionTargets.
 * That step builds targets from the older urlString and fallbackURLStrings fields when none are
 * stored, cleans them, fixes the selection and rewrites the older fields from it.
 * SharedServerConfig decodes the list stored in user defaults, trims each profile again and picks
 * the active one.
 */
#include "Shared/ServerProfile.h"

#include <unordered_set>
#include <utility>

#include "Shared/HashCombine.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Uuid.h"

namespace tarvo {

namespace pj = platform::json;
using platform::Json;
using platform::URL;
using platform::text::lowercased;
using platform::text::trimmed;

namespace {

// The de-duplication key of an address text: its route key when it parses as a URL at all,
// else the lower-cased text.
std::string keyOfParsableText(const std::string& text) {
    // Any URL the parser accepts counts here, whatever its scheme, unlike in
    // ServerConnectionTarget::urlValue.
    if (auto url = URL::parse(text)) return ServerProfile::routeKey(*url);
    return lowercased(text);
}

// Targets for a profile stored before connection targets existed. Ids carry the index in the
// raw list, blanks and duplicates included, so they stay stable across loads.
std::vector<ServerConnectionTarget> uniqueLegacyTargets(const std::string& serverID,
                                                        const std::vector<std::string>& rawURLs) {
    std::vector<ServerConnectionTarget> out;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < rawURLs.size(); ++i) {
        std::string text = trimmed(rawURLs[i]);
        // A blank entry is skipped but still uses up its index.
        if (text.empty()) continue;
        if (!seen.insert(keyOfParsableText(text)).second) continue;
        out.push_back({serverID + ".connection.legacy." + std::to_string(i), "", std::move(text)});
    }
    return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
    // The lines are joined with newlines and no trailing newline; an empty list gives an empty
    // string.
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

// ---- ServerConnectionTarget

std::optional<URL> ServerConnectionTarget::urlValue() const {
    // Only http and https URLs with a non-empty host are usable, and the scheme test ignores case.
    auto url = URL::parse(trimmed(urlString));
    if (!url) return std::nullopt;
    std::string scheme = lowercased(url->scheme());
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (url->host().empty()) return std::nullopt;
    return url;
}

std::string ServerConnectionTarget::displayLabel() const {
    // The label falls back in this order: the trimmed name, then the host with any port such as
    // "example.org:8443", then the raw trimmed text, then a fixed label.
    if (std::string n = trimmed(name); !n.empty()) return n;
    if (auto url = urlValue()) {
        std::string label = url->host();
        if (auto port = url->port()) label += ":" + std::to_string(*port);
        return label;
    }
    if (std::string u = trimmed(urlString); !u.empty()) return u;
    return "Connection target";
}

ServerConnectionTarget ServerConnectionTarget::fromJson(const Json& json) {
    const Json& obj = pj::asObject(json, "connectionTargets[]");
    // All three keys must be present as strings. A failure throws out of ServerProfile::fromJson
    // and makes the whole profile unreadable.
    return {pj::requireString(obj, "id"), pj::requireString(obj, "name"), pj::requireString(obj, "urlString")};
}

Json ServerConnectionTarget::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name;
    j["urlString"] = urlString;
    return j;
}

// ---- ServerProfile

ServerProfile::ServerProfile() : id(platform::makeUUIDString()) {}

std::string ServerProfile::displayLabel() const {
    if (std::string n = trimmed(name); !n.empty()) return n;
    // A profile without a name is labelled by its selected target's own label.
    if (auto target = selectedConnectionTarget()) return target->displayLabel();
    return "Server";
}

std::optional<ServerConnectionTarget> ServerProfile::selectedConnectionTarget() const {
    // A stale or empty selected id falls back to the first target, so some target is selected
    // whenever any exist.
    for (const auto& target : connectionTargets) {
        if (target.id == selectedConnectionTargetID) return target;
    }
    if (connectionTargets.empty()) return std::nullopt;
    return connectionTargets.front();
}

std::vector<ServerConnectionTarget> ServerProfile::inactiveConnectionTargets() const {
    auto selected = selectedConnectionTarget();
    // Nothing is selected only when the list is empty, so this returns the empty list.
    if (!selected) return connectionTargets;
    std::vector<ServerConnectionTarget> out;
    for (const auto& target : connectionTargets) {
        if (target.id != selected->id) out.push_back(target);
    }
    return out;
}

std::string ServerProfile::trimmedURLString() const {
    if (auto target = selectedConnectionTarget()) return trimmed(target->urlString);
    return trimmed(urlString);
}

std::optional<URL> ServerProfile::urlValue() const {
    if (auto target = selectedConnectionTarget()) {
        if (auto url = target->urlValue()) return url;
    }
    // With no targets, this checks the profile's own urlString by the same http/https rules. With
    // a selected target whose text is unusable, the same text is checked again and fails.
    return ServerConnectionTarget{"", "", trimmedURLString()}.urlValue();
}

std::string ServerProfile::effectiveReceptionistToken() const {
    // A blank receptionist token falls back to the main token.
    if (std::string t = trimmed(receptionistToken); !t.empty()) return t;
    return trimmed(token);
}

std::optional<URL> ServerProfile::receptionistURLValue() const {
    std::string text = trimmed(receptionistURLString);
    if (text.empty()) return std::nullopt;
    // Unlike urlValue, this returns a URL with any scheme the parser accepts.
    return URL::parse(text);
}

void ServerProfile::normalizeConnectionTargets() {
    name = trimmed(name);
    token = trimmed(token);

    // A profile stored before connection targets existed gets targets from urlString followed by
    // the fallback list.
    if (connectionTargets.empty()) {
        std::vector<std::string> raw{urlString};
        for (auto& entry : parseURLList(fallbackURLStrings)) raw.push_back(std::move(entry));
        connectionTargets = uniqueLegacyTargets(id, raw);
    }

    std::vector<ServerConnectionTarget> cleaned;
    std::unordered_set<std::string> seen;
    for (const auto& target : connectionTargets) {
        ServerConnectionTarget t;
        // Ids are identities: only a blank one is replaced, a padded one is kept as it is.
        t.id = trimmed(target.id).empty() ? platform::makeUUIDString() : target.id;
        t.name = trimmed(target.name);
        t.urlString = trimmed(target.urlString);
        if (t.urlString.empty()) continue;
        auto url = t.urlValue();
        // An address with no usable http or https form is keyed by its lower-cased text, so
        // variants that differ only in case still collapse.
        std::string key = url ? routeKey(*url) : lowercased(t.urlString);
        // The first occurrence wins and keeps its id and name.
        if (!seen.insert(std::move(key)).second) continue;
        cleaned.push_back(std::move(t));
    }
    connectionTargets = std::move(cleaned);

    bool selectionExists = false;
    for (const auto& target : connectionTargets) {
        if (target.id == selectedConnectionTargetID) {
            selectionExists = true;
            break;
        }
    }
    // A selection that no longer exists moves to the target whose address equals the old
    // urlString, then to the first target, and otherwise to none.
    if (!selectionExists) {
        // This must read urlString before it is rewritten below.
        const std::string primary = trimmed(urlString);
        const ServerConnectionTarget* choice = nullptr;
        for (const auto& target : connectionTargets) {
            if (trimmed(target.urlString) == primary) {
                choice = &target;
                break;
            }
        }
        if (!choice && !connectionTargets.empty()) choice = &connectionTargets.front();
        selectedConnectionTargetID = choice ? choice->id : std::string();
    }

    auto selected = selectedConnectionTarget();
    // urlString and fallbackURLStrings are rewritten here, so they always mirror the cleaned
    // targets.
    urlString = selected ? trimmed(selected->urlString) : std::string();

    std::vector<std::string> others;
    for (const auto& target : inactiveConnectionTargets()) others.push_back(trimmed(target.urlString));
    // Example: targets A (selected), B and C give urlString A and fallbackURLStrings "B\nC".
    fallbackURLStrings = joinLines(others);
}

std::vector<std::string> ServerProfile::parseURLList(std::string_view text) {
    // Semicolons and commas count as separators, just like line breaks. Example: "a; b,,c\n" gives
    // ["a", "b", "c"].
    std::string unified = platform::text::replacingOccurrences(text, ";", "\n");
    unified = platform::text::replacingOccurrences(unified, ",", "\n");
    std::vector<std::string> out;
    for (const auto& piece :
         platform::text::componentsSeparatedBy(unified, [](char32_t c) { return platform::text::isNewline(c); })) {
        std::string entry = trimmed(piece);
        if (!entry.empty()) out.push_back(std::move(entry));
    }
    return out;
}

std::string ServerProfile::normalizedURLListText(std::string_view text) {
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (auto& entry : parseURLList(text)) {
        // This keeps the first entry for each address key, in the original order and with its
        // original spelling.
        if (seen.insert(keyOfParsableText(entry)).second) kept.push_back(std::move(entry));
    }
    return joinLines(kept);
}

std::string ServerProfile::routeKey(const URL& url) {
    platform::URLComponents components = platform::URLComponents::fromURL(url);
    // Only the scheme and host are lower-cased; the path and query keep their case.
    if (components.scheme) components.scheme = lowercased(*components.scheme);
    if (components.host) components.host = lowercased(*components.host);
    std::string text;
    if (auto rebuilt = components.url()) {
        text = rebuilt->absoluteString();
    } else {
        // If the rebuilt components give no URL, the original text is used, changed only by the
        // slash stripping.
        text = url.absoluteString();
    }
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

ServerProfile ServerProfile::fromJson(const Json& json) {
    const Json& obj = pj::asObject(json, "servers[]");
    ServerProfile p;
    // Without a stored id, the profile keeps the fresh UUID from the default constructor, so each
    // load of such a profile gets a new one.
    if (auto v = pj::optionalString(obj, "id")) p.id = std::move(*v);
    // Missing keys fall back to empty strings or false.
    p.name = pj::stringOr(obj, "name", "");
    p.urlString = pj::stringOr(obj, "urlString", "");
    p.token = pj::stringOr(obj, "token", "");
    // A malformed target throws from here and makes the whole profile unreadable.
    if (const Json* targets = pj::optionalArray(obj, "connectionTargets")) {
        for (const Json& element : *targets) p.connectionTargets.push_back(ServerConnectionTarget::fromJson(element));
    }
    p.selectedConnectionTargetID = pj::stringOr(obj, "selectedConnectionTargetID", "");
    p.fallbackURLStrings = pj::stringOr(obj, "fallbackURLStrings", "");
    p.receptionistURLString = pj::stringOr(obj, "receptionistURLString", "");
    p.receptionistToken = pj::stringOr(obj, "receptionistToken", "");
    p.commandsJSON = pj::stringOr(obj, "commandsJSON", "");
    p.screenSharingEnabled = pj::boolOr(obj, "screenSharingEnabled", false);
    p.llmEndpointURLString = pj::stringOr(obj, "llmEndpointURLString", "");
    p.llmModel = pj::stringOr(obj, "llmModel", "");
    p.runCompletionPushEnabled = pj::boolOr(obj, "runCompletionPushEnabled", false);
    p.runCompletionPushFailuresOnly = pj::boolOr(obj, "runCompletionPushFailuresOnly", false);
    p.runPushRelayURLString = pj::stringOr(obj, "runPushRelayURLString", "");
    p.runPushDeviceID = pj::stringOr(obj, "runPushDeviceID", "");
    // Because of this call, every decoded profile already has cleaned targets and a valid
    // selection.
    p.normalizeConnectionTargets();
    return p;
}

Json ServerProfile::toJson() const {
    // Every field is written, both the target list and the older urlString and fallback fields.
    Json targets = Json::array();
    for (const auto& target : connectionTargets) targets.push_back(target.toJson());
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name;
    j["urlString"] = urlString;
    j["token"] = token;
    j["connectionTargets"] = std::move(targets);
    j["selectedConnectionTargetID"] = selectedConnectionTargetID;
    j["fallbackURLStrings"] = fallbackURLStrings;
    j["receptionistURLString"] = receptionistURLString;
    j["receptionistToken"] = receptionistToken;
    j["commandsJSON"] = commandsJSON;
    j["screenSharingEnabled"] = screenSharingEnabled;
    j["llmEndpointURLString"] = llmEndpointURLString;
    j["llmModel"] = llmModel;
    j["runCompletionPushEnabled"] = runCompletionPushEnabled;
    j["runCompletionPushFailuresOnly"] = runCompletionPushFailuresOnly;
    j["runPushRelayURLString"] = runPushRelayURLString;
    j["runPushDeviceID"] = runPushDeviceID;
    return j;
}

// ---- SharedServerConfig

namespace {

// The profiles of a stored list as written, before any cleaning, or why the text gives none
// (in `problem`, in words for a person). A blank text gives none and no problem.
std::vector<ServerProfile> decodeStoredProfiles(std::string_view json, std::optional<std::string>& problem) {
    const std::string text = trimmed(json);
    // A blank or whitespace-only text gives an empty list and leaves problem unset.
    if (text.empty()) return {};
    if (!platform::text::isValidUTF8(text)) {
        problem = "it is not UTF-8 text";
        return {};
    }
    const auto root = platform::tryParseJson(text);
    if (!root) {
        problem = "it is not valid JSON";
        return {};
    }
    if (!root->is_array()) {
        problem = "it is not a JSON list";
        return {};
    }
    std::vector<ServerProfile> profiles;
    // One unreadable profile makes the whole list unreadable: better no servers than a list
    // that silently lacks one.
    try {
        for (const Json& element : *root) profiles.push_back(ServerProfile::fromJson(element));
    } catch (const platform::DecodingError& e) {
        // profiles.size() + 1 is the 1-based position of the profile that failed; the error's path
        // is added when it has one.
        problem = "server " + std::to_string(profiles.size() + 1) + " of the list: " + e.what() +
                  (e.path().empty() ? std::string() : " (" + e.path() + ")");
        return {};
    } catch (const std::exception& e) {
        problem = "server " + std::to_string(profiles.size() + 1) + " of the list: " + e.what();
        return {};
    }
    return profiles;
}

}  // namespace

std::vector<ServerProfile> SharedServerConfig::decodeServers(std::string_view json) {
    std::optional<std::string> problem;
    // The problem is discarded here; decodeProblem gives the reason for the same text.
    std::vector<ServerProfile> profiles = decodeStoredProfiles(json, problem);
    for (auto& p : profiles) {
        p.name = trimmed(p.name);
        p.urlString = trimmed(p.urlString);
        p.token = trimmed(p.token);
        p.receptionistURLString = trimmed(p.receptionistURLString);
        p.receptionistToken = trimmed(p.receptionistToken);
        p.commandsJSON = trimmed(p.commandsJSON);
        p.llmEndpointURLString = trimmed(p.llmEndpointURLString);
        p.llmModel = trimmed(p.llmModel);
        p.runPushRelayURLString = trimmed(p.runPushRelayURLString);
        p.runPushDeviceID = trimmed(p.runPushDeviceID);
        // The list text is de-duplicated by address key before normalization runs again on the
        // trimmed fields.
        p.fallbackURLStrings = ServerProfile::normalizedURLListText(p.fallbackURLStrings);
        p.normalizeConnectionTargets();
    }
    return profiles;
}

std::optional<std::string> SharedServerConfig::decodeProblem(std::string_view json) {
    std::optional<std::string> problem;
    // The decoded profiles are discarded and only the reason is kept, which is nullopt for a
    // readable or blank list.
    decodeStoredProfiles(json, problem);
    return problem;
}

std::optional<ServerProfile> SharedServerConfig::loadActiveServer(const platform::UserDefaults& defaults) {
    // A missing servers.json setting reads as an empty list.
    auto profiles = decodeServers(defaults.string("servers.json").value_or("[]"));
    if (profiles.empty()) return std::nullopt;
    const std::string activeID = trimmed(defaults.string("activeServerId").value_or(""));
    for (auto& p : profiles) {
        // The active id is trimmed before the comparison, while profile ids are compared as
        // stored. With no match, the first profile becomes the active one.
        if (p.id == activeID) return std::move(p);
    }
    return std::move(profiles.front());
}

// ---- hashing

std::size_t hashValue(const ServerConnectionTarget& t) {
    std::size_t seed = 0;
    detail::hashCombine(seed, t.id);
    detail::hashCombine(seed, t.name);
    detail::hashCombine(seed, t.urlString);
    return seed;
}

std::size_t hashValue(const ServerProfile& p) {
    std::size_t seed = 0;
    // The strings go first in a fixed order, then each target's hash, the target count and the
    // three flags.
    for (const std::string* s : {&p.id, &p.name, &p.urlString, &p.token, &p.selectedConnectionTargetID,
                                 &p.fallbackURLStrings, &p.receptionistURLString, &p.receptionistToken, &p.commandsJSON,
                                 &p.llmEndpointURLString, &p.llmModel, &p.runPushRelayURLString, &p.runPushDeviceID}) {
        detail::hashCombine(seed, *s);
    }
    for (const auto& t : p.connectionTargets) detail::hashCombine(seed, hashValue(t));
    detail::hashCombine(seed, p.connectionTargets.size());
    detail::hashCombine(seed, p.screenSharingEnabled);
    detail::hashCombine(seed, p.runCompletionPushEnabled);
    detail::hashCombine(seed, p.runCompletionPushFailuresOnly);
    return seed;
}

}  // namespace tarvo
