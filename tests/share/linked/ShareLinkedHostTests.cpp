// tarvo-share with NVK tickets among the items: the linked cards in the text dump, a capsule
// tapped by a step, the approval sent to the loopback server all at once and one by one, and
// the page with the linked cards in headless chromium, light and dark.
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "tests/peer/PeerServer.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/share/linked/NVKTicketFixtures.h"
#include "tests/support/Files.h"
#include "tests/support/HeadlessChromium.h"
#include "tests/support/Process.h"

namespace share_test {
namespace {

using tarvo_test::ProcessResult;
using ::testing::HasSubstr;
using ::testing::Not;

// The present of the fixtures' tickets, as --now takes it (the half second is below its grain).
constexpr const char* kNow = "2025-12-10T23:30:00Z";
// How long a share with an open question may take to end: a few seconds when it works.
constexpr std::chrono::milliseconds kQuestionLimit{45000};

class LinkedShareProgramTest : public ShareProgramFixture {
protected:
    LinkedShareProgramTest() : ShareProgramFixture("share-linked") {}
    void SetUp() override {
        write("servers.json", tarvo_test::readFile(source("samples/share/servers.json")));
        writeFile(home.path() + "/shop.zip", "PK\x05\x06" + std::string(18, '\0'));
        writeFile(home.path() + "/shop.nvk-deploy.json",
                  platform::encodeCompact(nvkDeploymentTicket(server.nvkApprovalURL("cap-1") + "#f")));
        writeFile(home.path() + "/shop.nvk-return.json", platform::encodeCompact(nvkReplyTicket()));
    }
    // The three shared items at kNow with the steps (this hides the fixture's share, which it
    // calls).
    ProcessResult share(std::vector<std::string> steps, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--now", kNow};
        for (const auto& s : extra) args.push_back(s);
        for (const auto& s : doSteps(steps)) args.push_back(s);
        for (const char* item : {"/shop.zip", "/shop.nvk-deploy.json", "/shop.nvk-return.json"}) {
            args.push_back(home.path() + item);
        }
        return ShareProgramFixture::share(std::move(args));
    }
    platform::Json approvals() { return server.requestsTo("/nvk/approve/cap-1"); }

    peer::PeerServer server;
};

TEST_F(LinkedShareProgramTest, LinkedCardsInTheDumpAndACapsuleTapped) {
    const ProcessResult r = share({"tap:linkedTarget:t2", "dump"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    // The first dump (after the tap) and the final one are alike: check the final one.
    const std::string screen = r.out.substr(r.out.rfind("Window 390x844"));
    EXPECT_THAT(screen, HasSubstr("Label #linkedDeploymentTitleLabel \"NVK exact-version deployment\""));
    EXPECT_THAT(screen, HasSubstr("change chg-42\\nbatch batch-9"));
    EXPECT_THAT(screen, HasSubstr("Button #linkedDeploymentFallbackButton \"Use regular Tarvo deploy\""));
    EXPECT_THAT(screen, HasSubstr("VStack #linkedTargetCard:t1"));
    EXPECT_THAT(screen, HasSubstr("Button #linkedTarget:t1 \"Selected\" image=checkmark.circle.fill"));
    EXPECT_THAT(screen, HasSubstr("Button #linkedTarget:t2 \"Add\" image=circle"));
    EXPECT_THAT(screen, HasSubstr("Button #linkedTarget:t3 \"blocked\" image=clock.badge.checkmark"));
    EXPECT_THAT(screen, HasSubstr("Alpha \u00B7 deploy \u2192 apps/t1 \u00B7 ./deploy.sh --exact \u00B7 required"));
    EXPECT_THAT(screen, HasSubstr("Beta \u00B7 deploy \u2192 apps/t2 \u00B7 ./deploy.sh --exact \u00B7 optional"));
    EXPECT_THAT(screen, Not(HasSubstr("SegmentedControl #actionControl"))) << "hidden while linked";
    // A capsule tap refreshes the screen: the dock's detail line is the status then.
    EXPECT_THAT(r.out, ::testing::EndsWith("\nopen: Exact targets are verified from NVK metadata.\n"));
    EXPECT_TRUE(approvals().empty()) << "nothing is sent before Send";
}

TEST_F(LinkedShareProgramTest, SendApprovesAllAtOnce) {
    const ProcessResult r = share({"tap:linkedTarget:t2", "tap:sendButton", "wait"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_THAT(r.out, ::testing::EndsWith(
                           "\ncompleted: NVK batch dispatched. The terminal result will return to NVK Browser.\n"));
    const platform::Json requests = approvals();
    ASSERT_EQ(requests.size(), 1u);
    const platform::Json body = platform::parseJson(requests[0].at("body_text").get<std::string>());
    EXPECT_EQ(body.at("targetIds"), platform::Json::array({"t1"})) << "t2 was taken out by the tap";
    EXPECT_EQ(body.at("interactionReply").at("targetId"), "browser-3");
}

// Once the batch went, the share is over: the capsules take no more taps, a done target's too.
TEST_F(LinkedShareProgramTest, ADispatchedBatchLocksItsCapsules) {
    const ProcessResult r = share({"tap:sendButton", "wait"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const std::string screen = r.out.substr(r.out.rfind("Window 390x844"));
    for (const char* target : {"t1", "t2", "t3"}) {
        const auto at = screen.find(std::string("Button #linkedTarget:") + target + " ");
        ASSERT_NE(at, std::string::npos) << target << "\n" << screen;
        const std::string line = screen.substr(at, screen.find('\n', at) - at);
        EXPECT_THAT(line, HasSubstr(" disabled")) << line;
    }
}

// The reply ticket's switch can be turned off while linked: the approval then carries no reply.
TEST_F(LinkedShareProgramTest, TheReturnResultSwitchIsWithinReach) {
    const ProcessResult r = share({"toggle:returnResultSwitch", "tap:sendButton", "wait"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_THAT(r.out, ::testing::EndsWith("\ncompleted: NVK batch dispatched.\n"));
    const platform::Json requests = approvals();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(platform::parseJson(requests[0].at("body_text").get<std::string>()).contains("interactionReply"));
}

// NVK Ostrel took the request but dispatched nothing: the end says so in its words, also when
// the answer goes on past what the program reads of it.
TEST_F(LinkedShareProgramTest, AnApprovalAnsweredWithOkFalseIsAFailure) {
    const std::vector<platform::Json> answers = {
        {{"ok", false}, {"error", "batch is frozen"}},
        {{"ok", false}, {"error", "batch is frozen"}, {"detail", std::string(8000, 'd')}},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.dump().substr(0, 60));
        server.reset();
        server.setNVKApprovalReplies("cap-1", platform::Json::array({{{"status", 200}, {"json", answer}}}));
        const ProcessResult r = share({"tap:sendButton", "wait"});
        ASSERT_EQ(r.exitCode, 4) << r.err << r.out;
        EXPECT_THAT(r.out, ::testing::EndsWith("\nfailed: Linked deployment failed: batch is frozen\n"));
        EXPECT_EQ(approvals().size(), 1u);
    }
}

TEST_F(LinkedShareProgramTest, OneByOneWithAlertsAndAFailure) {
    write("share.multiDispatchMode", "oneByOne");
    server.setNVKApprovalReplies("cap-1", platform::Json::array({{{"status", 500}, {"body", std::string(2000, 'e')}}}));
    const ProcessResult skipped = share({"tap:sendButton", "wait", "alert:Skip", "alert:Skip"});
    ASSERT_EQ(skipped.exitCode, 3) << skipped.err;
    EXPECT_THAT(skipped.out, ::testing::EndsWith("\nopen: No target was approved.\n"));
    EXPECT_TRUE(approvals().empty());

    const ProcessResult failed = share({"tap:sendButton", "wait", "alert:Deploy"});
    ASSERT_EQ(failed.exitCode, 4) << failed.err;
    EXPECT_THAT(failed.out, ::testing::EndsWith("\nfailed: Linked deployment failed: " + std::string(500, 'e') + "\n"));
    EXPECT_EQ(approvals().size(), 1u);

    const ProcessResult done = share({"tap:sendButton", "wait", "alert:Skip", "alert:Deploy"});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    ASSERT_EQ(approvals().size(), 2u);
    EXPECT_EQ(platform::parseJson(approvals()[1].at("body_text").get<std::string>()).at("targetIds"),
              platform::Json::array({"t2"}));
}

// A share that ends with a Deploy/Skip question still open answers it Skip, the batch goes with
// the target approved, and the end line says which target was skipped for want of an answer. It
// is the last thing the program does. The limit is a hung-wait limit: such a program used to
// wait a minute for an answer after its end line.
TEST_F(LinkedShareProgramTest, AQuestionOpenAtTheEndIsAnsweredSkip) {
    write("share.multiDispatchMode", "oneByOne");
    std::vector<std::string> args{"--now", kNow};
    for (const auto& s : doSteps({"tap:sendButton", "wait", "alert:Deploy", "dump"})) args.push_back(s);
    for (const char* item : {"/shop.zip", "/shop.nvk-deploy.json", "/shop.nvk-return.json"}) {
        args.push_back(home.path() + item);
    }
    tarvo_test::RunningProgram program(binary("tarvo-share"), args, {});
    const ProcessResult r = program.finish(kQuestionLimit);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("presented Alert \"Deploy 2 of 2?\"")) << "the question was open when the steps ended";
    EXPECT_THAT(r.out, ::testing::EndsWith("\ncompleted: NVK batch dispatched. The terminal result will return to NVK "
                                           "Browser.\\nLeft unanswered when the share ended, so answered Skip: Target "
                                           "t2 (Beta)\n"));
    ASSERT_EQ(approvals().size(), 1u) << "only the target approved";
    EXPECT_EQ(platform::parseJson(approvals()[0].at("body_text").get<std::string>()).at("targetIds"),
              platform::Json::array({"t1"}));
}

// Ctrl-C while "Deploy 2 of 2?" is shown: the share is cancelled, the question answered Skip,
// and the end line names the target already dispatched, which the cancel does not take back.
TEST_F(LinkedShareProgramTest, CtrlCBehindAQuestionNamesWhatWasDispatched) {
    write("share.multiDispatchMode", "oneByOne");
    std::vector<std::string> args{"--now", kNow, "--interactive"};
    for (const char* item : {"/shop.zip", "/shop.nvk-deploy.json", "/shop.nvk-return.json"}) {
        args.push_back(home.path() + item);
    }
    tarvo_test::RunningProgram program(binary("tarvo-share"), args, {});
    ASSERT_TRUE(program.waitFor("Button #sendButton", kQuestionLimit)) << program.out() << program.err();
    program.write("tap:sendButton\n");
    ASSERT_TRUE(program.waitFor("Deploy 1 of 2?", kQuestionLimit)) << program.out() << program.err();
    program.write("alert:Deploy\n");
    ASSERT_TRUE(program.waitFor("Deploy 2 of 2?", kQuestionLimit)) << program.out() << program.err();
    program.signal(SIGINT);
    const ProcessResult r = program.finish(kQuestionLimit);
    ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.out,
                ::testing::EndsWith("\ncancelled: Cancelled after 1 of 2 targets dispatched: Target t1 (Alpha).\n"));
    EXPECT_EQ(approvals().size(), 1u);
}

TEST_F(LinkedShareProgramTest, ExpiredTicketLeavesAPlainShare) {
    const ProcessResult r = ShareProgramFixture::share(
        {"--now", "2030-01-01T00:00:00Z", home.path() + "/shop.zip", home.path() + "/shop.nvk-deploy.json"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(
        r.out,
        ::testing::EndsWith(
            "\nopen: NVK deployment context could not be read. This share will remain a legacy Tarvo handoff.\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("linkedTargetCard")));
}

// Two targets of one id could not be told apart, on the screen or in the approval that names
// them: the ticket is refused as malformed, and the refusal names the id.
TEST_F(LinkedShareProgramTest, ATicketNamingATargetTwiceIsRefusedNamingIt) {
    platform::Json ticket = nvkDeploymentTicket(server.nvkApprovalURL("cap-1"));
    ticket["targets"][1]["id"] = "t1";
    writeFile(home.path() + "/shop.nvk-deploy.json", platform::encodeCompact(ticket));
    const ProcessResult r = share({"dump", "tap:sendButton", "wait"});
    const std::string before = r.out.substr(0, r.out.find("\nWindow ", 1));
    EXPECT_THAT(before, HasSubstr("Label #statusLabel \"NVK deployment context could not be read: the ticket is "
                                  "malformed, target t1 is listed twice. This share will remain a legacy Tarvo "
                                  "handoff.\""));
    EXPECT_THAT(r.out, Not(HasSubstr("linkedTargetCard")));
    EXPECT_TRUE(approvals().empty()) << "nothing is approved";
}

TEST_F(LinkedShareProgramTest, LinkedCardsOnThePageInLightAndDark) {
    if (!tarvo_test::findChromium()) GTEST_SKIP() << "no chromium installed";
    const std::string html = home.path() + "/linked.html";
    const ProcessResult r = share({}, {"--html", html});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    const platform::Json phones = tarvo_test::readBackPhones(
        tarvo_test::readFile(html),
        "  var box = function (role) { var e = phone.querySelector('[data-role=\"' + role + '\"]');"
        "    if (!e) return null; var r = e.getBoundingClientRect();"
        "    return {top: r.top, left: r.left, right: r.right, height: r.height, text: e.innerText,"
        "            background: getComputedStyle(e).backgroundColor}; };"
        "  out.push({card: box('linkedDeploymentCard'), servers: box('serversSectionLabel'),"
        "            t1: box('linkedTargetCard:t1'), t2: box('linkedTargetCard:t2'),"
        "            t3: box('linkedTargetCard:t3'), capsule: box('linkedTarget:t1'),"
        "            title: box('linkedDeploymentTitleLabel')});",
        home.path());
    ASSERT_EQ(phones.size(), 2u) << "light and dark";
    EXPECT_NE(phones[0]["t1"]["background"], phones[1]["t1"]["background"]) << "the tint follows the appearance";
    for (const auto& phone : phones) {
        for (const char* key : {"card", "servers", "t1", "t2", "t3", "capsule", "title"}) {
            ASSERT_FALSE(phone[key].is_null()) << key << " is not on the page";
            EXPECT_GT(phone[key]["height"].get<double>(), 0) << key << " is drawn";
        }
        EXPECT_LT(phone["card"]["top"].get<double>(), phone["servers"]["top"].get<double>())
            << "card above the servers";
        EXPECT_LT(phone["t1"]["top"].get<double>(), phone["t2"]["top"].get<double>());
        EXPECT_LT(phone["t2"]["top"].get<double>(), phone["t3"]["top"].get<double>());
        EXPECT_GT(phone["capsule"]["left"].get<double>(), phone["t1"]["left"].get<double>() + 100)
            << "the capsule sits at the card's trailing end";
        EXPECT_THAT(phone["title"]["text"].get<std::string>(), HasSubstr("NVK exact-version deployment"));
        EXPECT_THAT(phone["t2"]["text"].get<std::string>(), HasSubstr("Target t2"));
        EXPECT_THAT(phone["capsule"]["text"].get<std::string>(), HasSubstr("Selected"));
    }
}

}  // namespace
}  // namespace share_test
