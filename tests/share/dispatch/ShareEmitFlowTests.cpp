// The emit flow over loopback sockets: each shared item posted to the receptionist with its
// kind, meta and route headers, the hand-off to the last event, and the ways it fails.
#include "Shared/ShareLaunchHandoff.h"
#include "tests/share/dispatch/SendFlowFixture.h"

namespace share_test {
namespace {

using namespace platform;
using tarvo::share::ShareAction;

// Fixture over the shared send-flow setup that adds helpers for drafts aimed at a
// receptionist-backed server and for reading back the stored launch hand-off.
class EmitFlowTest : public SendFlowTest {
protected:
    // Starts from the environment's server entry and copies in the loopback server's receptionist
    // token, which the first test expects back as both X-Auth-Token and the Bearer value.
    Json receptionistServer(const std::string& id, const std::string& name) {
        Json s = env.server(id, name);
        s["receptionistToken"] = server().options().receptionistToken;
        return s;
    }
    // The kind is left empty on purpose: the first test expects such a draft to go out with
    // X-Event-Kind and requested_kind both set to "clipboard".
    tarvo::share::Draft emitDraft(const std::string& id) {
        tarvo::share::Draft d;
        d.serverId = id;
        d.action = ShareAction::emit;
        d.kind = "";
        d.openOnNextLaunch = true;
        return d;
    }
    // Yields nullopt when no hand-off was written, so the failure tests can assert that nothing
    // was stored.
    std::optional<std::string> storedHandoff() { return env.appGroupDefaults().string("share.launchHandoff.json"); }
};

TEST_F(EmitFlowTest, TwoTextItemsWithTheirHeadersAndTheHandOffToTheLastEvent) {
    // The same flow runs twice, once with a route and once without. The server is reset each pass
    // so that requestsTo only counts that pass's requests.
    for (bool routed : {true, false}) {
        SCOPED_TRACE(routed ? "with a route" : "without a route");
        server().reset();
        env.setServers(Json::array({receptionistServer("a", "Box")}));
        storeDraft(emitDraft("a"));
        // The reply-to a share starts with is the app's default one.
        if (routed) {
            // The stored value "ops, dev" is expected to reach the route header split and trimmed
            // into ["ops","dev"].
            env.appGroupDefaults().set("emit.defaultReplyTo", PropertyList(std::string("ops, dev")));
        } else {
            env.appGroupDefaults().removeObject("emit.defaultReplyTo");
        }
        auto& c =
            *env.start({env.textItem("first note"), env.textItem("second note")}, std::string("com.apple.mobilenotes"));
        // Set up before sending so that outcomes counts completions; the test then expects exactly
        // one for two items.
        watchOutcomes();
        sendAndWait();

        // Requests are listed in arrival order, so index 0 must carry the first item's text.
        const Json emits = server().requestsTo("/emit");
        ASSERT_EQ(emits.size(), 2u);
        EXPECT_EQ(emits[0]["body_text"], "first note");
        EXPECT_EQ(emits[1]["body_text"], "second note");
        for (const auto& r : emits) {
            SCOPED_TRACE(r["headers"].dump());
            ASSERT_TRUE(hasHeader(r, "X-Substrate-Meta"));
            EXPECT_EQ(header(r, "X-Event-Kind"), "clipboard");
            EXPECT_EQ(header(r, "X-Device-ID"), "iphone");
            EXPECT_EQ(header(r, "X-App-Flavor"), "tarvo");
            EXPECT_EQ(header(r, "X-Auth-Token"), "rcpt-token");
            EXPECT_EQ(header(r, "Authorization"), "Bearer rcpt-token");
            EXPECT_EQ(header(r, "Content-Type"), "text/plain; charset=utf-8");
            EXPECT_EQ(parseJson(header(r, "X-Substrate-Meta")),
                      Json::parse(R"({"schema":1,"note":"share_extension","via":"ios_share","type_key":"text",
                          "bias_key":"text@com.apple.mobilenotes","requested_kind":"clipboard",
                          "source_bundle_id":"com.apple.mobilenotes"})"));
            if (routed) {
                EXPECT_EQ(parseJson(header(r, "X-Substrate-Route")),
                          Json::parse(R"({"schema":1,"reply_to":["ops","dev"]})"));
            } else {
                EXPECT_FALSE(hasHeader(r, "X-Substrate-Route")) << "no route, no header";
            }
        }
        EXPECT_EQ(statusText(c), "Sent");
        EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::completed);
        EXPECT_EQ(outcomes, 1);
        const auto handoff = tarvo::ShareLaunchHandoff::fromJson(parseJson(storedHandoff().value_or("{}")));
        EXPECT_EQ(handoff.kind, "open_event");
        // rfind with position 0 acts as a prefix check: the path must begin with "events/evt-".
        EXPECT_EQ(handoff.path.rfind("events/evt-", 0), 0u) << handoff.path;
        // Rebuilds the expected path from the second request's body_file parent directory name
        // plus its X-File-Name, so the hand-off must point at the last event rather than the
        // first.
        EXPECT_EQ(
            handoff.path,
            "events/" +
                std::filesystem::path(emits[1]["body_file"].get<std::string>()).parent_path().filename().string() +
                "/" + header(emits[1], "X-File-Name"))
            << "the last event";
        EXPECT_EQ(handoff.title, "Continue in Tarvo");
        EXPECT_NE(handoff.urlString.find("action=open_event"), std::string::npos);
        // Releasing the controller and clearing the stored hand-off keeps the second pass from
        // seeing the first pass's result.
        env.releaseController();
        env.appGroupDefaults().removeObject("share.launchHandoff.json");
    }
}

TEST_F(EmitFlowTest, ReceptionistErrorsAreListed) {
    env.setServers(Json::array({receptionistServer("a", "Box")}));
    storeDraft(emitDraft("a"));
    auto& c = *env.start({env.textItem("one"), env.textItem("two")});
    // The expected status reports exactly one failure out of two requests, so this 507 rule
    // applies to only one of them.
    server().addRule(Json{{"path", "/emit"}, {"status", 507}, {"body", "quota exceeded"}, {"skip", 1}});
    sendAndWait();
    EXPECT_EQ(server().requestsTo("/emit").size(), 2u) << "the other item is still sent";
    EXPECT_EQ(statusText(c), "Done with 1 error(s):\nReceptionist HTTP 507: quota exceeded");
    EXPECT_EQ(c.dispatch()->status(), statusText(c));
    // A partial failure stores no hand-off, leaves the request pending and re-enables the send
    // button.
    EXPECT_FALSE(storedHandoff());
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::pending);
    EXPECT_TRUE(control<platform::UIButton>(c, "sendButton")->enabled);
}

TEST_F(EmitFlowTest, NoTokenOrAddressIsRefusedBeforeAnyRequest) {
    Json blank = env.server("a", "Box");
    // A token holding only a space is expected to count as missing.
    blank["token"] = " ";
    Json noURL = env.server("b", "Nowhere");
    // An ftp address is expected to be rejected as an invalid receptionist URL.
    noURL["urlString"] = "ftp://example";
    env.setServers(Json::array({blank, noURL}));
    for (const auto& [id, text] : std::vector<std::pair<std::string, std::string>>{
             {"a", "Missing receptionist token."}, {"b", "Invalid receptionist URL."}}) {
        SCOPED_TRACE(id);
        storeDraft(emitDraft(id));
        // Points the last-used server at this id; the assertion below checks that the controller
        // picked it up before sending.
        env.appGroupDefaults().set("share.lastServerId", PropertyList(id));
        auto& c = *env.start({env.textItem("x")});
        ASSERT_EQ(c.snapshot().draft.serverId, id);
        sendAndWait();
        EXPECT_EQ(statusText(c), text);
        EXPECT_EQ(c.dispatch()->status(), text);
        env.releaseController();
    }
    // Both refusals happen before any network call, so the loopback server saw nothing.
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(EmitFlowTest, CancelBetweenItemsSendsNothingMore) {
    env.setServers(Json::array({receptionistServer("a", "Box")}));
    storeDraft(emitDraft("a"));
    auto& c = *env.start({env.textItem("one"), env.textItem("two")});
    watchOutcomes();
    // Stalls /emit so the first request stays open; cancel is tapped only after it arrives,
    // proving the second item is never sent.
    server().addRule(Json{{"path", "/emit"}, {"stall", true}});
    tapSend();
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return !server().requestsTo("/emit").empty(); }, 20000ms));
    env.driver().tap(std::string(tarvo::share::roles::cancelButton));
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return !c.dispatch()->isRunning(); }, 30000ms));
    env.runUntilIdle();
    EXPECT_EQ(server().requestsTo("/emit").size(), 1u);
    EXPECT_EQ(env.context().outcome().state, NSExtensionContext::RequestState::cancelled);
    EXPECT_EQ(outcomes, 1);
    EXPECT_NE(statusText(c), "Sent");
    EXPECT_TRUE(c.dispatch()->cancelled());
    EXPECT_FALSE(storedHandoff());
}

}  // namespace
}  // namespace share_test
