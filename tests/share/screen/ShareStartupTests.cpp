// The controller's start-up from a stored app group: the settings copy, the retired keys, the
// tickets set aside, the payload's keys, the stored drafts and modes and the draft the screen
// starts with; and the rules of the server choice it starts with and of the changes the
// project's remembered choice, its automatic configuration and a ticket make of it later.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Drafts/DraftRules.h"
#include "TarvoShareExtension/Share/Model/ServerChoice.h"
#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "tests/share/ShareTestEnvironment.h"

namespace share_test {
namespace {

using platform::Json;
using platform::PropertyList;
using tarvo::ShareViewController;
using ::testing::ElementsAre;

PropertyList text(const std::string& s) { return PropertyList(s); }

// Builds a property-list array of strings, the stored form of a server selection.
PropertyList ids(std::vector<std::string> values) {
    PropertyList::Array a;
    for (auto& v : values) a.emplace_back(std::move(v));
    return PropertyList(std::move(a));
}

// A stored store with one draft per entry of `drafts` (server id, destination).
void storeDrafts(platform::UserDefaults& defaults, const std::vector<std::pair<std::string, std::string>>& drafts) {
    // Each draft is an upload whose kind is "kind-" plus its server id, so a test can tell from
    // the kind field which server's stored draft is on screen.
    tarvo::share::ServerDraftStore store;
    for (const auto& [id, folder] : drafts) {
        tarvo::share::Draft d;
        d.serverId = id;
        d.action = tarvo::share::ShareAction::upload;
        d.destFolder = folder;
        d.kind = "kind-" + id;
        store.byServer[id] = d;
    }
    store.save(defaults);
}

class ShareStartupTest : public ::testing::Test {
protected:
    ShareTestEnvironment env;
};

TEST_F(ShareStartupTest, CopiesLegacySettingsOnceAndRemovesRetiredKeys) {
    // The legacy servers and active server sit only in the standard store; start-up must copy them
    // into the app group.
    Json servers = Json::array({env.server("a", "Alpha"), env.server("b", "Beta")});
    env.standardDefaults().set("servers.json", text(platform::encodeCompact(servers)));
    env.standardDefaults().set("activeServerId", text("b"));
    // A value already in the app group wins over the standard store's "older" and is shown
    // trimmed, " inbox " as "inbox".
    env.appGroupDefaults().set("emit.defaultReplyTo", text(" inbox "));  // already in the group: kept
    env.standardDefaults().set("emit.defaultReplyTo", text("older"));
    // Every retired key except "share.action" is planted in the app group; after start-up none of
    // them may remain.
    for (const auto& key : tarvo::share::retiredDraftSettingsKeys()) {
        if (key != "share.action") env.appGroupDefaults().set(key, text("old"));
    }

    auto& c = *env.start({env.textItem("hello")});

    // The copy leaves a mark in the app group whose key ends with the group id; the second start
    // below shows the copy is not repeated.
    EXPECT_TRUE(env.appGroupDefaults().boolValue(std::string("appcfg.migratedToAppGroup.") + kAppGroup));
    ASSERT_EQ(c.snapshot().servers.size(), 2u);
    EXPECT_EQ(c.snapshot().draft.serverId, "b") << "the copied active server";
    EXPECT_EQ(c.snapshot().draft.replyTo, "inbox");
    for (const auto& key : tarvo::share::retiredDraftSettingsKeys()) {
        EXPECT_FALSE(env.appGroupDefaults().object(key)) << key;
    }

    // The copy happens once: later changes of the standard store stay there.
    env.releaseController();
    // The standard store changes and the group's active server is removed. A second copy would
    // bring the key back, so its absence after the next start proves the copy ran once.
    env.standardDefaults().set("activeServerId", text("a"));
    env.appGroupDefaults().removeObject("activeServerId");
    env.start({env.textItem("again")});
    EXPECT_FALSE(env.appGroupDefaults().object("activeServerId"));
}

TEST_F(ShareStartupTest, TicketsAreSetAsideAndThePayloadKeysFollowTheItems) {
    env.setServers(Json::array({env.server("a", "Alpha")}));
    auto photo = ShareTestEnvironment::fileItem("public.jpeg", "IMG_1.jpg");
    // The ticket's name is in capitals and is still recognised, so letter case does not matter at
    // start-up either.
    auto ticket = ShareTestEnvironment::fileItem("public.json", "Release.NVK-DEPLOY.JSON");
    auto& c = *env.start({photo, ticket}, " com.example.my-notes-app ");
    // Only the photo is payload, shared from the app named by its trimmed bundle id.
    EXPECT_EQ(control<platform::UILabel>(c, "heroSubtitleLabel")->text, "my notes app \u00B7 1 item");
    // The ticket was taken for a deployment ticket (this one has nothing to read), not a reply.
    EXPECT_EQ(statusText(c),
              "NVK deployment context could not be read. This share will remain a legacy Tarvo handoff.");
    // No reply ticket was given, so the row for a returned result stays hidden.
    EXPECT_TRUE(control<platform::UIStackView>(c, "returnResultRow")->hidden);
    // An image: an upload of kind photo.
    EXPECT_EQ(c.snapshot().draft.action, tarvo::share::ShareAction::upload);
    EXPECT_EQ(c.snapshot().draft.kind, "photo");
}

TEST_F(ShareStartupTest, TypeKeyOfSeveralKindsAndOfTicketsOnly) {
    auto& mixed = *env.start({ShareTestEnvironment::fileItem("public.jpeg", "a.jpg"),
                              ShareTestEnvironment::fileItem("public.png", "b.png"), env.textItem("t")});
    // Neither the first item's kind (photo) nor the text's (clipboard): a mixed share's.
    EXPECT_EQ(control<platform::UITextField>(mixed, "kindField")->text, "media");
    env.releaseController();
    // A share holding only a reply ticket has no payload once the ticket is set aside: the items
    // label says so, the subtitle counts zero, and the kind is the one a file share gets.
    auto& onlyReply = *env.start({ShareTestEnvironment::fileItem("public.json", "r.nvk-return.json")});
    EXPECT_EQ(control<platform::UILabel>(onlyReply, "itemsLabel")->text, "No items.")
        << "the reply ticket is set aside";
    EXPECT_EQ(control<platform::UILabel>(onlyReply, "heroSubtitleLabel")->text, "0 items");
    EXPECT_EQ(control<platform::UITextField>(onlyReply, "kindField")->text, "media") << "no items: a file share's kind";
}

TEST_F(ShareStartupTest, StoredDraftOfTheStartingServerIsShown) {
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    // The remembered last server "b" becomes the starting one, and its stored draft fills the
    // screen.
    env.appGroupDefaults().set("share.lastServerId", text("b"));
    storeDrafts(env.appGroupDefaults(), {{"a", "apps/a"}, {"b", "/apps/b/"}});

    auto& c = *env.start({ShareTestEnvironment::fileItem("public.zip-archive", "site.zip")});
    EXPECT_EQ(c.snapshot().draft.serverId, "b");
    // The stored "/apps/b/" is shown without its leading and trailing slashes.
    EXPECT_EQ(c.snapshot().draft.destFolder, "apps/b");
    EXPECT_EQ(control<platform::UITextField>(c, "destFolderField")->text, "apps/b");
    EXPECT_EQ(control<platform::UITextField>(c, "kindField")->text, "kind-b");
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->displayedTitle(), "Beta");
    // The other server's stored draft was read with it.
    env.driver().chooseMenuItem(std::string(tarvo::share::roles::serverButton), {"Alpha"});
    EXPECT_EQ(control<platform::UITextField>(c, "destFolderField")->text, "apps/a");
}

TEST_F(ShareStartupTest, ModesNeedTheirExactTexts) {
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    // "Multi" is not the exact text, so the mode is single; "oneByOne" is exact, so dispatch is
    // one by one.
    env.appGroupDefaults().set("share.serverMode", text("Multi"));
    env.appGroupDefaults().set("share.multiDispatchMode", text("oneByOne"));
    auto& c = *env.start({env.textItem("x")});
    EXPECT_EQ(c.snapshot().serverMode, ShareViewController::ServerMode::single);
    EXPECT_EQ(c.snapshot().multiDispatchMode, ShareViewController::MultiDispatchMode::oneByOne);
    // The segment indexes follow the modes: single is segment 0 and one by one is segment 1.
    EXPECT_EQ(control<platform::UISegmentedControl>(c, "serverModeControl")->selectedSegmentIndex, 0);
    EXPECT_EQ(control<platform::UISegmentedControl>(c, "multiDispatchControl")->selectedSegmentIndex, 1);
}

TEST_F(ShareStartupTest, MultiModeWithNoRememberedSelectionSelectsTheDraftsServer) {
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    env.appGroupDefaults().set("share.serverMode", text("multi"));
    env.appGroupDefaults().set("share.lastServerId", text("a"));
    // The remembered selection names only an unlisted server, so it counts as nothing remembered,
    // and the draft's server "a" becomes the selection.
    env.appGroupDefaults().set("share.multiServerIds", ids({"gone"}));
    auto& c = *env.start({env.textItem("x")});
    EXPECT_EQ(c.snapshot().serverMode, ShareViewController::ServerMode::multi);
    EXPECT_EQ(c.snapshot().selectedServerIDs, std::set<std::string>{"a"});
    EXPECT_EQ(c.snapshot().draft.serverId, "a");
}

TEST_F(ShareStartupTest, MultiModeTakesTheDraftOfTheFirstSelectedServerInListOrder) {
    // The list stores c before b; the draft's server a is not selected.
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("c", "Charlie"), env.server("b", "Beta")}));
    env.appGroupDefaults().set("share.serverMode", text("multi"));
    env.appGroupDefaults().set("share.lastServerId", text("a"));
    // With the list a, c, b and the selection {b, c}, c comes first in list order, so it becomes
    // the draft's server and its stored folder is shown.
    env.appGroupDefaults().set("share.multiServerIds", ids({"b", "c"}));
    storeDrafts(env.appGroupDefaults(), {{"a", "for-a"}, {"b", "for-b"}, {"c", "for-c"}});
    auto& c = *env.start({env.textItem("x")});
    EXPECT_EQ(c.snapshot().selectedServerIDs, (std::set<std::string>{"b", "c"}));
    EXPECT_EQ(c.snapshot().draft.serverId, "c");
    EXPECT_EQ(c.snapshot().draft.destFolder, "for-c");
    EXPECT_EQ(c.snapshot().draft.kind, "kind-a") << "the intent of the starting draft travels with it";
}

TEST_F(ShareStartupTest, SingleModeMovesToTheRememberedSingleServer) {
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    env.appGroupDefaults().set("share.lastServerId", text("a"));
    // The remembered single server is stored padded, " b ", and still found, so the id is trimmed
    // before it is looked up.
    env.appGroupDefaults().set("share.singleServerId", text(" b "));
    storeDrafts(env.appGroupDefaults(), {{"b", "for-b"}});
    auto& c = *env.start({env.textItem("x")});
    EXPECT_EQ(c.snapshot().draft.serverId, "b");
    EXPECT_EQ(c.snapshot().draft.destFolder, "for-b");
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->displayedTitle(), "Beta");
    EXPECT_EQ(c.snapshot().selectedServerIDs, std::set<std::string>{"a"}) << "the fallback of the starting draft";
}

TEST_F(ShareStartupTest, NoServersAtAll) {
    // With no servers the draft has no server id and no notification events, nothing is selected,
    // and the server button shows a fixed title with no menu.
    auto& c = *env.start({env.textItem("x")});
    EXPECT_TRUE(c.snapshot().servers.empty());
    EXPECT_EQ(c.snapshot().draft.serverId, "");
    EXPECT_TRUE(c.snapshot().draft.notificationPolicy.events.empty());
    EXPECT_TRUE(c.snapshot().selectedServerIDs.empty());
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->displayedTitle(), "No server configured");
    EXPECT_FALSE(control<platform::UIButton>(c, "serverButton")->menu);
}

TEST_F(ShareStartupTest, WithoutAnAppGroupTheStandardStoreServes) {
    // This environment has no app group, so the servers are read from the standard store directly.
    ShareTestEnvironment standalone(ShareTestEnvironment::Options{false, false});
    standalone.standardDefaults().set("servers.json",
                                      text(platform::encodeCompact(Json::array({standalone.server("s", "Solo")}))));
    auto& c = *standalone.start({standalone.textItem("x")});
    EXPECT_EQ(c.snapshot().draft.serverId, "s");
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->displayedTitle(), "Solo");
}

// A group whose suite cannot be opened has nowhere to copy to: the standard store serves the
// settings and keeps them as they were, with no mark of a copy.
TEST_F(ShareStartupTest, ASuiteThatDoesNotOpenIsNeverCopiedInto) {
    // The group id "group/test" is one the platform does not open as a suite, as the assertion
    // confirms.
    ShareTestEnvironment unopened(ShareTestEnvironment::Options{.appGroupID = "group/test"});
    ASSERT_FALSE(platform::UserDefaults::suite("group/test"));
    unopened.standardDefaults().set("servers.json",
                                    text(platform::encodeCompact(Json::array({unopened.server("s", "Solo")}))));
    auto& c = *unopened.start({unopened.textItem("x")});
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->displayedTitle(), "Solo");
    // rfind from position 0 matches only at the start, so this checks that no standard-store key
    // begins with the copy mark's prefix.
    for (const auto& key : unopened.standardDefaults().keys()) {
        EXPECT_EQ(key.rfind("appcfg.migratedToAppGroup", 0), std::string::npos) << key;
    }
}

namespace choice {

using tarvo::ServerProfile;
using tarvo::share::ServerChoice;
using tarvo::share::ServerChoiceChange;
using tarvo::share::ServerMode;
using Ids = std::set<std::string>;
using Servers = std::vector<ServerProfile>;

// The profiles carry only ids, the one field the choice rules read here.
Servers servers(std::vector<std::string> ids) {
    Servers list;
    for (auto& id : ids) {
        ServerProfile s;
        s.id = std::move(id);
        list.push_back(std::move(s));
    }
    return list;
}

// Renders a change for failure messages: each absent part as "-", the selection as its ids in set
// order, and "remembered" only when set.
std::string describe(const ServerChoiceChange& c) {
    std::string out = "{mode ";
    out += c.mode ? std::string(tarvo::share::rawValue(*c.mode)) : "-";
    out += ", dispatch ";
    out += c.dispatch ? std::string(tarvo::share::rawValue(*c.dispatch)) : "-";
    out += ", selection ";
    if (c.selection) {
        out += "[";
        for (const auto& id : *c.selection) out += id + " ";
        out += "]";
    } else {
        out += "-";
    }
    out += ", screen " + c.screenServerID.value_or("-");
    out += c.remember ? ", remembered" : "";
    return out + "}";
}

// The project's remembered choice as the coordinator takes it: only while it applies.
ServerChoiceChange rememberedChange(const ServerChoice& person, bool automaticConfiguration,
                                    std::optional<ServerMode> mode, const Ids& remembered, const Ids& planned,
                                    std::optional<std::string> single, const Servers& list, const std::string& screen) {
    // Three steps, as the test composes them: no change when the remembered choice no longer
    // applies, no change when the project remembers no choice, else the change that choice makes
    // against the list and the screen's server.
    if (!tarvo::share::rememberedServerChoiceApplies(person, automaticConfiguration)) return {};
    const auto choice = tarvo::share::rememberedServerChoice(mode, remembered, planned);
    if (!choice) return {};
    return tarvo::share::rememberedServerChoiceChange(*choice, single, list, screen);
}

// The project's automatic configuration (single mode on b, one by one) as the coordinator takes it.
ServerChoiceChange automaticChange(const ServerChoice& person, const Servers& list, const std::string& screen) {
    // Whether the person chose anything reaches the configuration change only through
    // person.personChose(); the two false arguments are passed as they stand.
    tarvo::SmartShareAutomaticConfiguration configuration;
    configuration.serverModeRaw = "single";
    configuration.selectedServerIDs = {"b"};
    configuration.activeServerID = "b";
    configuration.multiDispatchModeRaw = "oneByOne";
    return tarvo::share::serverChoiceChange(
        tarvo::share::automaticConfigurationChange(configuration, false, false, person.personChose(), list, screen));
}

// Which server the share starts on, in which mode with which servers selected, and what the
// project's remembered choice, its automatic configuration and a ticket change of that later:
// the project's remembered choice is stored as it is shown and runs until the person touches the
// mode or the selection, its automatic configuration until the person chose a mode or a server;
// a ticket applies whatever the person chose.
TEST(ServerChoiceRules, TheStartAndEachChange) {
    using tarvo::share::linkedDeploymentServerChoice;
    const Servers ab = servers({"a", "b"});
    const Servers acb = servers({"a", "c", "b"});  // c listed before b
    // Four states of the person's choice: untouched, a server picked from the menu, the mode
    // changed, and a server selected or deselected, which also counts as choosing a server.
    const ServerChoice untouched;
    const ServerChoice pickedServer{.startServerID = "a", .pickedServerID = "b", .personChoseServer = true};
    const ServerChoice touchedMode{.startServerID = "a", .personChoseMode = true};
    const ServerChoice touchedSelection{.startServerID = "a", .personChoseServer = true, .personChoseSelection = true};
    const auto single = ServerMode::single;
    const auto multi = ServerMode::multi;
    const auto all = tarvo::share::MultiDispatchMode::all;
    const auto oneByOne = tarvo::share::MultiDispatchMode::oneByOne;
    // The dispatch mode defaults to all, so only the "stored dispatch mode" case passes another.
    auto start = [](const Servers& list, ServerMode mode, Ids selection, std::optional<std::string> single,
                    const std::string& startID,
                    tarvo::share::MultiDispatchMode dispatch = tarvo::share::MultiDispatchMode::all) {
        return tarvo::share::startingServerChoice(list, mode, dispatch, std::move(selection), single, startID);
    };
    struct Case {
        const char* name;
        ServerChoiceChange change;
        ServerChoiceChange expected;
    };
    // Start cases always set mode, dispatch and selection. They set the screen's server only when
    // it must move away from the start server: to a listed remembered single server, or in multi
    // mode to the first selected server in list order when the start server is not selected.
    // Remembered changes never set the dispatch and always mark themselves remembered. An empty
    // remembered list leaves the selection alone, and a single planned server, unlike two, makes
    // no change.
    const std::vector<Case> cases = {
        // The start.
        {"single mode stays on the start server",
         start(ab, single, {"b"}, std::nullopt, "b"),
         {.mode = single, .dispatch = all, .selection = Ids{"b"}}},
        {"single mode moves to the remembered single server",
         start(ab, single, {"a"}, "b", "a"),
         {.mode = single, .dispatch = all, .selection = Ids{"a"}, .screenServerID = "b"}},
        {"single mode, the remembered single server is the start server",
         start(ab, single, {"a"}, "a", "a"),
         {.mode = single, .dispatch = all, .selection = Ids{"a"}}},
        {"single mode, the remembered single server is gone",
         start(ab, single, {"a"}, "gone", "a"),
         {.mode = single, .dispatch = all, .selection = Ids{"a"}}},
        {"multi mode with nothing remembered selects the start server",
         start(ab, multi, {}, std::nullopt, "a"),
         {.mode = multi, .dispatch = all, .selection = Ids{"a"}}},
        {"multi mode takes the first selected server in list order",
         start(acb, multi, {"b", "c"}, std::nullopt, "a"),
         {.mode = multi, .dispatch = all, .selection = Ids{"b", "c"}, .screenServerID = "c"}},
        {"multi mode, the start server is selected",
         start(ab, multi, {"a", "b"}, "b", "b"),
         {.mode = multi, .dispatch = all, .selection = Ids{"a", "b"}}},
        {"no servers at all",
         start({}, single, {}, std::nullopt, ""),
         {.mode = single, .dispatch = all, .selection = Ids{}}},
        {"no servers at all, multi mode",
         start({}, multi, {}, std::nullopt, ""),
         {.mode = multi, .dispatch = all, .selection = Ids{}}},
        {"the stored dispatch mode",
         start(ab, multi, {"a"}, std::nullopt, "a", oneByOne),
         {.mode = multi, .dispatch = oneByOne, .selection = Ids{"a"}}},
        // The project's remembered choice, stored at once.
        {"remembered multi replaces the selection and leaves the screen",
         rememberedChange(untouched, false, multi, {"b", "c"}, {}, std::nullopt, acb, "a"),
         {.mode = multi, .selection = Ids{"b", "c"}, .remember = true}},
        {"remembered multi without servers keeps the selection",
         rememberedChange(untouched, false, multi, {}, {}, std::nullopt, ab, "a"),
         {.mode = multi, .remember = true}},
        {"two planned servers make a multi send",
         rememberedChange(untouched, false, std::nullopt, {}, {"a", "b"}, std::nullopt, ab, "a"),
         {.mode = multi, .selection = Ids{"a", "b"}, .remember = true}},
        {"remembered single moves the screen to the remembered single server",
         rememberedChange(untouched, false, single, {"a", "b"}, {}, "b", ab, "a"),
         {.mode = single, .screenServerID = "b", .remember = true}},
        {"remembered single on the screen's server",
         rememberedChange(untouched, false, single, {}, {}, "a", ab, "a"),
         {.mode = single, .remember = true}},
        {"remembered single, the single server gone: the screen stays",
         rememberedChange(untouched, false, single, {}, {}, std::nullopt, ab, "a"),
         {.mode = single, .remember = true}},
        {"nothing remembered", rememberedChange(untouched, false, std::nullopt, {}, {"b"}, "b", ab, "a"), {}},
        {"remembered choice: a server picked from the menu does not end it",
         rememberedChange(pickedServer, false, multi, {"a", "b"}, {}, std::nullopt, ab, "b"),
         {.mode = multi, .selection = Ids{"a", "b"}, .remember = true}},
        {"remembered choice: the person changed the mode",
         rememberedChange(touchedMode, false, multi, {"b"}, {}, std::nullopt, ab, "a"),
         {}},
        {"remembered choice: the person selected or deselected a server",
         rememberedChange(touchedSelection, false, multi, {"a", "b"}, {}, std::nullopt, ab, "a"),
         {}},
        {"remembered choice: the automatic configuration decides",
         rememberedChange(untouched, true, single, {}, {}, "b", ab, "a"),
         {}},
        // The project's automatic configuration.
        {"the automatic configuration moves the screen",
         automaticChange(untouched, ab, "a"),
         {.mode = single,
          .dispatch = tarvo::share::MultiDispatchMode::oneByOne,
          .selection = Ids{"b"},
          .screenServerID = "b"}},
        {"the automatic configuration: the person picked a server", automaticChange(pickedServer, ab, "a"), {}},
        {"the automatic configuration: the person changed the mode", automaticChange(touchedMode, ab, "a"), {}},
        // A linked-deployment ticket, whatever the person chose.
        {"a ticket's batch in force goes to several servers", linkedDeploymentServerChoice(true), {.mode = multi}},
        {"a ticket set aside for the regular deploy", linkedDeploymentServerChoice(false), {}},
    };
    // Each failure prints the produced change in full. A menu pick alone leaves the remembered
    // choice in force, while a changed mode, a touched selection or automatic configuration stops
    // it. The automatic configuration yields nothing once the person picked a server or changed
    // the mode. A ticket gives multi mode only when its batch is in force.
    for (const auto& c : cases) EXPECT_EQ(c.change, c.expected) << c.name << ": " << describe(c.change);
}

TEST(ServerChoiceRules, WhatThePersonChoseKeepsRememberedChoicesAway) {
    // personChose is raised by either the server flag or the mode flag; a start server, and a
    // picked id equal to it, do not raise it.
    EXPECT_FALSE(ServerChoice{}.personChose());
    EXPECT_TRUE(ServerChoice{.personChoseServer = true}.personChose());
    EXPECT_TRUE(ServerChoice{.personChoseMode = true}.personChose());
    EXPECT_FALSE((ServerChoice{.startServerID = "a", .pickedServerID = "a"}.personChose()))
        << "the start server and a remembered pick are no choice by themselves";
}

}  // namespace choice

// Start-up registers exactly one observer for each of the two keyboard notifications, and
// releasing the controller removes both, so neither outlives it.
TEST_F(ShareStartupTest, KeyboardRegistrationsEndWithTheController) {
    env.start();
    EXPECT_EQ(env.window().notificationCenter().observerCount(platform::UIKeyboard::willChangeFrameNotification), 1u);
    EXPECT_EQ(env.window().notificationCenter().observerCount(platform::UIKeyboard::willHideNotification), 1u);
    env.releaseController();
    EXPECT_EQ(env.window().notificationCenter().observerCount(platform::UIKeyboard::willChangeFrameNotification), 0u);
    EXPECT_EQ(env.window().notificationCenter().observerCount(platform::UIKeyboard::willHideNotification), 0u);
}

}  // namespace
}  // namespace share_test
