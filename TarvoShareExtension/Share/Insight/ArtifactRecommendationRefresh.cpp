/*
 * Helpers for asking servers about script recommendations and presenting their replies. They
 * normalise the destination folder and build the request key, order the servers to ask, and reject
 * replies with too many or oversized items. They also compose the line naming replies set aside, a
 * destination suggestion title, and a proof line totalling run counts over all replies.
 */
#include "TarvoShareExtension/Share/Insight/ArtifactRecommendationRefresh.h"

#include <algorithm>
#include <cstdint>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactCandidateRanker.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

// Whitespace goes first, then slashes, so " /apps/web/ " becomes "apps/web".
std::string recommendationDestination(std::string_view destFolder) {
    return text::trimmingCharacters(text::trimmed(destFolder), "/");
}

// For example, digest "d" and destination "/apps/" give "d|apps"; the same project aimed at
// another folder is a different request.
std::string recommendationRequestKey(const ArtifactProjectSignature& signature, std::string_view destFolder) {
    return signature.exactDigest + "|" + recommendationDestination(destFolder);
}

std::vector<ServerProfile> recommendationServerOrder(const std::vector<ServerProfile>& servers,
                                                     std::string_view currentServerID,
                                                     const std::set<std::string>& selectedServerIDs) {
    // The current server comes first, then the selected ones, then the rest; within a group,
    // display labels compare case-insensitively and the stable sort keeps the given order for
    // equal labels.
    auto group = [&](const ServerProfile& s) {
        if (s.id == currentServerID) return 0;
        return selectedServerIDs.count(s.id) != 0 ? 1 : 2;
    };
    std::vector<std::pair<ServerProfile, std::string>> labelled;
    labelled.reserve(servers.size());
    // Each label is computed once, not on every comparison.
    for (const auto& s : servers) labelled.emplace_back(s, s.displayLabel());
    std::stable_sort(labelled.begin(), labelled.end(), [&](const auto& a, const auto& b) {
        const int ga = group(a.first), gb = group(b.first);
        if (ga != gb) return ga < gb;
        return text::localizedCaseInsensitiveCompare(a.second, b.second) < 0;
    });
    std::vector<ServerProfile> out;
    out.reserve(labelled.size());
    for (auto& [server, label] : labelled) out.push_back(std::move(server));
    return out;
}

namespace {

template <class Item>
std::optional<std::string> unbelievableItems(const std::vector<Item>& items, const char* what) {
    // The count is checked before any item is encoded, so an overlong list is rejected without
    // encoding its items.
    if (items.size() > kMaxRecommendationReplyItems) {
        return "more than " + std::to_string(kMaxRecommendationReplyItems) + " " + what + "s";
    }
    for (const Item& item : items) {
        if (platform::encodeCompact(item.toJson()).size() > kMaxRecommendationItemBytes) {
            // Item size is measured on its compact JSON encoding; the shift by 10 states the limit
            // in whole KB.
            return std::string("a ") + what + " over " + std::to_string(kMaxRecommendationItemBytes >> 10) + " KB";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> unbelievableRecommendationReply(const ArtifactRecommendationResponse& reply) {
    // Scripts are checked before folders, and the first reason found is returned.
    if (auto why = unbelievableItems(reply.recommendations, "script")) return why;
    if (reply.destinations) return unbelievableItems(*reply.destinations, "folder");
    return std::nullopt;
}

std::string setAsideRepliesLine(const std::vector<std::pair<std::string, std::string>>& labelAndReason) {
    // The servers of each reason, the reasons in the order they first come.
    std::vector<std::pair<std::string, std::vector<std::string>>> byReason;
    // For example, [("A","too big"),("B","too big"),("C","late")] gives "replies of A, B set
    // aside: too big; reply of C set aside: late"; an empty list gives "".
    for (const auto& entry : labelAndReason) {
        const std::string& reason = entry.second;
        auto group = std::find_if(byReason.begin(), byReason.end(), [&](const auto& g) { return g.first == reason; });
        if (group == byReason.end()) group = byReason.insert(byReason.end(), {reason, {}});
        group->second.push_back(entry.first);
    }
    std::string line;
    for (const auto& [reason, labels] : byReason) {
        if (!line.empty()) line += "; ";
        line += labels.size() == 1 ? "reply of " : "replies of ";
        for (std::size_t i = 0; i < labels.size(); ++i) line += (i == 0 ? "" : ", ") + labels[i];
        line += " set aside: " + reason;
    }
    return line;
}

std::string destinationSuggestionTitle(std::string_view path) {
    const std::string trimmedPath = recommendationDestination(path);
    // A path that trims to nothing names the server root.
    return trimmedPath.empty() ? "Suggestion: server root" : "Suggestion: /" + trimmedPath;
}

std::string projectProofLine(const std::map<std::string, ArtifactRecommendationResponse>& recommendationsByServer) {
    // Negative counts are taken as zero, and saturating adds keep the totals from overflowing.
    const auto counted = [](std::int64_t count) { return std::max<std::int64_t>(count, 0); };
    std::int64_t succeeded = 0, failed = 0;
    for (const auto& [id, response] : recommendationsByServer) {
        for (const auto& r : response.recommendations) {
            succeeded = artifactSaturatingAdd(succeeded, counted(r.successfulRunCount));
            failed = artifactSaturatingAdd(failed, counted(r.failedRunCount));
        }
    }
    // For example, 3 successes and 1 failure give "proof 3× · 1 failed"; with no runs at all the
    // line is empty.
    if (succeeded < 1 && failed < 1) return "";
    std::string line = "proof " + std::to_string(succeeded) + "\u00D7";
    if (failed != 0) line += " \u00B7 " + std::to_string(failed) + " failed";
    return line;
}

}  // namespace tarvo::share
