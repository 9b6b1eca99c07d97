/*
 * Gives the run contract's enums their raw wire strings and screen titles, and implements the
 * notification policy, readiness rule and delivery attached to a run. Raw strings are parsed back
 * by a linear search over each enum's allCases, so rawValue and allCases must cover the same
 * cases. The policy and readiness rule each have a camelCase stored form (fromJson/toJson) that
 * round-trips, and the rule also has a snake_case wire form (dictionary) that can differ from it.
 * The delivery is resolved once from its Sources by trimming and precedence, and each hash mixes
 * exactly the fields its defaulted operator== compares.
 */
#include "Shared/ShareRunContract.h"

#include <algorithm>
#include <utility>

#include "Shared/HashCombine.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"

namespace tarvo {

namespace pj = platform::json;
using platform::DecodingError;
using platform::Json;
using platform::text::trimmed;

namespace {

// Returns the first case whose rawValue equals raw exactly; a text differing only in letter case
// gives nullopt.
template <class E>
std::optional<E> caseWithRawValue(std::string_view raw) {
    for (E e : allCases<E>()) {
        if (rawValue(e) == raw) return e;
    }
    return std::nullopt;
}

template <class E>
E requireCase(const Json& obj, std::string_view key) {
    std::string raw = pj::requireString(obj, key);
    // A text that names no case, such as "kind": "later", is reported as dataCorrupted under the
    // key's name.
    if (auto e = fromRawValue<E>(raw)) return *e;
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(key));
}

}  // namespace

// ---- ShareRunNotificationEvent

std::string_view rawValue(ShareRunNotificationEvent event) {
    // These strings are the stored and wire names and must stay distinct; renaming one makes
    // stored policies holding the old name fail to decode.
    switch (event) {
        case ShareRunNotificationEvent::accepted: return "accepted";
        case ShareRunNotificationEvent::ready: return "ready";
        case ShareRunNotificationEvent::waitingForInput: return "waiting_for_input";
        case ShareRunNotificationEvent::succeeded: return "succeeded";
        case ShareRunNotificationEvent::degraded: return "degraded";
        case ShareRunNotificationEvent::failed: return "failed";
        case ShareRunNotificationEvent::stoppedUnexpectedly: return "stopped_unexpectedly";
        case ShareRunNotificationEvent::cancelled: return "cancelled";
        case ShareRunNotificationEvent::lost: return "lost";
    }
    return "";
}

template <>
std::optional<ShareRunNotificationEvent> fromRawValue<ShareRunNotificationEvent>(std::string_view raw) {
    return caseWithRawValue<ShareRunNotificationEvent>(raw);
}

std::string_view displayTitle(ShareRunNotificationEvent event) {
    switch (event) {
        case ShareRunNotificationEvent::accepted: return "Started";
        case ShareRunNotificationEvent::ready: return "Ready";
        case ShareRunNotificationEvent::waitingForInput: return "Needs input";
        case ShareRunNotificationEvent::succeeded: return "Succeeded";
        case ShareRunNotificationEvent::degraded: return "Completed with warning";
        case ShareRunNotificationEvent::failed: return "Failed";
        case ShareRunNotificationEvent::stoppedUnexpectedly: return "Unexpectedly stopped";
        case ShareRunNotificationEvent::cancelled: return "Cancelled";
        case ShareRunNotificationEvent::lost: return "Lost contact";
    }
    return "";
}

// ---- ShareExpectedLifetime

std::string_view rawValue(ShareExpectedLifetime lifetime) {
    switch (lifetime) {
        case ShareExpectedLifetime::finite: return "finite";
        case ShareExpectedLifetime::persistent: return "persistent";
    }
    return "";
}

template <>
std::optional<ShareExpectedLifetime> fromRawValue<ShareExpectedLifetime>(std::string_view raw) {
    return caseWithRawValue<ShareExpectedLifetime>(raw);
}

// ---- ShareRunNotificationPolicy

std::string ShareRunNotificationPolicy::summary() const {
    using E = ShareRunNotificationEvent;
    // Checked first, so a policy decoded from "events": [] shows "Off".
    if (events.empty()) return "Off";
    // This set is exactly the finite-lifetime default; the persistent default has two more events
    // and falls through to the list below.
    if (events == std::set<E>{E::waitingForInput, E::degraded, E::failed}) {
        return "Needs input + warnings + failures";
    }
    // The set holds distinct cases, so a count equal to allCases (nine) means every event is
    // present.
    if (events.size() == allCases<E>().size()) return "Every lifecycle event";

    // Ordered by raw value, not enum order: the persistent default sorts as degraded, failed,
    // lost, stopped_unexpectedly, waiting_for_input and reads "Completed with warning, Failed,
    // Lost contact, Unexpectedly stopped, Needs input".
    std::vector<E> ordered(events.begin(), events.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](E a, E b) { return rawValue(a) < rawValue(b); });
    std::string out;
    for (E e : ordered) {
        if (!out.empty()) out += ", ";
        out += displayTitle(e);
    }
    return out;
}

ShareRunNotificationPolicy ShareRunNotificationPolicy::defaults(ShareExpectedLifetime lifetime) {
    using E = ShareRunNotificationEvent;
    // A persistent run also notifies when it stops unexpectedly or contact is lost.
    if (lifetime == ShareExpectedLifetime::persistent) {
        return {{E::waitingForInput, E::degraded, E::failed, E::stoppedUnexpectedly, E::lost}};
    }
    return {{E::waitingForInput, E::degraded, E::failed}};
}

ShareRunNotificationPolicy ShareRunNotificationPolicy::fromJson(const Json& json) {
    const Json& obj = pj::asObject(json, "policy");
    ShareRunNotificationPolicy policy;
    // Duplicates collapse in the set; one unrecognised value aborts the whole decode rather than
    // being skipped.
    for (const Json& element : pj::requireArray(obj, "events")) {
        std::string raw = pj::asString(element, "events[]");
        auto event = fromRawValue<ShareRunNotificationEvent>(raw);
        if (!event) throw DecodingError(DecodingError::Kind::dataCorrupted, "events[]");
        policy.events.insert(*event);
    }
    return policy;
}

Json ShareRunNotificationPolicy::toJson() const {
    Json list = Json::array();
    // Written in std::set order, which follows enum declaration order, not the raw-value order
    // summary uses.
    for (auto e : events) list.push_back(std::string(rawValue(e)));
    Json j = Json::object();
    j["events"] = std::move(list);
    return j;
}

// ---- ShareReadinessRule

std::string_view rawValue(ShareReadinessRule::Kind kind) {
    switch (kind) {
        case ShareReadinessRule::Kind::none: return "none";
        case ShareReadinessRule::Kind::survived: return "survived";
        case ShareReadinessRule::Kind::logContains: return "log_contains";
        case ShareReadinessRule::Kind::httpResponds: return "http_responds";
    }
    return "";
}

template <>
std::optional<ShareReadinessRule::Kind> fromRawValue<ShareReadinessRule::Kind>(std::string_view raw) {
    return caseWithRawValue<ShareReadinessRule::Kind>(raw);
}

std::string ShareReadinessRule::title() const {
    switch (kind) {
        case Kind::none: return "No readiness check";
        // Seconds below 1 show as 1, as dictionary sends them: seconds = 0 gives "Alive for 1
        // seconds".
        case Kind::survived: return "Alive for " + std::to_string(std::max<std::int64_t>(seconds, 1)) + " seconds";
        case Kind::logContains:
            if (pattern.empty()) return "Log contains text";
            return "Log contains \u201C" + pattern + "\u201D";
        case Kind::httpResponds:
            if (url.empty()) return "HTTP responds";
            return "HTTP " + std::to_string(expectedStatus) + " from " + url;
    }
    return "";
}

Json ShareReadinessRule::dictionary() const {
    Json j = Json::object();
    j["kind"] = std::string(rawValue(kind));
    // Only the chosen kind's keys are written; fields the kind does not use are left out even when
    // set.
    switch (kind) {
        case Kind::none: break;
        // The wire form clamps seconds to at least 1, while toJson stores the field as is, so a
        // stored 0 still round-trips.
        case Kind::survived: j["seconds"] = std::max<std::int64_t>(seconds, 1); break;
        case Kind::logContains: j["pattern"] = pattern; break;
        case Kind::httpResponds:
            j["url"] = url;
            j["expected_status"] = expectedStatus;
            break;
    }
    return j;
}

ShareReadinessRule ShareReadinessRule::fromJson(const Json& json) {
    const Json& obj = pj::asObject(json, "readinessRule");
    ShareReadinessRule rule;
    // All five keys are required whatever the kind; toJson always writes them.
    rule.kind = requireCase<Kind>(obj, "kind");
    rule.seconds = pj::requireInt(obj, "seconds");
    rule.pattern = pj::requireString(obj, "pattern");
    rule.url = pj::requireString(obj, "url");
    rule.expectedStatus = pj::requireInt(obj, "expectedStatus");
    return rule;
}

// Writes every field, used by the kind or not, so fromJson returns a rule equal to this one.
Json ShareReadinessRule::toJson() const {
    Json j = Json::object();
    j["kind"] = std::string(rawValue(kind));
    j["seconds"] = seconds;
    j["pattern"] = pattern;
    j["url"] = url;
    j["expectedStatus"] = expectedStatus;
    return j;
}

// ---- ShareRunNotificationDelivery

std::string_view rawValue(ShareRunNotificationDelivery::Component component) {
    switch (component) {
        case ShareRunNotificationDelivery::Component::relayURL: return "relay URL";
        case ShareRunNotificationDelivery::Component::deviceID: return "device ID";
        case ShareRunNotificationDelivery::Component::authToken: return "relay auth token";
    }
    return "";
}

template <>
std::optional<ShareRunNotificationDelivery::Component> fromRawValue<ShareRunNotificationDelivery::Component>(
    std::string_view raw) {
    return caseWithRawValue<ShareRunNotificationDelivery::Component>(raw);
}

// Each list is built before firstNonempty runs, so defaultRelayURL reads the bundle even when a
// relay is given. Example: serverRelayURL "  " and sharedRelayURL " x " give relayURL "x".
ShareRunNotificationDelivery::ShareRunNotificationDelivery(const Sources& s)
    : relayURL(firstNonempty({s.serverRelayURL, s.sharedRelayURL, defaultRelayURL()})),
      deviceID(firstNonempty({s.serverDeviceID, s.sharedDeviceID})),
      authToken(firstNonempty({s.sharedRelayAuthToken, s.serverToken})),
      serverIdentity(trimmed(s.serverIdentity)),
      serverLabel(trimmed(s.serverLabel)) {}

// A delivery built from Sources never lists relayURL, since its fallback is never empty; a
// default-constructed one lists all three.
std::vector<ShareRunNotificationDelivery::Component> ShareRunNotificationDelivery::missingComponents() const {
    std::vector<Component> missing;
    if (relayURL.empty()) missing.push_back(Component::relayURL);
    if (deviceID.empty()) missing.push_back(Component::deviceID);
    if (authToken.empty()) missing.push_back(Component::authToken);
    return missing;
}

std::map<std::string, std::string> ShareRunNotificationDelivery::fields() const {
    std::map<std::string, std::string> out;
    // Empty values are left out of the map rather than sent as empty strings.
    auto put = [&out](const char* key, const std::string& value) {
        if (!value.empty()) out[key] = value;
    };
    put("relay_url", relayURL);
    put("device_id", deviceID);
    put("auth_token", authToken);
    put("server_identity", serverIdentity);
    put("server_label", serverLabel);
    return out;
}

std::string ShareRunNotificationDelivery::firstNonempty(const std::vector<std::string>& values) {
    for (const auto& value : values) {
        // Each value is trimmed before the test and the trimmed text returned: {"  ", " a "} gives
        // "a".
        if (std::string t = trimmed(value); !t.empty()) return t;
    }
    return "";
}

std::string ShareRunNotificationDelivery::defaultRelayURL() {
    const Json& info = platform::Bundle::main().infoDictionary();
    // No info object, an absent key, a non-text value or a blank one all fall back to the built-in
    // relay.
    if (info.is_object()) {
        auto it = info.find(std::string(kDefaultRunPushRelayInfoKey));
        if (it != info.end() && it->is_string()) {
            if (std::string configured = trimmed(it->get<std::string>()); !configured.empty()) return configured;
        }
    }
    return std::string(kBuiltInRunPushRelayURL);
}

// ---- hashing

std::size_t hashValue(const ShareRunNotificationPolicy& policy) {
    std::size_t seed = 0;
    // Events mix in set order, so equal sets hash equally; the size is mixed last.
    for (auto e : policy.events) detail::hashCombine(seed, e);
    detail::hashCombine(seed, policy.events.size());
    return seed;
}

std::size_t hashValue(const ShareReadinessRule& rule) {
    std::size_t seed = 0;
    // Includes the fields the kind does not use, as the defaulted operator== compares them all.
    detail::hashCombine(seed, rule.kind);
    detail::hashCombine(seed, rule.seconds);
    detail::hashCombine(seed, rule.pattern);
    detail::hashCombine(seed, rule.url);
    detail::hashCombine(seed, rule.expectedStatus);
    return seed;
}

std::size_t hashValue(const ShareRunNotificationDelivery& d) {
    std::size_t seed = 0;
    for (const std::string* s : {&d.relayURL, &d.deviceID, &d.authToken, &d.serverIdentity, &d.serverLabel}) {
        detail::hashCombine(seed, *s);
    }
    return seed;
}

}  // namespace tarvo
