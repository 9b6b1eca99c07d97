// The send flows' texts and decisions, the observation body, and the run's notification and
// readiness rules, as tables.
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Dispatch/ArtifactObservation.h"
#include "TarvoShareExtension/Share/Dispatch/RunNotificationOptions.h"
#include "TarvoShareExtension/Share/Dispatch/SendFlowText.h"
#include "tests/share/ShareTestSupport.h"

namespace tarvo::share {
namespace {

using platform::Json;
using share_test::candidate;
using E = ShareRunNotificationEvent;
using Kind = ShareReadinessRule::Kind;

// itemFailureSummary counts every error in its heading but lists at most three of them: five
// errors give "Done with 5 error(s):" and then only a, b and c. The status texts carry an n/total
// ordinal and end in the single ellipsis character U+2026, not three dots.
TEST(SendFlowText, FailureSummaryCountsAllAndListsThree) {
    EXPECT_EQ(itemFailureSummary({"2/3: refused"}), "Done with 1 error(s):\n2/3: refused");
    EXPECT_EQ(itemFailureSummary({"a", "b", "c", "d", "e"}), "Done with 5 error(s):\na\nb\nc");
    EXPECT_EQ(uploadErrorLine(2, 3, "Upload failed."), "2/3: Upload failed.");
    EXPECT_EQ(sendingStatus(2, 3), "Sending 2/3\u2026");
    EXPECT_EQ(preparingItemStatus(1, 1), "Preparing 1/1\u2026");
    EXPECT_EQ(startingRecipeStatus(2, 2), "Starting recipe 2/2\u2026");
}

// uploadCompletionMessage speaks of the run only for recipes that run. With a launch and run or
// unzipThenRun it is "Run accepted" followed by the run id and then the job id, joined by " · ".
// Without a launch, or for unzip and none, it is "Uploaded", even when a launch is given.
TEST(SendFlowText, UploadCompletionAndPrimaryArtifact) {
    PostUploadRecipeLaunch job{std::string("job-7"), "run-7"};
    PostUploadRecipeLaunch detached{std::nullopt, "run-x"};
    EXPECT_EQ(uploadCompletionMessage(job, PostUploadAction::unzipThenRun), "Run accepted \u00b7 run-7 \u00b7 job-7");
    EXPECT_EQ(uploadCompletionMessage(detached, PostUploadAction::run), "Run accepted \u00b7 run-x");
    EXPECT_EQ(uploadCompletionMessage(std::nullopt, PostUploadAction::unzip), "Uploaded");
    EXPECT_EQ(uploadCompletionMessage(job, PostUploadAction::none), "Uploaded");
    // What is known of the run, and no more: blank identities are no parts; a run over before
    // the server named it has its code and no identity.
    EXPECT_EQ(uploadCompletionMessage(PostUploadRecipeLaunch{std::string(""), " "}, PostUploadAction::run),
              "Run accepted");
    // A blank run id drops only that part, so the job id stands alone after "Run accepted".
    EXPECT_EQ(uploadCompletionMessage(PostUploadRecipeLaunch{std::string("job-1"), ""}, PostUploadAction::run),
              "Run accepted \u00b7 job-1");
    // The third value is the exit code the run already reported. It turns "accepted" into
    // "finished" in both the completion message and the ledger outcome.
    const PostUploadRecipeLaunch ran{std::nullopt, "", 0};
    EXPECT_EQ(uploadCompletionMessage(ran, PostUploadAction::run), "Run finished \u00b7 exit 0");
    EXPECT_EQ(recipeLaunchOutcome(ran), "finished, exit 0");
    EXPECT_EQ(recipeLaunchOutcome(job), "accepted");

    // isPrimaryArtifact(index, count, scanned): without a scanned index, only the sole item of a
    // one-item share is primary. With an index, only that item is primary, whatever the count.
    EXPECT_TRUE(isPrimaryArtifact(0, 1, std::nullopt));
    EXPECT_FALSE(isPrimaryArtifact(0, 2, std::nullopt)) << "several items and no scan: no recipe";
    EXPECT_TRUE(isPrimaryArtifact(1, 2, 1));
    EXPECT_FALSE(isPrimaryArtifact(0, 2, 1));
}

TEST(SendFlowText, EmitDocuments) {
    // A requested kind wins once it is trimmed and not blank. Otherwise the type key picks the
    // kind without regard to case ("IMAGE" gives photo, zip gives archive), and an unknown type
    // falls back to clipboard.
    EXPECT_EQ(emitKind("  ", "IMAGE"), "photo");
    EXPECT_EQ(emitKind(" note ", "image"), "note");
    EXPECT_EQ(emitKind("", "zip"), "archive");
    EXPECT_EQ(emitKind("", "whatever"), "clipboard");

    // The meta document always carries schema 1, note and via. The source bundle id is trimmed
    // before it is written.
    const Json meta =
        platform::parseJson(makeShareMetaJSON("text", "text|app", std::string(" com.apple.notes "), "clipboard"));
    EXPECT_EQ(meta, Json::parse(R"({"schema":1,"note":"share_extension","via":"ios_share","type_key":"text",
        "bias_key":"text|app","requested_kind":"clipboard","source_bundle_id":"com.apple.notes"})"));
    // Both an absent source bundle id and one that is only whitespace leave the key out of the
    // document altogether; an empty string is never written.
    for (const std::optional<std::string>& blank : {std::optional<std::string>(), std::optional<std::string>(" \n")}) {
        EXPECT_FALSE(platform::parseJson(makeShareMetaJSON("text", "b", blank, "k")).contains("source_bundle_id"));
    }
    // tryParseJson is true for this output, so a bias key holding a byte that is not UTF-8 still
    // yields parseable JSON.
    EXPECT_TRUE(platform::tryParseJson(makeShareMetaJSON("text", std::string("\xff"), std::nullopt, "k")))
        << "bytes that are not UTF-8 still give a JSON document";

    // With both arguments blank there is no route document at all. Otherwise the first argument is
    // split at commas and trimmed into reply_to: "ops, dev" gives ["ops","dev"].
    EXPECT_FALSE(emitRouteJSON("", " "));
    EXPECT_EQ(platform::parseJson(*emitRouteJSON("ops, dev", "")),
              Json::parse(R"({"schema":1,"reply_to":["ops","dev"]})"));
    EXPECT_EQ(emitDeviceID(false), "iphone");
    EXPECT_EQ(emitDeviceID(true), "ipad");
}

// A cancel takes back nothing already done; its end names it, and says nothing more when
// nothing was done.
TEST(SendFlowText, TheEndOfACancelledSend) {
    // The ledger's flag picks the noun ("targets dispatched" when true, "servers deployed" when
    // false), its number is the count addressed, and an empty done list gives no text. "1 of 1
    // server" is singular. An outcome goes in parentheses after the action, and a delivery with an
    // empty action shows only its label.
    EXPECT_EQ(cancelledAfterText(SendLedger{false, 2, {}}), std::nullopt);
    EXPECT_EQ(cancelledAfterText(SendLedger{true, 2, {{"Target t1 (Alpha)", ""}}}),
              "Cancelled after 1 of 2 targets dispatched: Target t1 (Alpha).");
    EXPECT_EQ(cancelledAfterText(SendLedger{false, 3, {{"Alpha", "Upload + Run"}, {"Beta", "Upload"}}}),
              "Cancelled after 2 of 3 servers deployed: Upload + Run \u2192 Alpha \u00b7 Upload \u2192 Beta.");
    EXPECT_EQ(cancelledAfterText(SendLedger{false, 1, {{"Alpha", "Upload + Run", "accepted"}}}),
              "Cancelled after 1 of 1 server deployed: Upload + Run (accepted) \u2192 Alpha.");
    // Work the cancel interrupted: what it had done, and what may have happened without an answer.
    EXPECT_EQ(cancelledAfterText(SendLedger{false, 1, {}, {itemsDoneText(2, 3, "sent to", "Box")}, {}}),
              "Cancelled after 2 of 3 items sent to Box.");
    // The parts are joined with "; " in a fixed order: done servers, then interrupted work, then
    // what may have happened. When nothing was done, the interrupted text alone follows "Cancelled
    // after", as with "2 of 3 items sent to Box".
    EXPECT_EQ(cancelledAfterText(SendLedger{false,
                                            2,
                                            {{"Alpha", "Send"}},
                                            {itemsDoneText(1, 1, "uploaded to", "Beta")},
                                            {recipeMayHaveStartedText("Beta")}}),
              "Cancelled after 1 of 2 servers deployed: Send \u2192 Alpha; 1 of 1 item uploaded to Beta; the recipe "
              "may have started on Beta.");
    // With only may-have entries, the text drops "after" and lists the labels joined by ", ".
    EXPECT_EQ(cancelledAfterText(SendLedger{true, 2, {}, {}, {targetsMayHaveBeenDispatchedText({"Web 1", "Web 2"})}}),
              "Cancelled: Web 1, Web 2 may have been dispatched.");
    EXPECT_EQ(itemMayHaveArrivedText(2, 3, "Box"), "item 2/3 may have reached Box");
}

// A send's report leaves its status as the screen's notice once it is the send's last word: the
// first report after the send ran, or a new word of one that ended (a multi-server send's word
// between two servers, then its summary); never while it runs, for a cancelled one, or again.
TEST(SendFlowText, TheOutcomeASendLeavesAsTheNotice) {
    // The table's rule is that a notice appears only when the report is not busy, not cancelled
    // and not empty, and either the send was busy before or the status differs from the last
    // notice. So the same word repeated after the end gives nothing, while a new word does.
    const struct {
        const char* name;
        SendReport report;
        bool wasBusy;
        const char* last;
        std::optional<std::string> notice;
    } cases[] = {
        {"running", {.busy = true, .status = "Sending 1/1\u2026"}, true, "", std::nullopt},
        {"ended", {.status = "Sent"}, true, "", "Sent"},
        {"ended as the last one did", {.status = "Sent"}, true, "Sent", "Sent"},
        {"said again after it ended", {.status = "Sent"}, false, "Sent", std::nullopt},
        {"a new word after it ended", {.status = "Deployed to 2 servers"}, false, "Waiting", "Deployed to 2 servers"},
        {"cancelled", {.cancelled = true, .status = "Cancelled."}, true, "", std::nullopt},
        {"nothing said", {.status = ""}, true, "", std::nullopt},
    };
    // The case name is printed on failure, since the table has no SCOPED_TRACE.
    for (const auto& c : cases) {
        EXPECT_EQ(sendOutcomeNotice(c.report, c.wasBusy, c.last), c.notice) << c.name;
    }
}

TEST(SendFlowText, MultiServerTexts) {
    // The first field says the whole send succeeded: true only with no failures and at least one
    // success. The count picks "server" or "servers". Zero successes and no failures is a failure
    // with its own sentence.
    EXPECT_EQ(multiSendSummary(3, {}), (MultiSendSummary{true, "Deployed to 3 servers"}));
    EXPECT_EQ(multiSendSummary(1, {}), (MultiSendSummary{true, "Deployed to 1 server"}));
    EXPECT_EQ(multiSendSummary(0, {}), (MultiSendSummary{false, "No server was deployed."}));
    EXPECT_EQ(multiSendSummary(1, {"A: x", "B: y"}),
              (MultiSendSummary{false, "1 succeeded \u00b7 2 failed\nA: x\nB: y"}));
    // The heading counts all three failures but lists only the first two; the four-item case above
    // shows two lines for two failures, so the cut is at two.
    EXPECT_EQ(multiSendSummary(0, {"A: x", "B: y", "C: z"}).message, "0 succeeded \u00b7 3 failed\nA: x\nB: y");
    // What was done where: by action in the order it happened, the labels cut after four.
    const std::vector<Delivery> done = {{"A", "Upload + Run"}, {"B", "Upload"}, {"C", "Upload + Run"}};
    // Deliveries are grouped by action in the order each action first appears, with servers in a
    // group joined by ", " and groups by " · ". A and C share "Upload + Run" even though B comes
    // between them.
    EXPECT_EQ(multiSendSummary(3, {}, done).message,
              "Deployed to 3 servers: Upload + Run \u2192 A, C \u00b7 Upload \u2192 B");
    // When there are failures, the done part moves to its own "Done:" line after the failure
    // lines.
    EXPECT_EQ(multiSendSummary(1, {"B: x"}, {{"A", "Send"}}).message,
              "1 succeeded \u00b7 1 failed\nB: x\nDone: Send \u2192 A");
    // Every server whose flow succeeded counts as succeeded; what is done where says what is
    // known of each run, an accepted one apart from one known to have run.
    const std::vector<Delivery> runs = {{"A", "Upload + Run", "accepted"},
                                        {"B", "Upload + Run", "finished, exit 0"},
                                        {"C", "Upload + Run", "accepted"}};
    // Action and outcome together form the group: "accepted" and "finished, exit 0" runs of the
    // same action stay in separate groups.
    EXPECT_EQ(
        multiSendSummary(3, {}, runs).message,
        "Deployed to 3 servers: Upload + Run (accepted) \u2192 A, C \u00b7 Upload + Run (finished, exit 0) \u2192 B");
    EXPECT_EQ(multiSendSummary(3, {"D: x", "E: y", "F: z"}, runs).message,
              "3 succeeded \u00b7 3 failed\nD: x\nE: y\nDone: Upload + Run (accepted) \u2192 A, C \u00b7 "
              "Upload + Run (finished, exit 0) \u2192 B");
    EXPECT_EQ(failedServersSuffix({"B", "D"}), " \u00b7 B, D failed");
    // Six labels under one action show the first four, then "+2 more".
    EXPECT_EQ(
        deliveriesText(
            {{"A", "Upload"}, {"B", "Upload"}, {"C", "Upload"}, {"D", "Upload"}, {"E", "Upload"}, {"F", "Upload"}}),
        "Upload \u2192 A, B, C, D, +2 more");
    EXPECT_EQ(failedRunState("boom"), "Failed \u00b7 boom");
    EXPECT_EQ(multiServerStatus("Box", 1, 3), "Box \u00b7 1/3");

    EXPECT_EQ(approvalTitle(1, 3), "Deploy 1 of 3?");
}

// The Deploy/Skip question says what Deploy will do: a command left in a draft whose recipe runs
// none (an emit, None, Unzip) is not shown, since it will not run.
TEST(SendFlowText, TheApprovalShowsTheCommandOnlyWhenItRuns) {
    // One row per recipe: the expected message has the server name, then "Action → where", then
    // the command only where it will run.
    struct Case {
        ShareAction action;
        PostUploadAction recipe;
        std::string folder;
        std::string command;
        std::string message;
    };
    const Case cases[] = {
        {ShareAction::emit, PostUploadAction::none, "", "", "Box\nEmit \u2192 photo"},
        {ShareAction::emit, PostUploadAction::unzipThenRun, "", "bash ./deploy.sh", "Box\nEmit \u2192 photo"},
        {ShareAction::upload, PostUploadAction::unzipThenRun, "", "", "Box\nUnzip + Run \u2192 server root"},
        {ShareAction::upload, PostUploadAction::unzipThenRun, "apps/demo", "bash ./deploy.sh",
         "Box\nUnzip + Run \u2192 apps/demo\nbash ./deploy.sh"},
        {ShareAction::upload, PostUploadAction::run, "apps", "./go.sh", "Box\nRun \u2192 apps\n./go.sh"},
        {ShareAction::upload, PostUploadAction::none, "apps", "bash ./deploy.sh", "Box\nNone \u2192 apps"},
        {ShareAction::upload, PostUploadAction::unzip, "apps", "bash ./deploy.sh", "Box\nUnzip \u2192 apps"},
    };
    // Emit rows show the kind that emitKind derives from the empty draft kind and the "image"
    // type, so photo. Upload rows show the recipe's label and the folder, or "server root" when
    // the folder is empty. Only run and unzipThenRun add the command line, and only when the
    // command is not empty.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        Draft d;
        d.action = k.action;
        d.kind = "";
        d.postUploadAction = k.recipe;
        d.destFolder = k.folder;
        d.deployCommand = k.command;
        EXPECT_EQ(approvalMessage("Box", d, "image"), k.message);
    }
}

// Without a project signature there is nothing to report, whatever the draft says.
TEST(ArtifactObservation, BodyKeysAndSelection) {
    ServerProfile server;
    server.id = "srv";
    Draft d;
    d.action = ShareAction::upload;
    d.postUploadAction = PostUploadAction::unzipThenRun;
    d.deployCommand = " bash ./deploy.sh ";
    ArtifactInsight insight;
    EXPECT_FALSE(artifactObservationPayload(server, d, "uploads", "a.zip", "a.zip", insight, {}))
        << "no signature: nothing to report";

    insight.projectSignature =
        ArtifactProjectSignature{"e", "p", "c", {"deploy.sh"}, {"package.json"}, {{"deploy.sh", "f1"}}};
    insight.baseShellCandidates = {candidate("app/deploy.sh", "deploy.sh", "f1"), candidate("app/x.sh", "x.sh")};
    // With a signature, the body has exactly 14 keys. The remote path and the deploy command go
    // out untrimmed. The draft's unset working directory shows as uploadFolder. With no selection,
    // selected_candidate is an empty object and selected_candidates an empty array, and a
    // candidate made without a fingerprint reports "".
    const Json none = *artifactObservationPayload(server, d, "uploads", " /srv/app.zip", "app.zip", insight, {});
    EXPECT_EQ(none.size(), 14u);
    EXPECT_EQ(none["remote_path"], " /srv/app.zip") << "sent as given";
    EXPECT_EQ(none["deploy_command"], " bash ./deploy.sh ");
    EXPECT_EQ(none["post_upload_action"], "unzipThenRun");
    EXPECT_EQ(none["working_directory"], "uploadFolder");
    EXPECT_EQ(none["selected_candidate"], Json::object());
    EXPECT_EQ(none["selected_candidates"], Json::array());
    EXPECT_EQ(none["candidates"][1]["fingerprint"], "");
    EXPECT_EQ(none["project_signature"]["script_fingerprints"]["deploy.sh"], "f1");

    // A single selected candidate fills both selected_candidate and a one-element
    // selected_candidates.
    const Json one = *artifactObservationPayload(server, d, "apps", "apps/app.zip", "app.zip", insight,
                                                 {insight.baseShellCandidates[0]});
    EXPECT_EQ(one["selected_candidate"]["relative_path"], "deploy.sh");
    EXPECT_EQ(one["selected_candidates"].size(), 1u);

    // An observation is sent only for a remote path that is not blank once trimmed; the path
    // itself keeps its spaces.
    EXPECT_FALSE(shouldReportObservation(std::nullopt));
    EXPECT_FALSE(shouldReportObservation(std::string(" \n")));
    EXPECT_TRUE(shouldReportObservation(std::string(" /srv/app.zip")));
}

// With push off or no server, the default set is empty. Persistent runs add ready,
// stoppedUnexpectedly and lost, and finite runs add succeeded. Failures-only drops accepted, ready
// and succeeded and keeps waitingForInput and failed; note that degraded appears there for
// persistent runs but not in the full persistent set.
TEST(RunNotificationOptions, DefaultEventsByLifetimeAndServer) {
    ServerProfile on;
    on.runCompletionPushEnabled = true;
    ServerProfile failuresOnly = on;
    failuresOnly.runCompletionPushFailuresOnly = true;
    ServerProfile off;
    using Set = std::set<E>;
    EXPECT_EQ(defaultNotificationEvents(ShareExpectedLifetime::persistent, on).events,
              (Set{E::accepted, E::ready, E::waitingForInput, E::failed, E::stoppedUnexpectedly, E::lost}));
    EXPECT_EQ(defaultNotificationEvents(ShareExpectedLifetime::persistent, failuresOnly).events,
              (Set{E::waitingForInput, E::degraded, E::failed, E::stoppedUnexpectedly, E::lost}));
    EXPECT_EQ(defaultNotificationEvents(ShareExpectedLifetime::finite, on).events,
              (Set{E::accepted, E::waitingForInput, E::succeeded, E::degraded, E::failed}));
    EXPECT_EQ(defaultNotificationEvents(ShareExpectedLifetime::finite, failuresOnly).events,
              (Set{E::waitingForInput, E::degraded, E::failed}));
    EXPECT_TRUE(defaultNotificationEvents(ShareExpectedLifetime::finite, off).events.empty());
    EXPECT_TRUE(defaultNotificationEvents(ShareExpectedLifetime::persistent, std::nullopt).events.empty());
}

// A rule's fields here are kind, seconds, pattern, URL and expected status, in that order.
TEST(RunNotificationOptions, ReadinessRules) {
    // What a change of lifetime does to the rule is the drafts' (DraftEditsTests).
    const ShareReadinessRule log{Kind::logContains, 0, "listening", "", 200};
    const ShareReadinessRule survived{Kind::survived, 3, "", "", 200};
    EXPECT_EQ(readinessButtonTitle(survived), "Ready when: " + survived.title());

    const ShareReadinessRule http{Kind::httpResponds, 0, "", "https://x/health", 204};
    // The menu is built from the current rule: "No readiness check", two survived durations (3 s,
    // then 10 s), the log entry carrying the pattern already typed, and the HTTP entry carrying
    // the URL and status already set. That makes five entries, in this order.
    const auto entries = readinessMenuEntries(ShareReadinessRule{Kind::survived, 10, "typed", "https://x/health", 204});
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].title, "No readiness check");
    EXPECT_EQ(entries[3].rule.pattern, "typed") << "the log entry keeps the pattern typed earlier";
    EXPECT_EQ(entries[4].rule, http) << "the HTTP entry keeps the URL and expected status";
    const ShareReadinessRule ten{Kind::survived, 10, "", "", 200};
    // Whether an entry is ticked compares its seconds too, not only its kind.
    EXPECT_FALSE(readinessEntryIsOn(entries[1].rule, ten)) << "3 seconds is not 10";
    EXPECT_TRUE(readinessEntryIsOn(entries[2].rule, ten));
    EXPECT_TRUE(readinessEntryIsOn(entries[4].rule, http));

    // readinessRuleWithValue refuses kinds that take no value, and trims the value into the
    // pattern or the URL according to the kind.
    EXPECT_FALSE(readinessRuleWithValue(ten, "x")) << "a survived rule takes no value";
    EXPECT_EQ(readinessRuleWithValue(log, "  ready  ")->pattern, "ready");
    EXPECT_EQ(readinessRuleWithValue(http, " https://y ")->url, "https://y");
    // Typing changes the rule only when the value does.
    EXPECT_FALSE(readinessRuleEdited(ten, "x"));
    EXPECT_FALSE(readinessRuleEdited(log, " listening ")) << "the same pattern, trimmed";
    EXPECT_EQ(readinessRuleEdited(log, "ready")->pattern, "ready");
    EXPECT_EQ(readinessRuleEdited(http, "https://x/health "), std::nullopt);
    EXPECT_TRUE(readinessRuleNeedsValue(Kind::logContains));
    EXPECT_FALSE(readinessRuleNeedsValue(Kind::survived));
    EXPECT_EQ(readinessValuePlaceholder(Kind::none), "Text written to the run log");
    EXPECT_NE(readinessValuePlaceholder(Kind::httpResponds).find("/health"), std::string::npos);
}

TEST(RunNotificationOptions, DeliveryTexts) {
    // The id is trimmed first. Up to 14 characters stay whole; a longer one keeps its first 8 and
    // last 4 around an ellipsis, so 15 letters give "abcdefgh…lmno".
    EXPECT_EQ(compactNotificationDeviceID("abcdefghijklmn"), "abcdefghijklmn") << "14 characters stay whole";
    EXPECT_EQ(compactNotificationDeviceID(" abcdefghijklmno "), "abcdefgh\u2026lmno");

    // The policy is checked before the delivery: an empty policy says no alerts, even when
    // delivery is complete. Then a missing delivery asks for a server. A full delivery shows "Per
    // Job", the relay's host (or the whole string when it is not a URL), and the compacted device
    // id: the 17-character "device-0123456789" becomes "device-0…6789".
    ShareRunNotificationPolicy none;
    ShareRunNotificationPolicy some{{E::failed}};
    ShareRunNotificationDelivery full;
    full.relayURL = "https://relay.example:8443/push";
    full.deviceID = "device-0123456789";
    full.authToken = "t";
    EXPECT_EQ(notificationDeliveryStatusText(none, full), "No lifecycle alerts");
    EXPECT_EQ(notificationDeliveryStatusText(some, std::nullopt), "Choose a server to deliver alerts");
    EXPECT_EQ(notificationDeliveryStatusText(some, full), "Per Job \u00b7 relay.example \u2192 device-0\u20266789");
    ShareRunNotificationDelivery unparsable = full;
    unparsable.relayURL = "not a url";
    EXPECT_EQ(notificationDeliveryStatusText(some, unparsable), "Per Job \u00b7 not a url \u2192 device-0\u20266789");
    ShareRunNotificationDelivery missing = full;
    missing.deviceID.clear();
    missing.authToken.clear();
    // Each missing field is named, joined by ", ", in place of the delivery summary.
    EXPECT_EQ(notificationDeliveryStatusText(some, missing),
              "Cannot deliver \u00b7 missing device ID, relay auth token");
    EXPECT_EQ(notificationDisclosureTitle(some), "Notify me \u00b7 " + some.summary());
}

}  // namespace
}  // namespace tarvo::share
