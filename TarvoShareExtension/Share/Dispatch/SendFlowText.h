#pragma once
// The texts and small decisions of the send flows (emit, upload, several servers): status
// lines, failure summaries, the emit's meta and route documents, the completion messages, the
// per-server run states and approval alerts. Pure functions; ShareDispatch words its status and
// run states with them, and the coordinator shows the results.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/Share/Dispatch/PostUploadRecipeLaunch.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentText.h"
#include "TarvoShareExtension/Share/Model/Draft.h"

namespace tarvo::share {

// ---- Item progress ("Sending 2/3…", "Preparing 2/3…", "Starting recipe 2/3…").
std::string sendingStatus(std::size_t ordinal, std::size_t count);
std::string preparingItemStatus(std::size_t ordinal, std::size_t count);
std::string startingRecipeStatus(std::size_t ordinal, std::size_t count);

// One failed item of an upload: "2/3: <text>".
std::string uploadErrorLine(std::size_t ordinal, std::size_t count, std::string_view text);
// "Done with N error(s):\n" and the first three lines joined by line breaks.
std::string itemFailureSummary(const std::vector<std::string>& lines);

// ---- Emit.
inline constexpr std::string_view kInvalidReceptionistURLText = "Invalid receptionist URL.";
inline constexpr std::string_view kMissingReceptionistTokenText = "Missing receptionist token.";
inline constexpr std::string_view kSentText = "Sent";
// What the meta document is when it cannot be written.
inline constexpr std::string_view kFallbackShareMetaJSON = R"({"schema":1,"note":"share_extension","via":"ios_share"})";

// The kind an emit carries: the draft's kind trimmed, else the payload's default kind.
std::string emitKind(std::string_view draftKind, std::string_view typeKey);
// {"schema":1,"note","via","type_key","bias_key","requested_kind"} and "source_bundle_id" only
// for a non-blank bundle id (trimmed), as compact JSON.
std::string makeShareMetaJSON(std::string_view typeKey, std::string_view biasKey,
                              const std::optional<std::string>& sourceBundleID, std::string_view requestedKind);
// The route of the draft's reply-to and only-agents texts as JSON; nothing when both are blank.
std::optional<std::string> emitRouteJSON(std::string_view replyTo, std::string_view onlyAgents);
// The device an emit names: "ipad" for a pad, else "iphone".
std::string_view emitDeviceID(bool padIdiom);

// ---- Upload.
inline constexpr std::string_view kInvalidServerURLOrTokenText = "Invalid server URL or token.";
inline constexpr std::string_view kUploadedText = "Uploaded";

// The item that gets the recipe: the only item, or the one the insight scan chose.
bool isPrimaryArtifact(std::size_t index, std::size_t count, const std::optional<std::size_t>& primaryIndex);
// What is known of a started recipe, and no more: "Run accepted · <run id> · <job id>" for a run
// the server took (each id only when it is not blank), "Run finished · exit 0" for a run that was
// over before the server named it.
std::string recipeLaunchText(const PostUploadRecipeLaunch& launch);
// The same, as it qualifies what was done on a server: "accepted" or "finished, exit 0".
std::string recipeLaunchOutcome(const PostUploadRecipeLaunch& launch);
// recipeLaunchText after a started recipe, else "Uploaded".
std::string uploadCompletionMessage(const std::optional<PostUploadRecipeLaunch>& launch, PostUploadAction action);

// What is known of an item whose upload failed after its last byte went: "<name> may have
// arrived on <label> (sent in full, not confirmed)", "; the recipe was not started" when one was
// to start on it, then ": <failure>".
std::string mayHaveArrivedText(std::string_view filename, std::string_view label, bool recipeWasDue,
                               std::string_view failure);
// How a recipe's start failed once its file had arrived: the server refused it (or could not be
// asked), no answer that could be read came, or the run was over, failed, before the server
// named it.
enum class RecipeStartFailure { refused, unconfirmed, runFailed };
// "<name> arrived on <label> (verified); " followed by "the recipe could not be started", "the
// recipe's start was not confirmed" or "the recipe failed", then ": <failure>".
std::string arrivedButRecipeFailedText(std::string_view filename, std::string_view label, RecipeStartFailure how,
                                       std::string_view failure);

// ---- Several servers.
inline constexpr std::string_view kRunStateWaiting = "Waiting";
inline constexpr std::string_view kRunStateSkipped = "Skipped";
inline constexpr std::string_view kRunStateRunning = "Running";
inline constexpr std::string_view kRunStateSucceeded = "Succeeded";
inline constexpr std::string_view kSelectAtLeastOneServerText = "Select at least one server.";
inline constexpr std::string_view kNoServerDeployedText = "No server was deployed.";
// The approval alert's buttons are the linked deployment's: kSkipTitle and kDeployTitle
// (LinkedDeploymentText.h).

// "Failed · <error>".
std::string failedRunState(std::string_view error);
// "<label> · 2/3".
std::string multiServerStatus(std::string_view label, std::size_t ordinal, std::size_t total);
// " · Beta, Gamma failed": what the end of a multi-server send's progress adds.
std::string failedServersSuffix(const std::vector<std::string>& labels);

// What one server (or linked target) of a send has had done that stays done however the send
// goes on: its payload went (every item emitted or uploaded), or its recipe was started there.
// actionTitle says what in the words of the dock ("Send", "Upload", "Upload + Unzip",
// "Upload + Run"); a linked target has none. outcome says what is known of the recipe it
// started (recipeLaunchOutcome); "" when none was started.
struct Delivery {
    std::string label;
    std::string actionTitle;
    std::string outcome;
    bool operator==(const Delivery&) const = default;
};
// "Upload + Run (accepted) → Alpha · Upload → Beta, Gamma": the labels grouped by what was done
// and what is known of it, each group once in the order it first happened; past four labels a
// group lists four and "+<rest> more".
std::string deliveriesText(const std::vector<Delivery>& deliveries);

// What the current send has done so far, for its end: what it addresses (servers, or the
// targets of a linked deployment), what was done where, and of the work a cancel interrupted,
// what it had done (partial: "1 of 3 items sent to Box") and what it may have done without an
// answer (unanswered: "the recipe may have started on Box").
struct SendLedger {
    bool linkedTargets = false;
    std::size_t addressed = 0;
    std::vector<Delivery> done;
    std::vector<std::string> partial;
    std::vector<std::string> unanswered;
    bool operator==(const SendLedger&) const = default;
};
// "<done> of <count> item(s) <how> <label>", how being "sent to" or "uploaded to".
std::string itemsDoneText(std::size_t done, std::size_t count, std::string_view how, std::string_view label);
// "item 2/3 may have reached <label>": an item whose sending the cancel interrupted.
std::string itemMayHaveArrivedText(std::size_t ordinal, std::size_t count, std::string_view label);
// "the recipe may have started on <label>": a recipe start the cancel interrupted.
std::string recipeMayHaveStartedText(std::string_view label);
// "<label>, <label> may have been dispatched": an approval the cancel interrupted.
std::string targetsMayHaveBeenDispatchedText(const std::vector<std::string>& labels);
// The end of a cancelled send that had done something, which the cancel does not take back:
// "Cancelled after 1 of 2 targets dispatched: Web 1.", "Cancelled after 1 of 3 servers
// deployed: Upload + Run (accepted) → Alpha." or "Cancelled after 1 of 1 item uploaded to Box;
// the recipe may have started on Box."; nothing when nothing was done.
std::optional<std::string> cancelledAfterText(const SendLedger& ledger);

// What a report of the send leaves as the screen's notice: the status of a send that ended and
// was not cancelled, once it is the send's last word, that is the first report after the send
// was busy, or a word other than the one it left last (a multi-server send may say a word between
// two servers, and its summary after them); nothing else, and nothing for an empty status.
struct SendReport {
    bool busy = false;
    bool cancelled = false;
    std::string_view status;
};
std::optional<std::string> sendOutcomeNotice(const SendReport& report, bool wasBusy, std::string_view lastOutcome);

// How a run over several servers ends: a completion with its message, or a failure text.
struct MultiSendSummary {
    bool completes = false;
    std::string message;
    bool operator==(const MultiSendSummary&) const = default;
};
// Failures: "<n> succeeded · <m> failed\n" and the first two lines, then, when something was
// done, "\nDone: " and what where; else "Deployed to N server(s): " and what was done where for
// at least one success; else "No server was deployed.".
MultiSendSummary multiSendSummary(std::size_t successes, const std::vector<std::string>& failureLines,
                                  const std::vector<Delivery>& done = {});

// "Left unanswered when the share ended, so answered Skip: <label>, <label>": the Deploy/Skip
// questions the end of the share answered.
std::string skippedUnansweredText(const std::vector<std::string>& labels);

// The approval alert before one server: "Deploy 1 of 3?", and the server's label, the detail
// line ("Emit → <kind>" or "<recipe> → <folder or server root>") and, when the recipe runs one,
// the command, a line each.
std::string approvalTitle(std::size_t ordinal, std::size_t total);
std::string approvalMessage(std::string_view serverLabel, const Draft& draft, std::string_view typeKey);

}  // namespace tarvo::share
