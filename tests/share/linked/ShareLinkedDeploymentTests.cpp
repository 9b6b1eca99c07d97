// The linked, exact-version deployment in the share controller: tickets set aside at start-up
// and applied by their loading tasks, the falling back to a regular deploy, the approval
// against the loopback server (all at once and one by one), and the target cards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TarvoShareExtension/Share/Linked/NVKSidecarDecoder.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/UIAlertController.h"
#include "tests/share/ShareTestEnvironment.h"
#include "tests/share/linked/NVKTicketFixtures.h"
#include "tests/support/Files.h"

namespace share_test {
namespace {

namespace roles = tarvo::share::roles;
using namespace platform;
using ::testing::ElementsAre;

// Each test gets a share environment with the loopback server, a clock at kNowSeconds so the
// fixture tickets are unexpired, one server a, and a folder of its own for shared files.
class LinkedDeploymentTest : public ::testing::Test {
protected:
    LinkedDeploymentTest() : env(ShareTestEnvironment::Options{.loopbackServer = true, .now = kNowSeconds}) {
        env.setServers(Json::array({env.server("a", "Alpha server")}));
    }

    // A file of the test's folder shared as a file item.
    std::shared_ptr<NSItemProvider> fileNamed(const std::string& name, const std::string& contents) {
        const std::string path = (files / name).string();
        writeFile(path, contents);
        // The item is the file itself, so its name is the file's name unless a test replaces the
        // suggested name.
        return NSItemProvider::contentsOf(path);
    }
    std::shared_ptr<NSItemProvider> ticket(const std::string& name, const Json& json) {
        return fileNamed(name, encodeCompact(json));
    }
    // The one payload item; every ticket shared beside it is expected to be set aside, which
    // leaves "1 item".
    std::shared_ptr<NSItemProvider> photo() { return fileNamed("photo.jpg", "\xFF\xD8\xFF\xE0 not much of a photo"); }
    // A deployment ticket whose suggested name does not give it away: it stays among the items
    // until the scan reads it, beside whatever project the scan finds.
    std::shared_ptr<NSItemProvider> hiddenTicket(const Json& json) {
        auto item = fileNamed("inner.nvk-deploy.json", encodeCompact(json));
        // The suggested name no longer ends in a ticket suffix, while the file on disk still does.
        item->setSuggestedName("handoff");
        return item;
    }

    // The capability URL at the loopback server, with a query and a fragment that must not travel.
    std::string capability(const std::string& name = "cap-1") {
        // The loopback path for name, with a query the request must keep and a fragment it must
        // drop.
        return env.server()->nvkApprovalURL(name) + "?k=a+b#fragment";
    }

    // Shares the photo, the deployment ticket under an upper-case name and, when asked, the reply
    // ticket. A null deployment, the default, means the fixture ticket pointing at the loopback
    // cap-1.
    tarvo::ShareViewController& startLinked(bool withReply = true, Json deployment = Json()) {
        if (deployment.is_null()) deployment = nvkDeploymentTicket(capability());
        std::vector<std::shared_ptr<NSItemProvider>> items{photo(), ticket("Batch.NVK-DEPLOY.JSON", deployment)};
        if (withReply) items.push_back(ticket("reply.nvk-return.json", nvkReplyTicket()));
        return *env.start(items);
    }

    // A small project folder with a script, shared as a folder.
    std::filesystem::path projectFolder() {
        // Writes the folder's two files under the test's folder and returns the folder path.
        const auto dir = std::filesystem::path(files.path()) / "project";
        tarvo_test::writeFile(dir / "deploy.sh", "#!/bin/sh\necho deployed\n");
        tarvo_test::writeFile(dir / "index.html", "<h1>shop</h1>\n");
        return dir;
    }
    // The smart-share memory remembers the project's configuration (the mode, the servers, the
    // first one on the screen) as made automatic, preferring the regular deploy to a linked batch.
    void rememberConfiguration(const std::filesystem::path& project, const std::string& mode,
                               const std::vector<std::string>& servers) {
        // The signature comes from the environment's scan of the folder; a failed ASSERT here
        // leaves only this helper, so the memory is then not written.
        const auto signature = env.insightOf(project.string()).projectSignature;
        ASSERT_TRUE(signature);
        tarvo::SmartSharePresetMemoryStore memory(env.appGroupDefaults());
        memory.setAutomaticConfiguration(*signature, mode, servers, servers.front(), "all", true,
                                         env.appGroupDefaults());
    }

    // Every request the loopback server logged at that capability path.
    Json approvals(const std::string& name = "cap-1") { return env.server()->requestsTo("/nvk/approve/" + name); }
    static Json bodyOf(const Json& request) { return parseJson(request.at("body_text").get<std::string>()); }
    // Header names are compared without regard to case; the result is "(none)" when the header is
    // absent, so a failed check shows that plainly.
    static std::string header(const Json& request, const std::string& name) {
        for (const auto& h : request.at("headers")) {
            if (text::equalsIgnoringCase(h.at(0).get<std::string>(), name)) return h.at(1).get<std::string>();
        }
        return "(none)";
    }
    // Null when nothing is presented or when the presented controller is not an alert.
    std::shared_ptr<UIAlertController> shownAlert() {
        auto presented = env.controller().presentedViewController();
        return std::dynamic_pointer_cast<UIAlertController>(presented);
    }
    // Runs the queue until idle, so the approval request and its answer have been handled by the
    // time this returns.
    void send() {
        env.driver().tap(std::string(roles::sendButton));
        env.runUntilIdle();
    }

    ShareTestEnvironment env;
    tarvo_test::TempDir files{"nvk-items"};
};

TEST_F(LinkedDeploymentTest, StartUpSetsTicketsAsideAndLinksTheBatch) {
    auto& c = startLinked();
    // The hero counts the photo only; both tickets are set aside before the payload is counted.
    EXPECT_EQ(control<platform::UILabel>(c, "heroSubtitleLabel")->text, "1 item") << "only the photo is payload";
    EXPECT_EQ(control<platform::UITextField>(c, "kindField")->text, "photo") << "the payload is an image";

    // The deployment ticket is linked although its name is in capitals: the suffix test
    // ignores case.
    ASSERT_TRUE(c.snapshot().linkedDeployment.has_value());
    // At start-up the linked batch is also the one kept available for a later switch back.
    EXPECT_EQ(c.snapshot().availableLinkedDeployment, c.snapshot().linkedDeployment);
    EXPECT_EQ(c.snapshot().linkedDeployment->batchId, "batch-9");
    // t3 cannot be approved, so it starts unselected while both other targets start selected.
    EXPECT_THAT(c.snapshot().selectedLinkedTargetIDs, ElementsAre("t1", "t2")) << "only approvable targets";
    // Linking turns on multi mode for this share only; the remembered mode stays unwritten.
    EXPECT_EQ(c.snapshot().serverMode, tarvo::share::ServerMode::multi);
    EXPECT_EQ(control<platform::UISegmentedControl>(c, "serverModeControl")->selectedSegmentIndex, 1);
    EXPECT_FALSE(env.appGroupDefaults().string("share.serverMode").has_value()) << "the remembered mode is not written";
    EXPECT_EQ(control<platform::UILabel>(c, "linkedDeploymentTitleLabel")->text, "NVK exact-version deployment");
    EXPECT_EQ(control<platform::UILabel>(c, "linkedDeploymentSubtitleLabel")->text,
              "change chg-42\nbatch batch-9\nApproval dispatches this immutable Ostrel batch. With Return Result "
              "enabled, success types a compact confirmation and any terminal error drops the complete run.log into "
              "the source NVK browser.");
    // The ticket's outcome stands until the person changes something, whatever the scan and the
    // reply ticket loaded beside it do to the screen.
    redraw(c);
    // After a redraw the status still gives the ticket's outcome: three targets are counted, t3
    // included.
    EXPECT_EQ(statusText(c), "Linked to 3 exact deployment targets.");
    EXPECT_FALSE(control<platform::UIStackView>(c, "linkedDeploymentCard")->hidden);
    EXPECT_TRUE(control<platform::UISegmentedControl>(c, "actionControl")->hidden);
    // One card per target, including the one that cannot be approved.
    EXPECT_EQ(control<platform::UIStackView>(c, "multiServerStack")->arrangedSubviews().size(), 3u)
        << "one card per target";

    // The reply ticket is decoded beside the deployment, and returning the result starts switched
    // on.
    ASSERT_TRUE(c.snapshot().interactionReply.has_value());
    EXPECT_EQ(c.snapshot().interactionReply->targetId, "browser-3");
    EXPECT_TRUE(control<platform::UISwitch>(c, "returnResultSwitch")->on);
    EXPECT_FALSE(control<platform::UIStackView>(c, "returnResultRow")->hidden);
    EXPECT_EQ(
        control<platform::UILabel>(c, "returnResultLabel")->text,
        "Return result to NVK Browser\nSuccess types a compact confirmation. Failure drops the complete run.log.");
}

// The status counts the targets in the ticket, not the selected ones: a single target that cannot
// be selected still reads "1 exact deployment target".
TEST_F(LinkedDeploymentTest, StatusCountsTargetsAndReplyFallsBackToItsId) {
    Json one = nvkDeploymentTicket(capability());
    one["targets"] = Json::array({nvkTarget("t9", "Solo", false)});
    Json reply = nvkReplyTicket();
    reply["targetLabel"] = "";
    auto& c = *env.start({photo(), ticket("a.nvk-deploy.json", one), ticket("b.nvk-return.json", reply)});
    // The reply ticket loaded beside it does not replace the deployment ticket's outcome.
    redraw(c);
    EXPECT_EQ(statusText(c), "Linked to 1 exact deployment target.");
    EXPECT_TRUE(c.snapshot().selectedLinkedTargetIDs.empty()) << "linked although nothing can be approved";
    EXPECT_TRUE(c.snapshot().linkedDeployment.has_value());
    // The empty label makes the switch text name the reply's target id instead.
    EXPECT_EQ(control<platform::UILabel>(c, "returnResultLabel")->text,
              "Return result to browser-3\nSuccess types a compact confirmation. Failure drops the complete run.log.");
}

// Tickets that cannot be read leave a plain share; the first valid ticket in share order wins.
TEST_F(LinkedDeploymentTest, UnreadableTicketsLeaveAPlainShare) {
    // Each case shares the photo plus these tickets; an empty expected changeId means no linked
    // deployment at all.
    Json expired = nvkDeploymentTicket(capability());
    expired["expiresAtMs"] = kNowMs;
    Json second = nvkDeploymentTicket(capability());
    second["changeId"] = "chg-second";
    Json third = nvkDeploymentTicket(capability());
    third["changeId"] = "chg-third";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> tickets;
        std::optional<std::string> changeId;
    };
    const std::vector<Case> cases = {
        {"expired", {{"x.nvk-deploy.json", encodeCompact(expired)}}, std::nullopt},
        {"malformed", {{"x.nvk-deploy.json", "{\"schema\":"}}, std::nullopt},
        {"a reply ticket under the deployment suffix",
         {{"x.nvk-deploy.json", encodeCompact(nvkReplyTicket())}},
         std::nullopt},
        {"first invalid, second valid",
         {{"1.nvk-deploy.json", encodeCompact(expired)}, {"2.nvk-deploy.json", encodeCompact(second)}},
         "chg-second"},
        {"two valid",
         {{"1.nvk-deploy.json", encodeCompact(second)}, {"2.nvk-deploy.json", encodeCompact(third)}},
         "chg-second"},
    };
    // Every case starts a new controller and releases it at the end, so the next env.start begins
    // clean.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::shared_ptr<NSItemProvider>> items{photo()};
        for (const auto& [name, contents] : k.tickets) items.push_back(fileNamed(name, contents));
        auto& c = *env.start(items);
        // When two tickets decode, the one shared first is linked.
        if (k.changeId) {
            ASSERT_TRUE(c.snapshot().linkedDeployment.has_value());
            EXPECT_EQ(c.snapshot().linkedDeployment->changeId, *k.changeId);
        } else {
            EXPECT_FALSE(c.snapshot().linkedDeployment.has_value());
            EXPECT_FALSE(c.snapshot().availableLinkedDeployment.has_value());
            // Any unreadable deployment ticket leads to single mode, a hidden card and this
            // status, and the ticket is still not counted as payload.
            EXPECT_EQ(statusText(c),
                      "NVK deployment context could not be read. This share will remain a legacy Tarvo handoff.");
            EXPECT_EQ(c.snapshot().serverMode, tarvo::share::ServerMode::single);
            EXPECT_TRUE(control<platform::UIStackView>(c, "linkedDeploymentCard")->hidden);
            EXPECT_EQ(control<platform::UILabel>(c, "heroSubtitleLabel")->text, "1 item")
                << "the ticket is still not payload";
        }
        env.releaseController();
    }
}

TEST_F(LinkedDeploymentTest, NoTicketNoTicketText) {
    // An empty object under a reply name decodes to nothing.
    auto& c = *env.start({photo(), ticket("r.nvk-return.json", Json::object())});
    EXPECT_FALSE(c.snapshot().interactionReply.has_value());
    EXPECT_TRUE(control<platform::UIStackView>(c, "returnResultRow")->hidden);
    // A bad reply ticket adds no text to the status.
    EXPECT_EQ(statusText(c).find("NVK"), std::string::npos) << "a bad reply ticket is not reported";
}

// A ticket whose suggested name hides it is recognised by the name of its materialised file,
// as the insight scan passes it on.
TEST_F(LinkedDeploymentTest, TicketFoundByItsFileNameIsApplied) {
    // The scan recognises the hidden ticket from its file name, and the ticket is then linked just
    // as if it had been named openly.
    auto& c = *env.start({photo(), hiddenTicket(nvkDeploymentTicket(capability()))});
    EXPECT_TRUE(c.snapshot().linkedDeployment.has_value());
    EXPECT_EQ(statusText(c), "Linked to 3 exact deployment targets.");
}

// A remembered automatic configuration for the project wins over the batch: the ticket stays
// available but unlinked, nothing is selected, and multi mode comes from the preset.
TEST_F(LinkedDeploymentTest, SavedPresetPreferringRegularDeployKeepsTheTicketAside) {
    // The project's remembered configuration prefers the regular deploy, in multi mode.
    env.setServers(Json::array({env.server("a", "Alpha server"), env.server("b", "Beta server")}));
    const auto project = projectFolder();
    rememberConfiguration(project, "multi", {"a", "b"});
    // The scan reads the ticket as it finds the project.
    auto& c =
        *env.start({NSItemProvider::contentsOf(project.string()), hiddenTicket(nvkDeploymentTicket(capability()))});
    // env.dump() is printed only when the scan did not show the project card.
    ASSERT_TRUE(cardShowsProject(c)) << env.dump();
    EXPECT_FALSE(c.snapshot().linkedDeployment.has_value());
    EXPECT_TRUE(c.snapshot().availableLinkedDeployment.has_value());
    EXPECT_TRUE(c.snapshot().selectedLinkedTargetIDs.empty());
    EXPECT_EQ(statusText(c), "Using your saved automatic Tarvo preset instead of the NVK exact batch.");
    EXPECT_TRUE(control<platform::UIStackView>(c, "linkedDeploymentCard")->hidden);
    EXPECT_EQ(control<platform::UISegmentedControl>(c, "serverModeControl")->selectedSegmentIndex, 1)
        << "the remembered configuration was applied in the batch's place";
    EXPECT_FALSE(env.appGroupDefaults().string("share.serverMode").has_value()) << "nothing remembered but the preset";
}

// The saved configuration that takes the batch's place names another server: the server
// button names the server whose draft is now on the screen.
TEST_F(LinkedDeploymentTest, ASavedPresetOnAnotherServerIsWhatTheServerButtonShows) {
    // With a remembered single-server preset on b, the draft moves to b and the server button
    // names b rather than the first server.
    env.setServers(Json::array({env.server("a", "Alpha server"), env.server("b", "Beta server")}));
    const auto project = projectFolder();
    rememberConfiguration(project, "single", {"b"});
    auto& c =
        *env.start({NSItemProvider::contentsOf(project.string()), hiddenTicket(nvkDeploymentTicket(capability()))});
    ASSERT_TRUE(cardShowsProject(c)) << env.dump();
    EXPECT_EQ(c.snapshot().draft.serverId, "b");
    EXPECT_EQ(c.snapshot().serverMode, tarvo::share::ServerMode::single);
    EXPECT_FALSE(control<platform::UIButton>(c, "serverButton")->hidden);
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->configuration->title, "Beta server");
}

TEST_F(LinkedDeploymentTest, FallingBackToTheRegularDeploy) {
    // Stored as "Multi" with a capital letter, which is not the exact text that restores multi
    // mode.
    env.appGroupDefaults().set("share.serverMode", PropertyList(std::string("Multi")));
    auto& c = startLinked();
    // Falling back unlinks the batch but keeps it available, clears the selection and leaves the
    // reply ticket in place.
    env.driver().tap(std::string(roles::linkedDeploymentFallbackButton));
    env.runUntilIdle();
    EXPECT_FALSE(c.snapshot().linkedDeployment.has_value());
    ASSERT_TRUE(c.snapshot().availableLinkedDeployment.has_value());
    EXPECT_EQ(c.snapshot().availableLinkedDeployment->changeId, "chg-42");
    EXPECT_TRUE(c.snapshot().selectedLinkedTargetIDs.empty());
    EXPECT_EQ(control<platform::UILabel>(c, "heroSubtitleLabel")->text, "1 item")
        << "the ticket set aside is not payload either";
    EXPECT_EQ(c.snapshot().serverMode, tarvo::share::ServerMode::single) << "only the exact text multi restores multi";
    EXPECT_EQ(control<platform::UISegmentedControl>(c, "serverModeControl")->selectedSegmentIndex, 0);
    EXPECT_EQ(statusText(c), "Regular Tarvo deploy enabled. Choose servers or use the predicted deploy set.");
    EXPECT_TRUE(control<platform::UIStackView>(c, "linkedDeploymentCard")->hidden);
    EXPECT_TRUE(c.snapshot().interactionReply.has_value()) << "the reply ticket stays";
}

// ---- Approval.

TEST_F(LinkedDeploymentTest, DeployAllSendsOneApprovalWithTheReplyTicket) {
    auto& c = startLinked();
    env.driver().tap(std::string(roles::sendButton));
    // The controller is busy as soon as the tap is handled, before the queue runs.
    EXPECT_TRUE(c.isBusy());
    // The approval waits on the loopback server, so the test waits up to ten seconds for the
    // authorizing status before draining the queue.
    EXPECT_TRUE(env.mainQueue().runUntil([&] { return statusText(c) == "Authorizing exact deployment batch\u2026"; },
                                         std::chrono::seconds(10)));
    env.runUntilIdle();
    const Json requests = approvals();
    // Exactly one POST carries all selected targets.
    ASSERT_EQ(requests.size(), 1u) << env.server()->log();
    const Json& r = requests[0];
    EXPECT_EQ(r.at("method"), "POST");
    // "k=a+b" arrives unchanged: the + is neither turned into a space nor escaped.
    EXPECT_EQ(r.at("query"), "k=a+b") << "query kept as written, fragment left out";
    EXPECT_EQ(header(r, "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(header(r, "Accept"), "application/json");
    Json expected = Json::object();
    expected["action"] = "approve";
    expected["targetIds"] = Json::array({"t1", "t2"});
    expected["interactionReply"] = nvkReplyTicket();
    // Both sides are parsed into nlohmann::json so that key order does not decide equality.
    EXPECT_EQ(nlohmann::json::parse(bodyOf(r).dump()), nlohmann::json::parse(expected.dump()));
    EXPECT_EQ(statusText(c), "NVK batch dispatched. The terminal result will return to NVK Browser.");
    // Success completes the extension request and ends the transfer.
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::completed);
    EXPECT_TRUE(c.transferFinished());
}

TEST_F(LinkedDeploymentTest, ReturnResultOffOrAbsentSendsNoReply) {
    // Two runs: in one the reply is turned off on the switch, in the other no reply is shared at
    // all; both send no reply and show the plain success text.
    for (const bool withReply : {true, false}) {
        SCOPED_TRACE(withReply);
        // Cleared on each run so that approvals() counts only this run's request.
        env.server()->reset();
        auto& c = startLinked(withReply);
        // Turned off on the screen, as a person would: the upload fields are hidden while
        // linked, the switch is not.
        if (withReply) {
            env.driver().toggle(std::string(tarvo::share::roles::returnResultSwitch));
            EXPECT_FALSE(control<platform::UISwitch>(c, "returnResultSwitch")->on);
        }
        send();
        const Json requests = approvals();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_FALSE(bodyOf(requests[0]).contains("interactionReply"));
        EXPECT_EQ(statusText(c), "NVK batch dispatched.");
        env.releaseController();
    }
}

// The switch is drawn from the share's choice: building the screen again neither turns it back
// on nor sends the result the person declined.
TEST_F(LinkedDeploymentTest, ReturnResultTurnedOffStaysOffWhenTheScreenIsBuiltAgain) {
    auto& c = startLinked();
    env.driver().toggle(std::string(tarvo::share::roles::returnResultSwitch));
    // render builds the screen again; the switch must keep the share's choice rather than the
    // reply's default.
    c.render();
    env.runUntilIdle();
    EXPECT_FALSE(control<platform::UISwitch>(c, "returnResultSwitch")->on);
    send();
    const Json requests = approvals();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(bodyOf(requests[0]).contains("interactionReply"));
}

// Each case gets its own capability path, cap-1, cap-2 and so on, so the queued answer and the
// request count belong to that case alone.
TEST_F(LinkedDeploymentTest, AnswersOfNVKOstrel) {
    // 1500 'a' then 500 'b': only the first 500 characters are shown, so no b appears in the
    // status.
    const std::string longBody = std::string(1500, 'a') + std::string(500, 'b');
    struct Case {
        Json reply;
        bool success;
        std::string status;
    };
    const std::vector<Case> cases = {
        {Json{{"status", 204}}, true, "NVK batch dispatched. The terminal result will return to NVK Browser."},
        {Json{{"status", 409}}, false, "Linked deployment failed: NVK Ostrel returned HTTP 409."},
        {Json{{"status", 500}, {"body", longBody}}, false, "Linked deployment failed: " + std::string(500, 'a')},
        // Read no further than what is shown: not to the end there is none of, nor until the
        // reply is too large to take.
        {Json{{"status", 503}, {"body", "\xC3\xA9"}, {"endless", true}}, false,
         "Linked deployment failed: " +
             [] {
                 std::string shown;
                 for (int i = 0; i < 500; ++i) shown += "\xC3\xA9";
                 return shown;
             }()},
        {Json{{"status", 302}, {"body", "\xC3\xA9t\xC3\xA9 \xE2\x86\x92 ok"}}, false,
         "Linked deployment failed: \xC3\xA9t\xC3\xA9 \xE2\x86\x92 ok"},
        // A 2xx that says no dispatched nothing: NVK Ostrel's own words.
        {Json::parse(R"({"status": 200, "json": {"ok": false, "error": "target t1 is locked", "dispatched": ["t1"]}})"),
         false, "Linked deployment failed: target t1 is locked"},
        {Json::parse(R"({"status": 202, "json": {"ok": false}})"), false,
         "Linked deployment failed: NVK Ostrel refused the approval."},
        {Json::parse(R"({"status": 200, "json": {"ok": true, "dispatched": ["t1"]}})"), true,
         "NVK batch dispatched. The terminal result will return to NVK Browser."},
        {Json::parse(R"({"status": 401, "json": {"ok": false, "error": "unauthorized"}})"), false,
         "Linked deployment failed: Authentication failed for NVK Ostrel"},
    };
    int n = 0;
    for (const auto& k : cases) {
        const std::string cap = "cap-" + std::to_string(++n);
        SCOPED_TRACE(cap);
        // Queues this case's answer for its own path before the share starts.
        env.server()->setNVKApprovalReplies(cap, Json::array({k.reply}));
        auto& c = startLinked(true, nvkDeploymentTicket(capability(cap)));
        send();
        EXPECT_EQ(approvals(cap).size(), 1u);
        EXPECT_EQ(statusText(c), k.status);
        const auto state = env.context().outcome().state;
        EXPECT_EQ(state == NSExtensionContext::RequestState::completed, k.success);
        // A failure leaves the controller idle, Send enabled and the batch still linked, so the
        // person can try again.
        if (!k.success) {
            EXPECT_FALSE(c.isBusy());
            EXPECT_TRUE(control<platform::UIButton>(c, "sendButton")->enabled) << "the user may send again";
            EXPECT_TRUE(c.snapshot().linkedDeployment.has_value());
        }
        env.releaseController();
    }
}

// A capability that is not a web address is never asked: the ticket carrying it cannot be read,
// and Send shares the photo the regular way.
TEST_F(LinkedDeploymentTest, InvalidCapabilityURLFailsBeforeAnyRequest) {
    // An ftp capability fails ticket reading at start-up, so Send takes the regular way and the
    // approval path receives nothing.
    auto& c = startLinked(false, nvkDeploymentTicket("ftp://127.0.0.1/nvk/approve/cap-1"));
    EXPECT_FALSE(c.snapshot().linkedDeployment.has_value());
    EXPECT_EQ(statusText(c),
              "NVK deployment context could not be read. This share will remain a legacy Tarvo handoff.");
    send();
    EXPECT_TRUE(approvals().empty());
    // The status carries no linked-deployment failure text either.
    EXPECT_EQ(statusText(c).find("Linked deployment"), std::string::npos) << statusText(c);
}

TEST_F(LinkedDeploymentTest, OneByOneAsksBeforeEachTarget) {
    // With one-by-one dispatch stored, Send asks about each selected target in turn; the title
    // counts the two selected targets, not the ticket's three.
    env.appGroupDefaults().set("share.multiDispatchMode", PropertyList(std::string("oneByOne")));
    Json deployment = nvkDeploymentTicket(capability());
    // t2 gets an empty destination and a blank command, so its alert shows server root and no
    // command line.
    deployment["targets"][1]["execution"]["destination"] = "";
    deployment["targets"][1]["execution"]["command"] = " \n ";
    auto& c = startLinked(true, deployment);
    send();
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << env.dump();
    EXPECT_EQ(alert->title, "Deploy 1 of 2?");
    // The message gives the server name, action → destination, and the command with its
    // surrounding whitespace trimmed.
    EXPECT_EQ(alert->message, "Alpha\ndeploy \u2192 apps/t1\n./deploy.sh --exact");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title, "Skip");
    EXPECT_EQ(alert->actions()[0]->style, UIAlertAction::Style::cancel);
    EXPECT_EQ(alert->actions()[1]->title, "Deploy");
    // Skip sends nothing and moves on to the next target.
    env.driver().answerAlert("Skip");
    env.runUntilIdle();
    EXPECT_TRUE(approvals().empty()) << "a skipped target is not sent";
    alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Deploy 2 of 2?");
    EXPECT_EQ(alert->message, "Beta\ndeploy \u2192 server root") << "no command line";
    env.driver().answerAlert("Deploy");
    env.runUntilIdle();
    const Json requests = approvals();
    ASSERT_EQ(requests.size(), 1u);
    // The request carries only the approved target's id; in this mode each approval is a request
    // of its own.
    EXPECT_EQ(bodyOf(requests[0]).at("targetIds"), Json::array({"t2"}));
    EXPECT_EQ(statusText(c), "NVK batch dispatched. The terminal result will return to NVK Browser.");
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::completed);
}

TEST_F(LinkedDeploymentTest, OneByOneAllSkippedOrStoppedAtTheFirstFailure) {
    // First run: both targets are skipped, so nothing is sent and the flow ends idle with this
    // status.
    env.appGroupDefaults().set("share.multiDispatchMode", PropertyList(std::string("oneByOne")));
    {
        auto& c = startLinked();
        send();
        env.driver().answerAlert("Skip");
        env.runUntilIdle();
        env.driver().answerAlert("Skip");
        env.runUntilIdle();
        EXPECT_TRUE(approvals().empty());
        EXPECT_EQ(statusText(c), "No target was approved.");
        EXPECT_FALSE(c.isBusy());
        env.releaseController();
    }
    {
        // Second run: the queued answers are 204 for the first request and 409 for the second.
        env.server()->setNVKApprovalReplies("cap-1", Json::array({Json{{"status", 204}}, Json{{"status", 409}}}));
        Json deployment = nvkDeploymentTicket(capability());
        // A fourth approvable target makes three selected: t1, t2 and t4.
        deployment["targets"].push_back(nvkTarget("t4", "Delta", true));
        auto& c = startLinked(true, deployment);
        send();
        env.driver().answerAlert("Deploy");
        env.runUntilIdle();
        // After one success the status counts 1 of 3, singular because one target was dispatched.
        EXPECT_EQ(statusText(c), "Dispatched 1/3 exact target");
        env.driver().answerAlert("Deploy");
        env.runUntilIdle();
        EXPECT_EQ(statusText(c), "Linked deployment failed: NVK Ostrel returned HTTP 409.");
        // The failure stops the sequence: t4 is never asked, two requests were made, and the
        // extension request is not completed.
        EXPECT_FALSE(shownAlert()) << "the remaining target is not asked";
        EXPECT_EQ(approvals().size(), 2u);
        EXPECT_NE(env.context().outcome().state, NSExtensionContext::RequestState::completed);
    }
}

TEST_F(LinkedDeploymentTest, NothingEligibleToApprove) {
    auto& c = startLinked();
    // Only t3, waiting, would be left: it cannot be approved, so it cannot be chosen either.
    for (const char* id : {"t1", "t2"}) env.driver().tap(roles::linkedTarget(id));
    EXPECT_FALSE(std::dynamic_pointer_cast<UIButton>(env.driver().find(roles::linkedTarget("t3")))->enabled);
    // The button is disabled with nothing to approve; the flow still refuses on its own.
    EXPECT_FALSE(control<platform::UIButton>(c, "sendButton")->enabled);
    c.sendTapped();
    env.runUntilIdle();
    EXPECT_EQ(statusText(c), "Select at least one unfinished target.");
    EXPECT_TRUE(approvals().empty());
}

// ---- Cards.

TEST_F(LinkedDeploymentTest, TargetCardsShowEachStateAndToggle) {
    // t1 counts as done through the exact lower-case state, and t2 has no label, so its
    // accessibility text uses the server name. t3 is blocked, and t4's capitalised "Succeeded"
    // does not count as done, so t4 is approvable and starts selected.
    Json deployment = nvkDeploymentTicket(capability());
    deployment["targets"][0]["state"] = "succeeded";
    deployment["targets"][1]["label"] = "";
    deployment["targets"].push_back(nvkTarget("t4", "Delta", true, "Succeeded"));
    auto& c = startLinked(true, deployment);
    auto capsule = [&](const std::string& id) {
        return std::dynamic_pointer_cast<UIButton>(env.driver().find(roles::linkedTarget(id)));
    };
    // Every target that can be approved starts chosen; t4 is left out by hand.
    ASSERT_EQ(capsule("t4")->displayedTitle(), "Selected");
    // Deselects t4, so its capsule shows Add.
    env.driver().tap(roles::linkedTarget("t4"));
    struct Expect {
        const char* id;
        const char* title;
        const char* image;
        bool enabled;
        const char* accessibility;
    };
    // Each capsule is checked for title, image, enabled state and an accessibility text of the
    // form "name, title"; blocked t3 is disabled and shows its raw state.
    for (const Expect& e : std::vector<Expect>{
             {"t1", "Done", "checkmark.seal.fill", true, "Target t1, Done"},
             {"t2", "Selected", "checkmark.circle.fill", true, "Beta, Selected"},
             {"t3", "blocked", "clock.badge.checkmark", false, "Target t3, blocked"},
             {"t4", "Add", "circle", true, "Target t4, Add"},
         }) {
        SCOPED_TRACE(e.id);
        auto button = capsule(e.id);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->displayedTitle(), e.title);
        EXPECT_EQ(button->displayedImage(), std::optional<std::string>(e.image));
        EXPECT_EQ(button->enabled, e.enabled);
        EXPECT_EQ(button->accessibilityLabel, e.accessibility);
    }
    // An unselected capsule is drawn in the standard label colour.
    EXPECT_EQ(capsule("t4")->configuration->baseForegroundColor, UIColor::label());

    // Tapping toggles the selection both ways, and the capsule title and image follow.
    env.driver().tap(roles::linkedTarget("t2"));
    EXPECT_EQ(c.snapshot().selectedLinkedTargetIDs.count("t2"), 0u);
    EXPECT_EQ(capsule("t2")->displayedTitle(), "Add");
    EXPECT_EQ(capsule("t2")->displayedImage(), std::optional<std::string>("circle"));
    env.driver().tap(roles::linkedTarget("t4"));
    EXPECT_EQ(capsule("t4")->displayedTitle(), "Selected");
}

// Deploy All waits for NVK Ostrel's answer: meanwhile the approved set cannot be changed.
TEST_F(LinkedDeploymentTest, TargetButtonsAreDisabledWhileTheApprovalRuns) {
    // The stall answer keeps the approval request open, so the test can look at the screen in the
    // middle of the request.
    env.server()->setNVKApprovalReplies("cap-1", Json::array({Json{{"stall", true}}}));
    auto& c = startLinked();
    auto capsule = [&](const std::string& id) {
        return std::dynamic_pointer_cast<UIButton>(env.driver().find(roles::linkedTarget(id)));
    };
    ASSERT_TRUE(capsule("t1") && capsule("t1")->enabled);
    env.driver().tap(std::string(roles::sendButton));
    // Waits up to twenty seconds for the authorizing status to appear.
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return statusText(c) == "Authorizing exact deployment batch\u2026"; },
                                         std::chrono::seconds(20)));
    // While the approval runs, the selected capsules cannot be tapped.
    for (const char* id : {"t1", "t2"}) {
        ASSERT_TRUE(capsule(id)) << id;
        EXPECT_FALSE(capsule(id)->enabled) << id;
    }
    // Cancelling while the request hangs ends the extension request as cancelled.
    env.driver().tap(std::string(roles::cancelButton));
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::cancelled);
}

// Without a ticket, a stored lower-case "multi" restores multi mode, and the deploy set card heads
// the server rows.
TEST_F(LinkedDeploymentTest, DeploySetCardSumsUpTheSelection) {
    // Multi mode, as the last share left it: the card heads the server rows.
    env.appGroupDefaults().set("share.serverMode", PropertyList(std::string("multi")));
    auto& c = *env.start({photo()});
    auto labels = [](const std::shared_ptr<UIStackView>& card) {
        std::vector<std::string> out;
        for (const auto& v : card->arrangedSubviews()) out.push_back(std::dynamic_pointer_cast<UILabel>(v)->text);
        return out;
    };
    auto card = [&] { return control<UIStackView>(c, roles::deploySetCard); };
    // The header counts the selected servers; with a single server configured, a starts selected.
    EXPECT_THAT(labels(card()), ElementsAre("Deploy set \u00B7 1", "Alpha server"));
    // Tapping a deselects it, which leaves the count at 0 and a hint in place of the server names.
    env.driver().tap(roles::serverSelect("a"));
    EXPECT_THAT(labels(card()),
                ElementsAre("Deploy set \u00B7 0", "Select at least one server. Last choice is remembered."));
}

}  // namespace
}  // namespace share_test
