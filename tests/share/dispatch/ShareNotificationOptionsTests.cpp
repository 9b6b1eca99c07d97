// The run's notification and readiness controls on the share screen: one switch per lifecycle
// event, the events and readiness a lifetime change brings, the readiness menu and value field,
// and the texts that say where notifications go.
#include "tests/share/dispatch/SendFlowFixture.h"

namespace share_test {
namespace {

using namespace platform;
using tarvo::ShareReadinessRule;
using E = tarvo::ShareRunNotificationEvent;
using Kind = ShareReadinessRule::Kind;

// Fixture for the share screen's notification and readiness controls: each test builds its own
// environment with one server, "a", and a stored draft that runs a command after the upload.
class NotificationOptionsTest : public ::testing::Test {
protected:
    // Saves the server and a normalized draft (upload, then run ./run.sh) to the app-group
    // defaults before env.start, so the controller opens on that draft; redraw builds the controls
    // the tests look up.
    tarvo::ShareViewController& start(bool pushes, bool failuresOnly = false) {
        Json s = env.server("a", "Box", pushes);
        // The failures-only flag is stored on the server record itself, beside the pushes flag
        // that env.server sets.
        s["runCompletionPushFailuresOnly"] = failuresOnly;
        env.setServers(Json::array({s}));
        tarvo::share::Draft d;
        d.serverId = "a";
        d.action = tarvo::share::ShareAction::upload;
        d.postUploadAction = tarvo::share::PostUploadAction::run;
        d.deployCommand = "./run.sh";
        auto store = tarvo::share::ServerDraftStore::load(env.appGroupDefaults());
        store.byServer["a"] = tarvo::share::Draft::normalized(d);
        store.save(env.appGroupDefaults());
        auto& c = *env.start({env.textItem("x")});
        redraw(c);
        return c;
    }
    // Segment 1 picks "Keep running"; any other value picks "Run once", so the tests pass only 0
    // or 1.
    void pickLifetime(tarvo::ShareViewController& c, int segment) {
        env.driver().chooseSegment(std::string(tarvo::share::roles::expectedLifetimeControl),
                                   segment == 1 ? "Keep running" : "Run once");
    }
    // Reads the events back from the saved store rather than the controller, so a test can tell
    // that a change was written out; .at throws if no draft for "a" was saved.
    std::set<E> storedEvents() {
        return tarvo::share::ServerDraftStore::load(env.appGroupDefaults()).byServer.at("a").notificationPolicy.events;
    }
    ShareTestEnvironment env;
};

TEST_F(NotificationOptionsTest, OneSwitchPerEventShownOnlyForARecipe) {
    auto& c = start(true);
    std::size_t switches = 0;
    // Counts every switch inside every row; nine means one switch for each lifecycle event.
    for (const auto& row : control<platform::UIStackView>(c, "notificationOptionsStack")->arrangedSubviews()) {
        for (const auto& view : row->subviews()) switches += dynamic_cast<const UISwitch*>(view.get()) != nullptr;
    }
    ASSERT_EQ(switches, 9u);
    std::vector<std::string> ids;
    // Each row must be a stack view whose last arranged subview is the switch; its accessibility
    // identifier gives the event, so the list checks both which events appear and their order.
    for (const auto& row : control<platform::UIStackView>(c, "notificationOptionsStack")->arrangedSubviews()) {
        auto stack = std::dynamic_pointer_cast<UIStackView>(row);
        ASSERT_TRUE(stack);
        ids.push_back(stack->arrangedSubviews().back()->accessibilityIdentifier);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"accepted", "ready", "waiting_for_input", "succeeded", "degraded",
                                             "failed", "stopped_unexpectedly", "cancelled", "lost"}));
    // The disclosure button shows as soon as a run follows the upload, but the options stay folded
    // until it is tapped.
    EXPECT_FALSE(control<platform::UIButton>(c, "notificationDisclosureButton")->hidden);
    EXPECT_TRUE(control<platform::UIStackView>(c, "notificationOptionsStack")->hidden) << "collapsed at first";
    control<platform::UIButton>(c, "notificationDisclosureButton")->sendActions(UIControlEvents::touchUpInside);
    redraw(c);
    EXPECT_FALSE(control<platform::UIStackView>(c, "notificationOptionsStack")->hidden);
    EXPECT_EQ(control<platform::UIButton>(c, "notificationDisclosureButton")->configuration->image, "bell.fill");

    // Without a recipe, and for an emit, there is nothing to be notified of.
    auto& driver = env.driver();
    // Taking the post-upload run away hides both the button and the options; choosing Run brings
    // the button back.
    driver.chooseMenuItem("postUploadButton", {"None"});
    EXPECT_TRUE(control<platform::UIButton>(c, "notificationDisclosureButton")->hidden);
    EXPECT_TRUE(control<platform::UIStackView>(c, "notificationOptionsStack")->hidden);
    driver.chooseMenuItem("postUploadButton", {"Run"});
    EXPECT_FALSE(control<platform::UIButton>(c, "notificationDisclosureButton")->hidden);
    driver.chooseSegment("actionControl", "Emit");
    EXPECT_TRUE(control<platform::UIButton>(c, "notificationDisclosureButton")->hidden)
        << "no notifications for an emit";
}

TEST_F(NotificationOptionsTest, ASwitchChangesTheEventsAndLifetimeChangesNoLongerReplaceThem) {
    auto& c = start(true);
    // With pushes on, "Keep running" fills in its default events; succeeded, degraded and
    // cancelled are not among them.
    pickLifetime(c, 1);
    EXPECT_EQ(c.snapshot().draft.notificationPolicy.events,
              (std::set<E>{E::accepted, E::ready, E::waitingForInput, E::failed, E::stoppedUnexpectedly, E::lost}));
    EXPECT_EQ(control<platform::UISwitch>(c, "ready")->on, true);

    // Turning one switch off marks the policy as customized, and from then on a lifetime change
    // keeps the events the user chose.
    control<platform::UISwitch>(c, "ready")->tapped();  // off
    EXPECT_TRUE(c.snapshot().draft.notificationPolicyCustomized);
    EXPECT_EQ(c.snapshot().draft.notificationPolicy.events.count(E::ready), 0u);
    EXPECT_EQ(storedEvents(), c.snapshot().draft.notificationPolicy.events) << "saved at once";
    const auto chosen = c.snapshot().draft.notificationPolicy.events;
    // Going to "Run once" and back to "Keep running" would replace the events with the defaults if
    // the policy were not customized.
    pickLifetime(c, 0);
    pickLifetime(c, 1);
    EXPECT_EQ(c.snapshot().draft.notificationPolicy.events, chosen);
    // The button title is "Notify me · " followed by the policy's own summary.
    EXPECT_EQ(control<platform::UIButton>(c, "notificationDisclosureButton")->configuration->title,
              "Notify me \u00b7 " + c.snapshot().draft.notificationPolicy.summary());
}

// With pushes off on the server, "Keep running" brings no events, and the subtitle says so.
TEST_F(NotificationOptionsTest, PushesOffEmptyTheEvents) {
    auto& c = start(false);
    pickLifetime(c, 1);
    EXPECT_TRUE(c.snapshot().draft.notificationPolicy.events.empty());
    EXPECT_EQ(control<platform::UIButton>(c, "notificationDisclosureButton")->configuration->subtitle,
              "No lifecycle alerts");
}

TEST_F(NotificationOptionsTest, LifetimeBringsItsReadinessAndTheMenuKeepsValues) {
    auto& c = start(true);
    pickLifetime(c, 1);
    // "Keep running" brings a survived rule with these fixed values; the button title is built
    // from the rule's title.
    EXPECT_EQ(c.snapshot().draft.readinessRule, (ShareReadinessRule{Kind::survived, 3, "", "", 200}));
    EXPECT_EQ(control<platform::UIButton>(c, "readinessButton")->configuration->title,
              "Ready when: " + c.snapshot().draft.readinessRule.title());
    EXPECT_EQ(control<platform::UITextField>(c, "readinessValueField")->placeholder, "Text written to the run log");

    // Typing while the rule takes no value changes nothing.
    control<platform::UITextField>(c, "readinessValueField")->text = "ignored";
    // The survived rule takes no value, so the edit is dropped and the rule's kind stays the same.
    control<platform::UITextField>(c, "readinessValueField")->sendActions(UIControlEvents::editingChanged);
    EXPECT_EQ(c.snapshot().draft.readinessRule.kind, Kind::survived);

    // A menu is opened on the screen as the last turn drew it.
    auto choose = [&](const std::string& title) {
        // The menu is rebuilt on each draw, so the test redraws before searching it, and again
        // after the action so the field and button show the new rule.
        redraw(c);
        auto found = findMenuAction(*control<platform::UIButton>(c, "readinessButton")->menu, {title});
        ASSERT_TRUE(found.action) << found.error;
        found.action->perform();
        redraw(c);
    };
    choose("Log contains text");
    // The typed value is trimmed before it is stored: "  listening on  " becomes "listening on".
    control<platform::UITextField>(c, "readinessValueField")->text = "  listening on  ";
    control<platform::UITextField>(c, "readinessValueField")->sendActions(UIControlEvents::editingChanged);
    redraw(c);
    EXPECT_EQ(c.snapshot().draft.readinessRule.pattern, "listening on");
    // Choosing the same kind again keeps the stored pattern and puts it back in the field.
    choose("Log contains text");
    EXPECT_EQ(c.snapshot().draft.readinessRule.pattern, "listening on") << "the pattern typed earlier is kept";
    EXPECT_EQ(control<platform::UITextField>(c, "readinessValueField")->text, "listening on");
    // Only the chosen item is checked: child 2 is on and child 1 is off after this choice.
    choose("Process survives 10 seconds");
    EXPECT_TRUE(
        std::get<std::shared_ptr<UIAction>>(control<platform::UIButton>(c, "readinessButton")->menu->children[2])
            ->state == UIAction::State::on);
    EXPECT_TRUE(
        std::get<std::shared_ptr<UIAction>>(control<platform::UIButton>(c, "readinessButton")->menu->children[1])
            ->state == UIAction::State::off);
    choose("HTTP endpoint responds");
    EXPECT_EQ(
        control<platform::UITextField>(c, "readinessValueField")->placeholder.find("/health") != std::string::npos,
        true);
    // A menu choice is saved to the store straight away, as a switch change is.
    EXPECT_EQ(tarvo::share::ServerDraftStore::load(env.appGroupDefaults()).byServer.at("a").readinessRule.kind,
              Kind::httpResponds);

    // "Run once" resets the rule to kind none with these default values.
    pickLifetime(c, 0);
    EXPECT_EQ(c.snapshot().draft.readinessRule, (ShareReadinessRule{Kind::none, 0, "", "", 200}));
}

TEST_F(NotificationOptionsTest, DeliveryStatusTexts) {
    auto& c = start(true);
    pickLifetime(c, 1);
    redraw(c);
    const std::string missing =
        *control<platform::UIButton>(c, "notificationDisclosureButton")->configuration->subtitle;
    // With no device ID stored, the subtitle reports that delivery cannot happen, even though the
    // relay and its token have fallbacks.
    EXPECT_EQ(missing, "Cannot deliver \u00b7 missing device ID") << "the relay falls back, the token is the server's";

    // The relay URL and its token go to the app-group defaults, but the device ID goes to the
    // standard defaults; the subtitle reads both stores.
    env.appGroupDefaults().set("push.relayBaseURL", PropertyList(std::string("https://relay.example/v1")));
    env.appGroupDefaults().set("push.relayAuthToken", PropertyList(std::string("relay-secret")));
    env.standardDefaults().set("push.deviceId", PropertyList(std::string("abcdef0123456789")));
    redraw(c);
    // The subtitle shows the relay's host and a shortened device ID, made of its first 8 and last
    // 4 characters: "abcdef0123456789" gives "abcdef01…6789".
    EXPECT_EQ(control<platform::UIButton>(c, "notificationDisclosureButton")->configuration->subtitle,
              "Per Job \u00b7 relay.example \u2192 abcdef01\u20266789");
    // The token set in the defaults replaces the server's token, the label is the server's name,
    // and the identity is 64 characters long.
    const auto delivery = c.settings().notificationDelivery(c.snapshot().servers.front());
    EXPECT_EQ(delivery.authToken, "relay-secret");
    EXPECT_EQ(delivery.serverLabel, "Box");
    EXPECT_EQ(delivery.serverIdentity.size(), 64u);
}

}  // namespace
}  // namespace share_test
