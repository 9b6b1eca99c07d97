/*
 * Words the send flows' status lines, failure summaries, completion and cancel messages, and the
 * emit's meta and route documents. It also makes small decisions, such as which item is primary
 * and whether a report becomes a notice. The functions are pure and share three private helpers
 * for counted progress and joined lists. deliveriesText's grouping feeds both cancelledAfterText
 * and multiSendSummary. The two JSON builders catch encoding exceptions and return fixed documents
 * instead.
 */
#include "TarvoShareExtension/Share/Dispatch/SendFlowText.h"

#include <algorithm>

#include "Shared/SubstrateRoute.h"
#include "TarvoShareExtension/Share/Model/PostUploadJob.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kDot = " \u00b7 ";
constexpr std::string_view kArrow = " \u2192 ";

// "Sending ", 2 and 3 give "Sending 2/3…".
std::string counted(std::string_view prefix, std::size_t ordinal, std::size_t count) {
    return std::string(prefix) + std::to_string(ordinal) + "/" + std::to_string(count) + std::string(kEllipsis);
}

std::string joinSendParts(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

// Keeps at most `limit` lines and marks nothing when more are dropped.
std::string joinFirst(const std::vector<std::string>& lines, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < lines.size() && i < limit; ++i) {
        if (i) out += "\n";
        out += lines[i];
    }
    return out;
}

}  // namespace

std::string sendingStatus(std::size_t ordinal, std::size_t count) { return counted("Sending ", ordinal, count); }
std::string preparingItemStatus(std::size_t ordinal, std::size_t count) {
    return counted("Preparing ", ordinal, count);
}
std::string startingRecipeStatus(std::size_t ordinal, std::size_t count) {
    return counted("Starting recipe ", ordinal, count);
}

std::string uploadErrorLine(std::size_t ordinal, std::size_t count, std::string_view text) {
    return std::to_string(ordinal) + "/" + std::to_string(count) + ": " + std::string(text);
}

std::string itemFailureSummary(const std::vector<std::string>& lines) {
    // The count covers every line while only three are shown: five lines give "Done with 5
    // error(s):" followed by the first three.
    return "Done with " + std::to_string(lines.size()) + " error(s):\n" + joinFirst(lines, 3);
}

std::string emitKind(std::string_view draftKind, std::string_view typeKey) {
    // A draft kind that is empty or only whitespace falls back to the payload type's default kind.
    std::string kind = platform::text::trimmed(draftKind);
    return kind.empty() ? defaultKind(typeKey) : kind;
}

std::string makeShareMetaJSON(std::string_view typeKey, std::string_view biasKey,
                              const std::optional<std::string>& sourceBundleID, std::string_view requestedKind) {
    // All of the building and encoding sits inside the try, so a failure at any field gives the
    // fixed fallback document rather than a partial one.
    try {
        platform::Json meta = platform::Json::object();
        meta["schema"] = 1;
        meta["note"] = "share_extension";
        meta["via"] = "ios_share";
        meta["type_key"] = std::string(typeKey);
        meta["bias_key"] = std::string(biasKey);
        meta["requested_kind"] = std::string(requestedKind);
        // An absent bundle id, or one that is blank after trimming, leaves the key out entirely.
        const std::string bundle = sourceBundleID ? platform::text::trimmed(*sourceBundleID) : std::string();
        if (!bundle.empty()) meta["source_bundle_id"] = bundle;
        return platform::encodeCompact(meta);
    } catch (const std::exception&) {
        // Text that is not UTF-8 cannot be written as JSON.
        return std::string(kFallbackShareMetaJSON);
    }
}

std::optional<std::string> emitRouteJSON(std::string_view replyTo, std::string_view onlyAgents) {
    std::optional<SubstrateRoute> route = SubstrateRoute::fromUI(replyTo, onlyAgents, std::nullopt);
    // Without a route there is no route document. An encoding failure gives a document with only
    // the schema.
    if (!route) return std::nullopt;
    try {
        return platform::encodeCompact(route->toJson());
    } catch (const std::exception&) {
        return std::string(R"({"schema":1})");
    }
}

std::string_view emitDeviceID(bool padIdiom) { return padIdiom ? "ipad" : "iphone"; }

bool isPrimaryArtifact(std::size_t index, std::size_t count, const std::optional<std::size_t>& primaryIndex) {
    // A single item is primary whatever primaryIndex says. Among several items, none is primary
    // when primaryIndex is absent.
    return count == 1 || (primaryIndex && *primaryIndex == index);
}

std::string recipeLaunchText(const PostUploadRecipeLaunch& launch) {
    // An exit code outranks the ids: an ended run reports only "Run finished · exit <code>".
    if (launch.endedWithCode)
        return "Run finished" + std::string(kDot) + "exit " + std::to_string(*launch.endedWithCode);
    // A run id "r1" with no job id gives "Run accepted · r1".
    std::string message = "Run accepted";
    // An identity the server left blank names nothing: it is not shown as an empty part.
    if (!platform::text::trimmed(launch.runID).empty()) message += std::string(kDot) + launch.runID;
    if (launch.jobID && !platform::text::trimmed(*launch.jobID).empty()) message += std::string(kDot) + *launch.jobID;
    return message;
}

std::string recipeLaunchOutcome(const PostUploadRecipeLaunch& launch) {
    if (launch.endedWithCode) return "finished, exit " + std::to_string(*launch.endedWithCode);
    return "accepted";
}

std::string uploadCompletionMessage(const std::optional<PostUploadRecipeLaunch>& launch, PostUploadAction action) {
    // No launch, or action none, gives "Uploaded" even when a launch was passed.
    if (!launch || action == PostUploadAction::none) return std::string(kUploadedText);
    return recipeLaunchText(*launch);
}

std::string mayHaveArrivedText(std::string_view filename, std::string_view label, bool recipeWasDue,
                               std::string_view failure) {
    std::string text =
        std::string(filename) + " may have arrived on " + std::string(label) + " (sent in full, not confirmed)";
    // The recipe clause comes before the failure text, so the failure always ends the line.
    if (recipeWasDue) text += "; the recipe was not started";
    return text + ": " + std::string(failure);
}

std::string arrivedButRecipeFailedText(std::string_view filename, std::string_view label, RecipeStartFailure how,
                                       std::string_view failure) {
    std::string text = std::string(filename) + " arrived on " + std::string(label) + " (verified); ";
    switch (how) {
        case RecipeStartFailure::refused: text += "the recipe could not be started"; break;
        case RecipeStartFailure::unconfirmed: text += "the recipe's start was not confirmed"; break;
        case RecipeStartFailure::runFailed: text += "the recipe failed"; break;
    }
    return text + ": " + std::string(failure);
}

std::string failedRunState(std::string_view error) { return "Failed" + std::string(kDot) + std::string(error); }

std::string multiServerStatus(std::string_view label, std::size_t ordinal, std::size_t total) {
    return std::string(label) + std::string(kDot) + std::to_string(ordinal) + "/" + std::to_string(total);
}

std::string failedServersSuffix(const std::vector<std::string>& labels) {
    return std::string(kDot) + joinSendParts(labels, ", ") + " failed";
}

std::string deliveriesText(const std::vector<Delivery>& deliveries) {
    constexpr std::size_t kLabelsShown = 4;
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const auto& d : deliveries) {
        // What was done, and what is known of the run it started: a run only accepted is not
        // grouped with one known to have finished.
        std::string what = d.actionTitle;
        // The outcome is appended in parentheses, so an empty actionTitle with outcome "accepted"
        // gives "(accepted)".
        if (!d.outcome.empty()) what += (what.empty() ? "(" : " (") + d.outcome + ")";
        // A linear search on the exact text keeps the groups in first-appearance order. For
        // example, Alpha "Upload + Run (accepted)", Beta "Upload" and Gamma "Upload" become two
        // groups.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == what; });
        if (it == groups.end()) {
            groups.push_back({what, {d.label}});
        } else {
            it->second.push_back(d.label);
        }
    }
    std::string out;
    for (const auto& [title, labels] : groups) {
        if (!out.empty()) out += kDot;
        // A group with an empty title lists its labels alone, without an arrow.
        if (!title.empty()) out += title + std::string(kArrow);
        for (std::size_t i = 0; i < labels.size() && i < kLabelsShown; ++i) {
            if (i) out += ", ";
            out += labels[i];
        }
        // Six labels show four and ", +2 more".
        if (labels.size() > kLabelsShown) out += ", +" + std::to_string(labels.size() - kLabelsShown) + " more";
    }
    return out;
}

std::string itemsDoneText(std::size_t done, std::size_t count, std::string_view how, std::string_view label) {
    return std::to_string(done) + " of " + std::to_string(count) + (count == 1 ? " item " : " items ") +
           std::string(how) + " " + std::string(label);
}

std::string itemMayHaveArrivedText(std::size_t ordinal, std::size_t count, std::string_view label) {
    return "item " + std::to_string(ordinal) + "/" + std::to_string(count) + " may have reached " + std::string(label);
}

std::string recipeMayHaveStartedText(std::string_view label) {
    return "the recipe may have started on " + std::string(label);
}

std::string targetsMayHaveBeenDispatchedText(const std::vector<std::string>& labels) {
    return joinSendParts(labels, ", ") + " may have been dispatched";
}

std::optional<std::string> cancelledAfterText(const SendLedger& ledger) {
    if (ledger.done.empty() && ledger.partial.empty() && ledger.unanswered.empty()) return std::nullopt;
    std::vector<std::string> parts;
    if (!ledger.done.empty()) {
        // Raising addressed to the done count prevents "2 of 1". With addressed 0 and one done,
        // the text reads "1 of 1 server".
        const std::size_t addressed = std::max(ledger.addressed, ledger.done.size());
        const std::string noun = ledger.linkedTargets ? "target" : "server";
        parts.push_back(std::to_string(ledger.done.size()) + " of " + std::to_string(addressed) + " " + noun +
                        (addressed == 1 ? "" : "s") + (ledger.linkedTargets ? " dispatched: " : " deployed: ") +
                        deliveriesText(ledger.done));
    }
    parts.insert(parts.end(), ledger.partial.begin(), ledger.partial.end());
    // With no done or partial parts but some unanswered ones, the result reads "Cancelled:
    // <unanswered>.".
    std::string text = parts.empty() ? std::string("Cancelled") : "Cancelled after " + joinSendParts(parts, "; ");
    if (!ledger.unanswered.empty()) text += (parts.empty() ? ": " : "; ") + joinSendParts(ledger.unanswered, "; ");
    return text + ".";
}

MultiSendSummary multiSendSummary(std::size_t successes, const std::vector<std::string>& failureLines,
                                  const std::vector<Delivery>& done) {
    // Any failure decides the outcome: 2 successes and 1 failure give "2 succeeded · 1 failed"
    // plus at most two lines, and completes is false.
    if (!failureLines.empty()) {
        std::string message = std::to_string(successes) + " succeeded" + std::string(kDot) +
                              std::to_string(failureLines.size()) + " failed\n" + joinFirst(failureLines, 2);
        if (!done.empty()) message += "\nDone: " + deliveriesText(done);
        return {false, std::move(message)};
    }
    if (successes > 0) {
        std::string message = "Deployed to " + std::to_string(successes) + " server" + (successes == 1 ? "" : "s");
        if (!done.empty()) message += ": " + deliveriesText(done);
        return {true, std::move(message)};
    }
    // Reached only when there are neither failures nor successes.
    return {false, std::string(kNoServerDeployedText)};
}

std::string skippedUnansweredText(const std::vector<std::string>& labels) {
    return "Left unanswered when the share ended, so answered Skip: " + joinSendParts(labels, ", ");
}

std::string approvalTitle(std::size_t ordinal, std::size_t total) {
    return "Deploy " + std::to_string(ordinal) + " of " + std::to_string(total) + "?";
}

std::string approvalMessage(std::string_view serverLabel, const Draft& draft, std::string_view typeKey) {
    std::string detail;
    if (draft.action == ShareAction::emit) {
        detail = "Emit" + std::string(kArrow) + (draft.kind.empty() ? defaultKind(typeKey) : draft.kind);
    } else {
        detail = std::string(recipeTitle(draft.postUploadAction)) + std::string(kArrow) +
                 (draft.destFolder.empty() ? std::string("server root") : draft.destFolder);
    }
    std::string message = std::string(serverLabel) + "\n" + detail;
    // A command left in a draft whose recipe runs none is not what Deploy does.
    const bool runs = draft.action == ShareAction::upload && runsCommand(draft.postUploadAction);
    if (runs && !draft.deployCommand.empty()) message += "\n" + draft.deployCommand;
    return message;
}

std::optional<std::string> sendOutcomeNotice(const SendReport& report, bool wasBusy, std::string_view lastOutcome) {
    // Busy, cancelled or empty reports never make a notice.
    if (report.busy || report.cancelled || report.status.empty()) return std::nullopt;
    // A status equal to the last one repeats only right after a busy send, so repeated identical
    // reports while idle give one notice.
    if (!wasBusy && report.status == lastOutcome) return std::nullopt;
    return std::string(report.status);
}

}  // namespace tarvo::share
