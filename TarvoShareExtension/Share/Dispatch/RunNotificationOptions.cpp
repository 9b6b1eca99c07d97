/*
 * Turns a server's push settings and the draft's readiness rule into the events, menu entries and
 * texts that the run's notification and readiness controls show. Every function is stateless and
 * reads only its arguments. readinessRuleEdited builds on readinessRuleWithValue, and
 * notificationDeliveryStatusText on compactNotificationDeviceID.
 */
#include "TarvoShareExtension/Share/Dispatch/RunNotificationOptions.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"

namespace tarvo::share {

namespace text = platform::text;
using E = ShareRunNotificationEvent;
using Kind = ShareReadinessRule::Kind;

ShareRunNotificationPolicy defaultNotificationEvents(ShareExpectedLifetime lifetime,
                                                     const std::optional<ServerProfile>& server) {
    // With no server, or with run-completion pushes off, the policy has no events, so no lifecycle
    // event is preselected.
    if (!server || !server->runCompletionPushEnabled) return {};
    const bool failuresOnly = server->runCompletionPushFailuresOnly;
    // A persistent run gets ready, stoppedUnexpectedly and lost in place of succeeded.
    // Failures-only drops accepted, ready and succeeded but still notifies waitingForInput and
    // adds degraded.
    if (lifetime == ShareExpectedLifetime::persistent) {
        if (failuresOnly) return {{E::waitingForInput, E::degraded, E::failed, E::stoppedUnexpectedly, E::lost}};
        return {{E::accepted, E::ready, E::waitingForInput, E::failed, E::stoppedUnexpectedly, E::lost}};
    }
    if (failuresOnly) return {{E::waitingForInput, E::degraded, E::failed}};
    return {{E::accepted, E::waitingForInput, E::succeeded, E::degraded, E::failed}};
}

std::vector<ReadinessMenuEntry> readinessMenuEntries(const ShareReadinessRule& current) {
    // The list is rebuilt on each call. The log and HTTP entries carry the current pattern, URL
    // and expected status, so choosing them keeps what was typed. The other entries reset to empty
    // texts and status 200.
    return {
        {"No readiness check", {Kind::none, 0, "", "", 200}},
        {"Process survives 3 seconds", {Kind::survived, 3, "", "", 200}},
        {"Process survives 10 seconds", {Kind::survived, 10, "", "", 200}},
        {"Log contains text", {Kind::logContains, 0, current.pattern, "", 200}},
        {"HTTP endpoint responds", {Kind::httpResponds, 0, "", current.url, current.expectedStatus}},
    };
}

bool readinessEntryIsOn(const ShareReadinessRule& entry, const ShareReadinessRule& current) {
    if (entry.kind != current.kind) return false;
    // Only "survived" compares seconds. With current survived 10, only the 10-second entry is on.
    // A log entry is on whatever its pattern.
    return entry.kind != Kind::survived || entry.seconds == current.seconds;
}

bool readinessRuleNeedsValue(Kind kind) { return kind == Kind::logContains || kind == Kind::httpResponds; }

std::string readinessValuePlaceholder(Kind kind) {
    return kind == Kind::httpResponds ? "https://example.com/health" : "Text written to the run log";
}

std::string readinessButtonTitle(const ShareReadinessRule& rule) { return "Ready when: " + rule.title(); }

std::optional<ShareReadinessRule> readinessRuleWithValue(const ShareReadinessRule& rule, std::string_view value) {
    // Starts from a copy, so every field except the pattern or URL keeps the rule's value.
    ShareReadinessRule next = rule;
    if (rule.kind == Kind::logContains) {
        next.pattern = text::trimmed(value);
    } else if (rule.kind == Kind::httpResponds) {
        next.url = text::trimmed(value);
    } else {
        return std::nullopt;
    }
    return next;
}

std::optional<ShareReadinessRule> readinessRuleEdited(const ShareReadinessRule& rule, std::string_view value) {
    std::optional<ShareReadinessRule> next = readinessRuleWithValue(rule, value);
    // " ready " against a pattern "ready" trims to the same rule and gives nothing, so the caller
    // has nothing to write back.
    if (next && *next == rule) return std::nullopt;
    return next;
}

std::string compactNotificationDeviceID(std::string_view deviceID) {
    const std::string id = text::trimmed(deviceID);
    // Graphemes are counted after trimming, so a multi-byte character counts once. A 20-character
    // id shows its first 8, "…" and its last 4.
    if (text::graphemeCount(id) < 15) return id;
    // shortenedKeepingEnd gives "…" and the last four.
    return text::prefixGraphemes(id, 8) + text::shortenedKeepingEnd(id, 4);
}

std::string notificationDeliveryStatusText(const ShareRunNotificationPolicy& policy,
                                           const std::optional<ShareRunNotificationDelivery>& delivery) {
    // Checked first, so no delivery problem is reported when no event would be sent.
    if (policy.events.empty()) return "No lifecycle alerts";
    if (!delivery) return "Choose a server to deliver alerts";
    const auto missing = delivery->missingComponents();
    if (missing.empty()) {
        std::string host = delivery->relayURL;
        // Falls back to the raw relay string when it does not parse or has no host.
        if (auto url = platform::URL::parse(delivery->relayURL); url && !url->host().empty()) host = url->host();
        return "Per Job \u00b7 " + host + " \u2192 " + compactNotificationDeviceID(delivery->deviceID);
    }
    std::string out = "Cannot deliver \u00b7 missing ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i) out += ", ";
        out += rawValue(missing[i]);
    }
    return out;
}

std::string notificationDisclosureTitle(const ShareRunNotificationPolicy& policy) {
    return "Notify me \u00b7 " + policy.summary();
}

}  // namespace tarvo::share
