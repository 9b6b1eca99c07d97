// What each of the person's actions on the servers changes, as a table that reads as the actions'
// steps: entering and leaving multi mode, the dispatch mode, selecting and deselecting a server,
// switching the screen, opening a plan and setting a linked deployment aside. Each is a value the
// coordinator applies in one place; here no window is needed to check it. In multi mode the
// server on the screen and the servers of the send are two choices: no action makes one follow
// the other.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Model/ServerChoice.h"
#include "tests/share/ShareTestSupport.h"

namespace {

using namespace tarvo::share;
using Ids = std::set<std::string>;

// Renders only the fields a change sets, in a fixed order, so a failing comparison prints
// something readable.
std::string describedChoiceChange(const ServerChoiceChange& c) {
    auto ids = [](const Ids& set) {
        std::string out = "[";
        for (const auto& id : set) out += id + " ";
        return out + "]";
    };
    std::string out = "{";
    if (c.person) {
        out += "person(start " + c.person->startServerID + ", picked " + c.person->pickedServerID +
               (c.person->personChoseServer ? ", chose server" : "") +
               (c.person->personChoseMode ? ", chose mode" : "") +
               (c.person->personChoseSelection ? ", chose selection" : "") + ") ";
    }
    if (c.savesScreen) out += "saves ";
    if (c.mode) out += "mode " + std::string(rawValue(*c.mode)) + " ";
    if (c.dispatch) out += "dispatch " + std::string(rawValue(*c.dispatch)) + " ";
    if (c.selection) out += "selection " + ids(*c.selection) + " ";
    if (!c.expanded.empty()) out += "expanded " + ids(c.expanded) + " ";
    if (c.foldScripts) out += "folds scripts ";
    if (c.setLinkedDeploymentAside) out += "sets the ticket aside ";
    if (c.screenServerID) out += "screen " + *c.screenServerID + " ";
    if (c.singleServerID) out += "single '" + *c.singleServerID + "' ";
    if (c.remember) out += "remembered";
    return out + "}";
}

// Whom a Send goes to, which every count, label and store of the send's servers reads.
TEST(SendServers, TheSelectedInListOrderEachOnceElseTheScreensServer) {
    // Two profiles carry the id `"b"`. The check below requires that the first one, not `"second
    // b"`, is the one sent.
    Servers servers = {share_test::serverProfile("a"), share_test::serverProfile("b"), share_test::serverProfile("c"),
                       share_test::serverProfile("b", "second b")};
    const tarvo::ServerProfile screen = share_test::serverProfile("b");
    struct Case {
        const char* name;
        ServerMode mode;
        Ids selected;
        std::optional<tarvo::ServerProfile> screen;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"multi: the selected in list order, a stale id names nobody",
         ServerMode::multi,
         {"c", "a", "gone"},
         screen,
         {"a", "c"}},
        {"multi: an id two profiles carry goes once", ServerMode::multi, {"b", "c"}, screen, {"b", "c"}},
        {"multi: nothing selected sends nowhere, whatever the screen shows", ServerMode::multi, {}, screen, {}},
        {"single: the screen's server, whatever is selected", ServerMode::single, {"c"}, screen, {"b"}},
        {"single: no server on the screen sends nowhere", ServerMode::single, {"a"}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const std::vector<tarvo::ServerProfile> sent = sendServers(servers, c.mode, c.selected, c.screen);
        EXPECT_EQ(serverIDs(sent), c.expected) << c.name;
        // Fails if the later profile of a shared id were sent in place of the first.
        for (const auto& server : sent) EXPECT_NE(server.name, "second b") << c.name << ": the first profile of an id";
    }
}

// The share's servers before the action: a, b and c in list order.
struct Before {
    ServerMode mode = ServerMode::single;
    Ids selected;
    std::string screen = "a";
    ServerChoice person{.startServerID = "a"};
};

TEST(ServerChoiceActions, EachActionOfThePersonIsOneChange) {
    const Servers servers = {share_test::serverProfile("a"), share_test::serverProfile("b"),
                             share_test::serverProfile("c")};
    // The expected `person` after each kind of action. Selecting sets both the server flag and the
    // selection flag. Only a pick from the menu records `pickedServerID`.
    const ServerChoice start{.startServerID = "a"};
    const ServerChoice choseMode{.startServerID = "a", .personChoseMode = true};
    const ServerChoice choseServer{.startServerID = "a", .personChoseServer = true};
    const ServerChoice choseSelection{.startServerID = "a", .personChoseServer = true, .personChoseSelection = true};
    const ServerChoice pickedB{.startServerID = "a", .pickedServerID = "b", .personChoseServer = true};
    const auto single = ServerMode::single;
    const auto multi = ServerMode::multi;
    using Action = std::function<ServerChoiceChange(const ServerChoiceState&)>;
    auto modeTo = [](ServerMode mode, Ids remembered = {}) -> Action {
        return [=](const ServerChoiceState& now) { return serverModeChosen(now, mode, remembered); };
    };
    auto toggle = [](std::string id, bool expandOnSelect = false) -> Action {
        return [=](const ServerChoiceState& now) { return serverSelectionToggled(now, id, expandOnSelect); };
    };
    auto switchTo = [](std::string id, bool picked = false) -> Action {
        return [=](const ServerChoiceState& now) { return serverSwitched(now, id, picked); };
    };
    auto openPlan = [](std::string id) -> Action {
        return [=](const ServerChoiceState& now) { return serverPlanOpened(now, id); };
    };
    struct Case {
        const char* name;
        Before before;
        Action action;
        ServerChoiceChange expected;
    };
    // Every action saves the screen and is remembered, with two exceptions. The dispatch mode is
    // remembered without saving the screen. Setting the ticket aside does neither and leaves the
    // person untouched. A field left unset means "leave as is", so an unset selection differs from
    // `Ids{}`, which empties it.
    const std::vector<Case> cases = {
        // Entering multi mode: an empty selection becomes the remembered one, else the screen's
        // server alone; one that is not empty stays. The screen stays where it is.
        {"multi, nothing selected or remembered: the screen's server",
         {.screen = "b"},
         modeTo(multi),
         {.person = choseMode, .savesScreen = true, .mode = multi, .selection = Ids{"b"}, .remember = true}},
        {"multi, nothing selected: the remembered servers, without the screen's",
         {.screen = "b"},
         modeTo(multi, {"a", "c"}),
         {.person = choseMode, .savesScreen = true, .mode = multi, .selection = Ids{"a", "c"}, .remember = true}},
        {"multi: the start's selection stays, without the screen's server",
         {.selected = {"a"}, .screen = "b"},
         modeTo(multi),
         {.person = choseMode, .savesScreen = true, .mode = multi, .remember = true}},
        {"multi: a selection that is not empty stays, whatever is remembered",
         {.selected = {"c"}, .screen = "b"},
         modeTo(multi, {"a"}),
         {.person = choseMode, .savesScreen = true, .mode = multi, .remember = true}},
        {"multi with no server on the screen and nothing remembered: nothing selected",
         {.screen = ""},
         modeTo(multi),
         {.person = choseMode, .savesScreen = true, .mode = multi, .selection = Ids{}, .remember = true}},
        // Leaving it: the screen's server is the single one; the selection stays.
        {"single: the screen's server is stored, the selection stays",
         {.mode = multi, .selected = {"a", "c"}, .screen = "b"},
         modeTo(single),
         {.person = choseMode, .savesScreen = true, .mode = single, .singleServerID = "b", .remember = true}},
        {"single with no server on the screen stores the empty id",
         {.mode = multi, .screen = ""},
         modeTo(single),
         {.person = choseMode, .savesScreen = true, .mode = single, .singleServerID = "", .remember = true}},
        {"the dispatch mode: remembered, nothing saved",
         {.mode = multi, .selected = {"a"}},
         [](const ServerChoiceState& now) { return dispatchModeChosen(now, MultiDispatchMode::oneByOne); },
         {.person = start, .dispatch = MultiDispatchMode::oneByOne, .remember = true}},
        // Selecting and deselecting: the screen never moves.
        {"selected from its button: not opened",
         {.mode = multi, .selected = {"a"}},
         toggle("b"),
         {.person = choseSelection, .savesScreen = true, .selection = Ids{"a", "b"}, .remember = true}},
        {"selected from the row's body: opened too",
         {.mode = multi, .selected = {"a"}},
         toggle("b", true),
         {.person = choseSelection,
          .savesScreen = true,
          .selection = Ids{"a", "b"},
          .expanded = Ids{"b"},
          .remember = true}},
        {"deselected: the row is not folded",
         {.mode = multi, .selected = {"a", "b"}},
         toggle("b", true),
         {.person = choseSelection, .savesScreen = true, .selection = Ids{"a"}, .remember = true}},
        {"the screen's server deselected: the screen stays on it",
         {.mode = multi, .selected = {"a", "c", "b"}},
         toggle("a"),
         {.person = choseSelection, .savesScreen = true, .selection = Ids{"b", "c"}, .remember = true}},
        {"every server deselected: the selection is empty and the screen stays",
         {.mode = multi, .selected = {"a"}},
         toggle("a"),
         {.person = choseSelection, .savesScreen = true, .selection = Ids{}, .remember = true}},
        {"a server not on the screen selected in single mode: the screen stays",
         {.selected = {"a"}},
         toggle("c"),
         {.person = choseSelection, .savesScreen = true, .selection = Ids{"a", "c"}, .remember = true}},
        // Switching the screen: it selects nothing.
        {"picked in single mode: the screen moves and it is the single server; the selection stays",
         {.selected = {"a"}},
         switchTo("b", true),
         {.person = pickedB, .savesScreen = true, .screenServerID = "b", .singleServerID = "b", .remember = true}},
        {"in multi mode switching does not select",
         {.mode = multi, .selected = {"a"}},
         switchTo("c"),
         {.person = choseServer, .savesScreen = true, .screenServerID = "c", .remember = true}},
        {"to the screen's own server",
         {.mode = multi, .selected = {"a"}},
         switchTo("a"),
         {.person = choseServer, .savesScreen = true, .screenServerID = "a", .remember = true}},
        // Opening a plan: a switch that opens the row and folds the scripts; it selects nothing.
        {"a plan in multi mode: opened, scripts folded, shown, not selected",
         {.mode = multi, .selected = {"a"}},
         openPlan("c"),
         {.person = choseServer,
          .savesScreen = true,
          .expanded = Ids{"c"},
          .foldScripts = true,
          .screenServerID = "c",
          .remember = true}},
        {"a plan in single mode: the single server, nothing selected",
         {.selected = {"a"}},
         openPlan("c"),
         {.person = choseServer,
          .savesScreen = true,
          .expanded = Ids{"c"},
          .foldScripts = true,
          .screenServerID = "c",
          .singleServerID = "c",
          .remember = true}},
        // The linked deployment set aside.
        {"the ticket set aside: the remembered mode takes the batch's place",
         {.mode = multi, .selected = {"a"}},
         [](const ServerChoiceState& now) { return linkedDeploymentSetAside(now, ServerMode::single); },
         {.person = start, .mode = single, .setLinkedDeploymentAside = true}},
    };
    // All rows share the same three servers, so only `before` and the action vary.
    for (const auto& c : cases) {
        const ServerChoiceState now{.servers = servers,
                                    .mode = c.before.mode,
                                    .selected = c.before.selected,
                                    .screenServerID = c.before.screen,
                                    .person = c.before.person};
        const ServerChoiceChange change = c.action(now);
        // The description is printed only on failure and shows which fields the change actually
        // set.
        EXPECT_EQ(change, c.expected) << c.name << ": " << describedChoiceChange(change);
    }
}

// A person who chose before keeps what they chose: each action adds to their choices.
TEST(ServerChoiceActions, ThePersonsChoicesAccumulate) {
    const Servers servers = {share_test::serverProfile("a"), share_test::serverProfile("b")};
    const Ids selected = {"a"};
    const ServerChoice picked{.startServerID = "a", .pickedServerID = "b", .personChoseServer = true};
    const ServerChoiceState now{.servers = servers, .selected = selected, .screenServerID = "b", .person = picked};
    const ServerChoiceChange mode = serverModeChosen(now, ServerMode::multi, {});
    ASSERT_TRUE(mode.person);
    EXPECT_EQ(mode.person->pickedServerID, "b");
    EXPECT_TRUE(mode.person->personChoseServer);
    EXPECT_TRUE(mode.person->personChoseMode);
    const ServerChoiceChange plan = serverPlanOpened(now, "a");
    ASSERT_TRUE(plan.person);
    EXPECT_EQ(plan.person->pickedServerID, "b") << "a plan opened is no pick from the menu";
}

}  // namespace
