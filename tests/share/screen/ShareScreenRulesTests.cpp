// The small rules of the share controller as tables: the tickets set aside at start-up, the
// stored modes, what a send locks, whom it goes to, what a disclosure folds, badge texts and the
// keyboard's arithmetic.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Model/SendState.h"
#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "TarvoShareExtension/Share/Screen/BadgeText.h"
#include "TarvoShareExtension/Share/Screen/KeyboardAvoidance.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenBuilders.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "TarvoShareExtension/Share/Screen/ShareState.h"

namespace {

using namespace tarvo;
using namespace tarvo::share;
using platform::CGRect;

// Builds a plain-text provider that differs only by its suggested name, so the sidecar split below
// is decided by that name alone; nullopt leaves the provider unnamed.
std::shared_ptr<platform::NSItemProvider> named(std::optional<std::string> name) {
    auto p = platform::NSItemProvider::withItem(std::string("x"), "public.plain-text");
    p->setSuggestedName(std::move(name));
    return p;
}

// Letter case is ignored, so "Batch.NVK-DEPLOY.JSON" is a deployment ticket. A name that only
// contains the ticket suffix, like "x.nvk-deploy.json.txt", stays an item, and so does an unnamed
// provider. The items keep the order they were passed in: photo, unnamed, lookalike.
TEST(ShareStartupRules, TicketsAreSetAsideByTheirNamesIgnoringCase) {
    auto photo = named("IMG_1.jpg");
    auto deploy = named("Batch.NVK-DEPLOY.JSON");
    auto reply = named("r.nvk-return.json");
    auto unnamed = named(std::nullopt);
    auto lookalike = named("x.nvk-deploy.json.txt");
    const SharedItems shared = separateSidecars({photo, deploy, unnamed, reply, lookalike});
    EXPECT_EQ(shared.deploymentSidecars, ProviderList{deploy});
    EXPECT_EQ(shared.returnSidecars, ProviderList{reply});
    EXPECT_EQ(shared.items, (ProviderList{photo, unnamed, lookalike}));
}

TEST(ShareStartupRules, StoredModesNeedTheExactText) {
    using S = std::optional<std::string>;
    // Only the exact lowercase "multi" gives multi mode; a capital letter, a leading space, an
    // empty text and a missing value all fall back to single.
    EXPECT_EQ(storedServerMode(S("multi")), ServerMode::multi);
    for (const S& other : {S("Multi"), S(" multi"), S(""), S(std::nullopt)}) {
        EXPECT_EQ(storedServerMode(other), ServerMode::single);
    }
    // The dispatch mode is just as strict: "oneByOne" is read, while "onebyone" falls back to all.
    EXPECT_EQ(storedMultiDispatchMode(S("oneByOne")), MultiDispatchMode::oneByOne);
    EXPECT_EQ(storedMultiDispatchMode(S("onebyone")), MultiDispatchMode::all);
    // The retired keys are counted, so adding or dropping one fails here until the count follows;
    // the start-up test that removes them walks the same list.
    EXPECT_EQ(retiredDraftSettingsKeys().size(), 14u);
}

// Busy locks every control but turns the spinner on; completed locks all of them and leaves the
// spinner off. The mode control needs two or more servers and no linked deployment, and the server
// button also needs single mode. Browse needs at least one server. Send needs items in single
// mode, even with no servers, and a selected target as well in multi mode; a linked deployment
// needs only a target. Make automatic needs a project and at least one addressed server.
TEST(SendStateRules, WhatABusyScreenAllows) {
    struct Case {
        const char* name;
        BusyInputs in;
        BusyControlStates expected;
    } cases[] = {
        // busy, finished, servers, mode, linked, providers, targets, project, addressed
        // -> form, mode, server button, browse, send, spinner, regular deploy, make automatic
        {"idle, two servers, items",
         {false, false, 2, ServerMode::single, false, 1, 1, true, 1},
         {true, true, true, true, true, false, true, true}},
        {"busy",
         {true, false, 2, ServerMode::single, false, 1, 1, true, 1},
         {false, false, false, false, false, true, false, false}},
        {"one server",
         {false, false, 1, ServerMode::single, false, 1, 1, false, 1},
         {true, false, false, true, true, false, true, false}},
        {"multi mode",
         {false, false, 3, ServerMode::multi, false, 1, 2, true, 2},
         {true, true, false, true, true, false, true, true}},
        {"multi mode, nothing selected",
         {false, false, 3, ServerMode::multi, false, 1, 0, true, 0},
         {true, true, false, true, false, false, true, false}},
        {"no servers",
         {false, false, 0, ServerMode::single, false, 1, 0, false, 0},
         {true, false, false, false, true, false, true, false}},
        {"nothing to send",
         {false, false, 2, ServerMode::single, false, 0, 1, false, 1},
         {true, true, true, true, false, false, true, false}},
        {"linked deployment",
         {false, false, 2, ServerMode::multi, true, 0, 1, false, 0},
         {true, false, false, true, true, false, true, false}},
        {"linked deployment, no target",
         {false, false, 2, ServerMode::multi, true, 0, 0, false, 0},
         {true, false, false, true, false, false, true, false}},
        {"linked deployment under way",
         {true, false, 2, ServerMode::multi, true, 0, 1, false, 0},
         {false, false, false, false, false, true, false, false}},
        {"completed",
         {false, true, 2, ServerMode::single, false, 1, 1, true, 1},
         {false, false, false, false, false, false, false, false}},
    };
    // The case name goes with each failure so a broken row can be told apart.
    for (const auto& c : cases) EXPECT_EQ(busyControlStates(c.in), c.expected) << c.name;
}

TEST(SendStateRules, SendTargetsAreTheSelectedServersElseTheScreensServer) {
    auto server = [](std::string id) {
        ServerProfile p;
        p.id = std::move(id);
        return p;
    };
    // Two profiles may carry one id: a Send still goes there once, as the first of them.
    ShareState state;
    // The fourth profile repeats id "b" under another name; the loop below checks that no target
    // ever carries that name, so the earlier "b" is the one sent to.
    state.servers = {server("a"), server("b"), server("c"), server("b")};
    state.servers[3].name = "second b";
    struct Case {
        const char* name;
        ServerMode mode;
        std::set<std::string> selected;
        std::string screenServerID;
        bool activeConfigured;
        std::vector<std::string> expected;  // ids; "act" is the active server
        bool asksActive;
    };
    const std::vector<Case> cases = {
        {"single: the draft's server", ServerMode::single, {"c"}, "b", true, {"b"}, false},
        {"single: a stale id falls back to the active server", ServerMode::single, {}, "gone", true, {"act"}, true},
        {"single: no id, the active server", ServerMode::single, {}, "", true, {"act"}, true},
        {"single: neither", ServerMode::single, {}, "gone", false, {}, true},
        {"multi: selected in list order", ServerMode::multi, {"c", "a"}, "b", true, {"a", "c"}, false},
        {"multi: each id once, stale ids name nobody", ServerMode::multi, {"b", "gone"}, "a", true, {"b"}, false},
        {"multi: none selected sends nowhere", ServerMode::multi, {}, "a", true, {}, false},
    };
    // Each case overwrites mode and selection on the one shared state; the server list stays as
    // set above.
    for (const auto& c : cases) {
        state.serverMode = c.mode;
        state.selectedServerIDs = c.selected;
        bool asked = false;
        // The active-server lookup flags that it was called, so each case can check whether
        // screenServer fell back to it: it does for an id that is empty or names no listed server,
        // and not for "b" or "a".
        const ActiveServer active = [&]() -> std::optional<ServerProfile> {
            asked = true;
            if (!c.activeConfigured) return std::nullopt;
            return server("act");
        };
        std::vector<std::string> ids;
        // In single mode the only target is the screen's server, so the draft's "b" wins over the
        // selection {"c"}. In multi mode the targets are the selected ids that name listed
        // servers, in list order and each once: {"c", "a"} gives a then c, and {"b", "gone"} gives
        // only b.
        for (const auto& target : sendServers(state.servers, state.serverMode, state.selectedServerIDs,
                                              screenServer(state, c.screenServerID, active))) {
            ids.push_back(target.id);
            EXPECT_NE(target.name, "second b") << c.name;
        }
        EXPECT_EQ(ids, c.expected) << c.name;
        EXPECT_EQ(asked, c.asksActive) << c.name << ": the active server is read only when the screen's is stale";
    }
    // The notifications go with the screen's server in either mode.
    state.serverMode = ServerMode::multi;
    // screenServer resolves the same way in multi mode: a listed id is returned without asking for
    // the active server, a stale one falls back to it, and with no active server the result is
    // empty.
    EXPECT_EQ(screenServer(state, "c", [] { return std::optional<ServerProfile>(); })->id, "c");
    EXPECT_EQ(screenServer(state, "gone", [&] { return std::optional(server("act")); })->id, "act");
    EXPECT_FALSE(screenServer(state, "gone", [] { return std::optional<ServerProfile>(); }));
    // The status text a send shows at once is pinned here; the send tests read it back from the
    // screen.
    EXPECT_EQ(kPreparingText, "Preparing\u2026");
}

// A disclosure opens and shuts its own section and no other.
TEST(ShareStateRules, EachDisclosureFoldsItsOwnSection) {
    using F = FoldedSection;
    // Each section is paired with a pointer to the ShareState flag it should fold, and opened
    // reads all five flags through those pointers in this order.
    const std::pair<F, bool ShareState::*> sections[] = {
        {F::otherServers, &ShareState::otherServersExpanded},
        {F::advancedUploadOptions, &ShareState::advancedUploadOptionsExpanded},
        {F::artifactScripts, &ShareState::artifactScriptsExpanded},
        {F::artifactDetails, &ShareState::artifactDetailsExpanded},
        {F::notificationOptions, &ShareState::notificationOptionsExpanded},
    };
    const auto opened = [&](const ShareState& s) {
        std::vector<bool> out;
        for (const auto& [section, flag] : sections) out.push_back(s.*flag);
        return out;
    };
    // Every section starts from a fresh state with all five flags false: one toggle must raise
    // only its own flag, and a second must lower it again.
    for (std::size_t i = 0; i < std::size(sections); ++i) {
        ShareState state;
        toggleFolded(state, sections[i].first);
        std::vector<bool> expected(std::size(sections), false);
        expected[i] = true;
        EXPECT_EQ(opened(state), expected) << i;
        toggleFolded(state, sections[i].first);
        EXPECT_EQ(opened(state), std::vector<bool>(std::size(sections), false)) << i;
    }
    // The per-server expansion and the linked-target selection are id sets: a toggle inserts an
    // absent id and removes a present one.
    ShareState state;
    toggleServerExpanded(state, "a");
    toggleLinkedTarget(state, "t1");
    EXPECT_EQ(state.expandedServerIDs, std::set<std::string>{"a"});
    EXPECT_EQ(state.selectedLinkedTargetIDs, std::set<std::string>{"t1"});
    toggleServerExpanded(state, "a");
    toggleLinkedTarget(state, "t1");
    EXPECT_TRUE(state.expandedServerIDs.empty());
    EXPECT_TRUE(state.selectedLinkedTargetIDs.empty());
}

TEST(BadgeTextRules, SuccessBadge) {
    // The count reads "once" for 1 and "N times" otherwise, zero included. The exact-evidence flag
    // appends a phrase and, below, picks the seal symbol instead of the circle.
    EXPECT_EQ(successBadgeAccessibilityLabel(1, false), "Succeeded here once");
    EXPECT_EQ(successBadgeAccessibilityLabel(3, true), "Succeeded here 3 times with exact evidence");
    EXPECT_EQ(successBadgeAccessibilityLabel(0, false), "Succeeded here 0 times");
    EXPECT_EQ(successBadgeSymbolName(true), "checkmark.seal.fill");
    EXPECT_EQ(successBadgeSymbolName(false), "checkmark.circle.fill");
}

// The first line that mentions success is found regardless of case ("SUCCEEDED", "succeed often"),
// and only that line is read. A count followed by an x or a multiplication sign, with or without a
// space, becomes "N×". In the third row "succeed often" has no count, so the later "9x" is never
// reached. "5 times" and a digit run ending in "y" carry no such marker and give nothing.
TEST(BadgeTextRules, CompactSuccessCountFromTheFirstLineThatMentionsSuccess) {
    using Lines = std::vector<std::string>;
    using R = std::optional<std::string>;
    struct Case {
        Lines evidence;
        R expected;
    } cases[] = {
        {{"Score 12", "SUCCEEDED 4 x on this server"}, R("4\u00d7")},
        {{"succeeded 12\u00d7 before"}, R("12\u00d7")},
        {{"ran 3x", "succeed often", "succeeded 9x"}, std::nullopt},  // only the first success line
        {{"ran 3x"}, std::nullopt},
        {{}, std::nullopt},
        {{"succeeded 5 times"}, std::nullopt},
        {{"succeeded " + std::string(20000, '7') + "y"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(compactSuccessBadge(c.evidence), c.expected);
}

// With the root's bottom at 844 and 34 of safe area, a keyboard top at 500 gives an overlap of 844
// − 34 − 500 = 310. A top at 810 or below gives zero, never a negative value. The content inset
// adds 24 to a positive overlap (310 + 24 = 334) and stays zero for zero.
TEST(KeyboardRules, OverlapAndInsets) {
    // Root bottom at 844, safe area 34 below.
    EXPECT_EQ(keyboardOverlap(844, 500, 34), 310);
    EXPECT_EQ(keyboardOverlap(844, 810, 34), 0) << "at the safe area's edge";
    EXPECT_EQ(keyboardOverlap(844, 844, 34), 0) << "below it";
    EXPECT_EQ(keyboardBottomContentInset(310), 334);
    EXPECT_EQ(keyboardBottomContentInset(0), 0) << "no margin without overlap";

    // The end frame's top is 500, so a keyboard that stays shown gives the same 310 as above.
    // Hiding forces zero whatever the frame, and a missing end frame returns the previous overlap
    // passed last, 100.
    const CGRect frame(0, 500, 390, 344);
    EXPECT_EQ(keyboardOverlapAfter(true, frame, 844, 34, 100), 0) << "hiding";
    EXPECT_EQ(keyboardOverlapAfter(false, frame, 844, 34, 100), 310);
    EXPECT_EQ(keyboardOverlapAfter(false, std::nullopt, 844, 34, 100), 100) << "no end frame keeps the overlap";

    // The caret rectangle grows by 12 on each side and by 28 above and below, so (10, 100, 2, 20)
    // becomes (−2, 72, 26, 76). A field grows by 8 on each side and the same 28 vertically, so (0,
    // 0, 100, 34) becomes (−8, −28, 116, 90).
    EXPECT_EQ(caretFocusRect(CGRect(10, 100, 2, 20)), CGRect(-2, 72, 26, 76));
    EXPECT_EQ(fieldFocusRect(CGRect(0, 0, 100, 34)), CGRect(-8, -28, 116, 90));
}

TEST(KeyboardRules, NotificationDefaults) {
    platform::Notification n{platform::UIKeyboard::willChangeFrameNotification, {}};
    KeyboardAnimation a = keyboardAnimation(n);
    EXPECT_EQ(a.duration, 0.25);
    EXPECT_EQ(a.curve, 0);
    n.userInfo[platform::UIKeyboard::animationDurationKey] = 0.4;
    n.userInfo[platform::UIKeyboard::animationCurveKey] = 7.0;
    a = keyboardAnimation(n);
    EXPECT_EQ(a.duration, 0.4);
    EXPECT_EQ(a.curve, 7);
    n.userInfo[platform::UIKeyboard::animationDurationKey] = std::string("slow");
    EXPECT_EQ(keyboardAnimation(n).duration, 0.25) << "not a number";
}

TEST(ShareScreenRolesTest, RolesAreFieldNamesAndItemsCarryTheirIdentity) {
    // A plain role is the field name itself. An item's role appends its identity after a colon,
    // and a server's entry chip joins the server id and the path with colons.
    EXPECT_EQ(roles::sendButton, "sendButton");
    EXPECT_EQ(roles::serverRow("a"), "serverRow:a");
    EXPECT_EQ(roles::serverSelect("a"), "serverSelect:a");
    EXPECT_EQ(roles::serverExpand("a"), "serverExpand:a");
    EXPECT_EQ(roles::entryChip("app/deploy.sh"), "entryChip:app/deploy.sh");
    EXPECT_EQ(roles::serverEntryChip("a", "app/deploy.sh"), "serverEntryChip:a:app/deploy.sh");
    const auto& all = roles::controlRoles();
    // Collecting the roles into a set shrinks the count only if some role repeats, so equal sizes
    // mean each role is unique.
    EXPECT_EQ(std::set<std::string_view>(all.begin(), all.end()).size(), all.size()) << "no role twice";
}

// The server button's menu: an entry per server, the screen's checked, a tap picking that server;
// the same menu while the servers, the screen's server and the button's menu stay, else a new one.
TEST(ShareScreenBuilders, ServerMenuIsKeptOnlyWhileWhatItShowsStays) {
    auto profile = [](std::string id, std::string name) {
        ServerProfile p;
        p.id = std::move(id);
        p.name = std::move(name);
        return p;
    };
    const std::vector<ServerProfile> servers = {profile("a", "Alpha"), profile("b", "Beta")};
    std::vector<std::string> picked;
    const ServerMenu::Pick pick = [&](const ServerProfile& s) { picked.push_back(s.id); };
    // Lists each action's title, with " *" when its state is on, which is how the checked server
    // shows; every child is read as an action.
    auto entries = [](const platform::UIMenu& menu) {
        std::vector<std::string> out;
        for (const auto& element : menu.children) {
            const auto& action = std::get<std::shared_ptr<platform::UIAction>>(element);
            out.push_back(action->title + (action->state == platform::UIAction::State::on ? " *" : ""));
        }
        return out;
    };
    ServerMenu memo;
    // With no menu shown yet a new one is built, listing both servers with "b" checked as the
    // screen's server.
    const auto menu = memo.menu(servers, "b", nullptr, pick);
    EXPECT_THAT(entries(*menu), ::testing::ElementsAre("Alpha", "Beta *"));
    // Running the first entry's handler hands Alpha's profile to the pick callback.
    std::get<std::shared_ptr<platform::UIAction>>(menu->children[0])->handler();
    EXPECT_THAT(picked, ::testing::ElementsAre("a"));
    // Given the same servers, the same screen server and the very menu the button shows, the call
    // returns that menu object itself.
    EXPECT_EQ(memo.menu(servers, "b", menu, pick), menu) << "nothing changed";

    struct Case {
        const char* name;
        std::vector<ServerProfile> servers;
        std::string current;
        bool shown;  // the button still shows the kept menu
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {"another server on the screen", servers, "a", true, {"Alpha *", "Beta"}},
        {"a server renamed", {profile("a", "Alpha"), profile("b", "Bravo")}, "b", true, {"Alpha", "Bravo *"}},
        {"a server added",
         {profile("a", "Alpha"), profile("b", "Beta"), profile("c", "Gamma")},
         "b",
         true,
         {"Alpha", "Beta *", "Gamma"}},
        {"the button lost its menu", servers, "b", false, {"Alpha", "Beta *"}},
        {"a server off the list on the screen", servers, "gone", true, {"Alpha", "Beta"}},
    };
    // Each case builds a menu for the base servers on "b", then asks again with one input changed.
    // The pointer comparison shows a new menu was made, and the entries show what it holds. With
    // the screen on an id not in the list, no entry is checked.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ServerMenu kept;
        const auto before = kept.menu(servers, "b", nullptr, pick);
        const auto after = kept.menu(k.servers, k.current, k.shown ? before : nullptr, pick);
        EXPECT_NE(after, before) << "made anew";
        EXPECT_EQ(entries(*after), k.entries);
    }
}

}  // namespace
