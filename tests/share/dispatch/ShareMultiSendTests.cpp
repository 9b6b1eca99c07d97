// Several servers from one Send: all at once, or one by one with an alert answered Skip or
// Deploy; run states, status texts and summaries; a server that cannot be reached; cancel.
#include "platform/uikit/UIAlertController.h"
#include "tests/share/dispatch/SendFlowFixture.h"

namespace share_test {
namespace {

using namespace platform;
using tarvo::share::MultiDispatchMode;
using tarvo::share::ServerMode;
using tarvo::share::ShareAction;

class MultiSendTest : public SendFlowTest {
protected:
    // Servers A, B and C, all the loopback server's receptionist; B's token blank when asked.
    // Servers A, B and C, all the loopback server's receptionist; the share opens in multi mode
    // on all three with the dispatch remembered from the last one, each server is given its own
    // kind on its plan, and the servers not to send to are left out again. B's token blank when
    // asked.
    tarvo::ShareViewController& startMulti(MultiDispatchMode mode, std::vector<std::string> selected,
                                           bool blankTokenOnB = false) {
        Json list = Json::array();
        for (const char* id : {"a", "b", "c"}) {
            Json s = env.server(id, std::string(1, char(std::toupper(id[0]))));
            s["receptionistToken"] = server().options().receptionistToken;
            if (blankTokenOnB && std::string(id) == "b") {
                s["token"] = "";
                s["receptionistToken"] = " ";
            }
            list.push_back(s);
            tarvo::share::Draft d;
            d.serverId = id;
            d.action = ShareAction::emit;
            d.kind = std::string("kind-") + id;
            storeDraft(d);
        }
        env.setServers(list);
        env.appGroupDefaults().set("share.lastServerId", PropertyList(std::string("a")));
        rememberMultiServerChoice({"a", "b", "c"}, mode);
        auto& c = *env.start({env.textItem("note")});
        auto& d = env.driver();
        // The screen's kind travels to a server not edited yet: B and C get theirs by hand.
        for (const char* id : {"b", "c", "a"}) {
            d.tap(tarvo::share::roles::serverPlan(id));
            d.replaceText(tarvo::share::roles::kindField, std::string("kind-") + id);
        }
        for (const char* id : {"b", "c"}) {
            if (std::find(selected.begin(), selected.end(), id) == selected.end()) {
                d.tap(tarvo::share::roles::serverSelect(id));
            }
        }
        env.runUntilIdle();
        watchOutcomes();
        return c;
    }
    std::string presentedAlertTitle() {
        auto alert = std::dynamic_pointer_cast<UIAlertController>(env.controller().presentedViewController());
        return alert ? alert->title : "<no alert>";
    }
    std::string presentedAlertMessage() {
        auto alert = std::dynamic_pointer_cast<UIAlertController>(env.controller().presentedViewController());
        return alert ? alert->message : "<no alert>";
    }
    std::vector<std::string> emittedKinds() {
        std::vector<std::string> kinds;
        for (const auto& r : server().requestsTo("/emit")) kinds.push_back(header(r, "X-Event-Kind"));
        return kinds;
    }
};

TEST_F(MultiSendTest, AllAtOnceDeploysToEveryServerInListOrder) {
    auto& c = startMulti(MultiDispatchMode::all, {"c", "a", "b"});
    sendAndWait();
    EXPECT_EQ(emittedKinds(), (std::vector<std::string>{"kind-a", "kind-b", "kind-c"}));
    EXPECT_EQ(statusText(c), "Deployed to 3 servers: Send \u2192 A, B, C");
    EXPECT_EQ(c.serverRunStates(),
              (std::map<std::string, std::string>{{"a", "Succeeded"}, {"b", "Succeeded"}, {"c", "Succeeded"}}));
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::completed);
    EXPECT_EQ(outcomes, 1) << "one completion for the whole run";
    // Each server's draft was stored.
    const auto store = tarvo::share::ServerDraftStore::load(env.appGroupDefaults());
    EXPECT_EQ(store.byServer.at("c").kind, "kind-c");
}

TEST_F(MultiSendTest, AFolderUploadedToThreeServersIsZippedOnce) {
    const auto folder = makeProject();
    Json list = Json::array();
    for (const char* id : {"a", "b", "c"}) {
        list.push_back(env.server(id, std::string(1, char(std::toupper(id[0])))));
        storeDraft(uploadDraft(id, std::string("to-") + id));
    }
    env.setServers(list);
    env.appGroupDefaults().set("share.lastServerId", PropertyList(std::string("a")));
    rememberMultiServerChoice({"a", "b", "c"});
    auto& c = *env.start({pathItem(folder)});
    watchOutcomes();
    sendAndWait();
    EXPECT_EQ(statusText(c), "Deployed to 3 servers: Upload \u2192 A, B, C") << server().log();

    // The scan's archive is the one copy, and it is what each server received.
    EXPECT_EQ(c.files().copiesStarted(), 1u);
    std::vector<std::filesystem::path> archives;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(env.home().path()) / "tmp")) {
        if (e.path().extension() == ".zip") archives.push_back(e.path());
    }
    ASSERT_EQ(archives.size(), 1u);
    const std::string zip = tarvo_test::readFile(archives[0]);
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_EQ(tarvo_test::readFile(filesRoot() / (std::string("to-") + id) / "project.zip"), zip) << id;
    }
}

// A server that the server list holds twice is one server: the screen counts it once, and it
// takes the share once.
TEST_F(MultiSendTest, AServerListedTwiceTakesTheShareOnce) {
    Json list = Json::array();
    for (const char* id : {"a", "b", "a"}) {
        Json s = env.server(id, std::string(1, char(std::toupper(id[0]))));
        s["receptionistToken"] = server().options().receptionistToken;
        list.push_back(s);
    }
    env.setServers(list);
    env.appGroupDefaults().set("share.lastServerId", PropertyList(std::string("a")));
    // The share opens on the mode and servers remembered from the last one.
    env.appGroupDefaults().set("share.serverMode", PropertyList(std::string("multi")));
    env.appGroupDefaults().set(
        "share.multiServerIds",
        PropertyList(PropertyList::Array{PropertyList(std::string("a")), PropertyList(std::string("b"))}));
    auto& c = *env.start({env.textItem("note")});
    EXPECT_EQ(control<platform::UIButton>(c, "sendButton")->title(UIControlState::normal), "Send \u2192 2");
    watchOutcomes();
    sendAndWait();
    EXPECT_EQ(server().requestsTo("/emit").size(), 2u);
    EXPECT_EQ(statusText(c), "Deployed to 2 servers: Send \u2192 A, B");
}

TEST_F(MultiSendTest, AServerWithABlankTokenFailsAndTheOthersGoOn) {
    auto& c = startMulti(MultiDispatchMode::all, {"a", "b", "c"}, true);
    sendAndWait();
    EXPECT_EQ(emittedKinds(), (std::vector<std::string>{"kind-a", "kind-c"}));
    EXPECT_EQ(c.serverRunStates().at("a"), "Succeeded");
    EXPECT_EQ(c.serverRunStates().at("b"), "Failed \u00b7 Missing receptionist token.");
    EXPECT_EQ(c.serverRunStates().at("c"), "Succeeded");
    EXPECT_EQ(statusText(c), "2 succeeded \u00b7 1 failed\nB: Missing receptionist token.\nDone: Send \u2192 A, C");
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::pending);
    EXPECT_FALSE(c.isBusy());
    EXPECT_TRUE(control<platform::UIButton>(c, "sendButton")->enabled);
}

TEST_F(MultiSendTest, OneByOneAsksBeforeEachServer) {
    auto& c = startMulti(MultiDispatchMode::oneByOne, {"a", "b", "c"});
    tapSend();
    env.runUntilIdle();
    EXPECT_EQ(presentedAlertTitle(), "Deploy 1 of 3?");
    EXPECT_EQ(presentedAlertMessage(), "A\nEmit \u2192 kind-a");
    EXPECT_EQ(c.serverRunStates().at("a"), "Waiting");
    env.driver().answerAlert("Skip");
    env.runUntilIdle();
    EXPECT_EQ(c.serverRunStates().at("a"), "Skipped");
    EXPECT_EQ(presentedAlertTitle(), "Deploy 1 of 3?") << "a skipped server does not count";
    env.driver().answerAlert("Deploy");
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return presentedAlertTitle() == "Deploy 2 of 3?"; }, 20000ms));
    EXPECT_EQ(c.serverRunStates().at("b"), "Succeeded");
    EXPECT_EQ(presentedAlertMessage(), "C\nEmit \u2192 kind-c");
    env.driver().answerAlert("Deploy");
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return !c.dispatch()->isRunning(); }, 20000ms));
    env.runUntilIdle();
    EXPECT_EQ(emittedKinds(), (std::vector<std::string>{"kind-b", "kind-c"}));
    EXPECT_EQ(statusText(c), "Deployed to 2 servers: Send \u2192 B, C");
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::completed);
}

TEST_F(MultiSendTest, EveryServerSkippedOrNoneSelected) {
    auto& c = startMulti(MultiDispatchMode::oneByOne, {"a", "b"});
    tapSend();
    env.runUntilIdle();
    env.driver().answerAlert("Skip");
    env.runUntilIdle();
    env.driver().answerAlert("Skip");
    env.runUntilIdle();
    EXPECT_EQ(statusText(c), "No server was deployed.");
    EXPECT_EQ(c.serverRunStates(), (std::map<std::string, std::string>{{"a", "Skipped"}, {"b", "Skipped"}}));
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::pending);
    EXPECT_TRUE(server().requestsTo("/emit").empty());

    for (const char* id : {"a", "b"}) env.driver().tap(tarvo::share::roles::serverSelect(id));
    // Send is disabled with no server selected; the flow still refuses on its own.
    EXPECT_FALSE(control<platform::UIButton>(c, "sendButton")->enabled);
    c.sendTapped();
    env.runUntilIdle();
    EXPECT_EQ(statusText(c), "Select at least one server.");
}

// Decided: a server whose flow ended because the send was cancelled is never counted or shown
// as succeeded, and the share is never completed after the cancel.
TEST_F(MultiSendTest, CancelledServersNeverCountAsSucceeded) {
    auto& c = startMulti(MultiDispatchMode::all, {"a", "b"});
    server().addRule(Json{{"path", "/emit"}, {"stall", true}});
    tapSend();
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return !server().requestsTo("/emit").empty(); }, 20000ms));
    env.driver().tap(std::string(tarvo::share::roles::cancelButton));
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return !c.dispatch()->isRunning(); }, 30000ms));
    env.runUntilIdle();
    EXPECT_EQ(c.serverRunStates().at("a").rfind("Failed \u00b7 ", 0), 0u) << c.serverRunStates().at("a");
    EXPECT_EQ(c.serverRunStates().at("b"), "Waiting") << "nothing runs after the cancel";
    EXPECT_EQ(server().requestsTo("/emit").size(), 1u);
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::cancelled);
    EXPECT_EQ(outcomes, 1);
    EXPECT_FALSE(c.transferFinished());
}

TEST_F(MultiSendTest, AnApprovalAnsweredAfterTheCancelRunsNothing) {
    auto& c = startMulti(MultiDispatchMode::oneByOne, {"a"});
    tapSend();
    env.runUntilIdle();
    ASSERT_EQ(presentedAlertTitle(), "Deploy 1 of 1?");
    c.cancelTapped();
    env.driver().answerAlert("Deploy");
    env.runUntilIdle();
    EXPECT_TRUE(server().requestsTo("/emit").empty());
    EXPECT_EQ(c.serverRunStates().at("a"), "Waiting");
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::cancelled);
}

// Decided: a question still open when the share ends (its program exits, or Cancel is tapped
// behind it) is answered Skip: the send ends with the share instead of waiting for an answer no
// one will give, and nothing more is sent.
TEST_F(MultiSendTest, AQuestionOpenWhenTheShareEndsIsAnsweredSkip) {
    auto& c = startMulti(MultiDispatchMode::oneByOne, {"a", "b"});
    const auto keep = std::static_pointer_cast<tarvo::ShareViewController>(c.shared_from_this());
    tapSend();
    env.runUntilIdle();
    ASSERT_EQ(presentedAlertTitle(), "Deploy 1 of 2?");
    EXPECT_TRUE(env.endShare()) << "the send ended with the share";
    EXPECT_EQ(keep->presentedViewController(), nullptr) << "the question went with it, and none came after it";
    EXPECT_EQ(keep->serverRunStates().at("b"), "Waiting");
    EXPECT_TRUE(server().requestsTo("/emit").empty());
}

TEST_F(MultiSendTest, CancelBehindAnOpenQuestionAnswersItSkip) {
    auto& c = startMulti(MultiDispatchMode::oneByOne, {"a", "b"});
    tapSend();
    env.runUntilIdle();
    ASSERT_EQ(presentedAlertTitle(), "Deploy 1 of 2?");
    c.cancelTapped();
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return !c.dispatch()->isRunning(); }, 20000ms)) << env.dump();
    EXPECT_EQ(c.presentedViewController(), nullptr);
    EXPECT_TRUE(server().requestsTo("/emit").empty());
    EXPECT_EQ(c.cancelledSendText(), std::nullopt) << "nothing was done anywhere";
}

// A cancel takes back nothing already sent: the end of the share names what went where.
TEST_F(MultiSendTest, ACancelledSendNamesWhatWasAlreadyDone) {
    auto& c = startMulti(MultiDispatchMode::all, {"a", "b", "c"});
    server().addRule(Json{{"path", "/emit"}, {"stall", true}, {"skip", 1}});
    tapSend();
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return server().requestsTo("/emit").size() == 2; }, 20000ms));
    env.driver().tap(std::string(tarvo::share::roles::cancelButton));
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return !c.dispatch()->isRunning(); }, 30000ms));
    env.runUntilIdle();
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::cancelled);
    // B's event was posted and never answered: it may have reached B.
    EXPECT_EQ(c.cancelledSendText(),
              "Cancelled after 1 of 3 servers deployed: Send \u2192 A; item 1/1 may have reached B.");
    EXPECT_EQ(c.serverRunStates().at("a"), "Succeeded");
}

}  // namespace
}  // namespace share_test
