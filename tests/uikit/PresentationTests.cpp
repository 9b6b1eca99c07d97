// Menus, alerts and a table screen presented in a form sheet, driven as a person would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/concurrency/Task.h"
#include "platform/uikit/AlertChoice.h"
#include "platform/uikit/ScreenRenderer.h"
#include "tests/uikit/UIKitTestSupport.h"

namespace uikit_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives the server button a menu that holds a checked action, sections, a submenu, a disabled item
// and a destructive item; the chosen vector collects the names of the items that ran.
class MenuTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // pick makes an item handler that records what under that name when it runs.
        auto pick = [this](std::string what) { return [this, what] { chosen.push_back(what); }; };
        auto checked = UIAction::make("Server A", pick("A"), std::nullopt, UIAction::State::on);
        auto disabled = UIAction::make("No suggestions yet", pick("none"));
        disabled->disabled = true;
        auto wipe = UIAction::make("Clear field", pick("clear"));
        wipe->destructive = true;
        // A true third argument to UIMenu::make makes the child a Section shown inline; without
        // it, "More" is a Submenu that has to be opened.
        screen->serverButton->menu = UIMenu::make(
            "Server", {checked, UIAction::make("Server B", pick("B")),
                       UIMenu::make("Replace with", {UIAction::make("inbox", pick("replace inbox"))}, true),
                       UIMenu::make("Add", {UIAction::make("inbox", pick("add inbox"))}, true),
                       UIMenu::make("More", {UIAction::make("Server C", pick("C")), disabled}), wipe});
    }
    std::vector<std::string> chosen;
};

TEST_F(MenuTest, ATapOpensAPrimaryActionMenuAndChoosingRunsTheItemOnce) {
    driver.tap("serverButton");
    ASSERT_TRUE(window.openedMenu());
    EXPECT_EQ(window.openedMenu()->menu, screen->serverButton->menu);
    const std::string dump = driver.dump();
    EXPECT_THAT(dump, HasSubstr("  menu \"Server\" from Button #serverButton\n"
                                "    Action \"Server A\" on\n"
                                "    Action \"Server B\"\n"
                                "    Section \"Replace with\"\n"
                                "      Action \"inbox\"\n"
                                "    Section \"Add\"\n"
                                "      Action \"inbox\"\n"
                                "    Submenu \"More\"\n"
                                "      Action \"Server C\"\n"
                                "      Action \"No suggestions yet\" disabled\n"
                                "    Action \"Clear field\" destructive\n"));
    // Each path names items from the top menu down; each choice opens the menu, runs one item and
    // closes the menu again.
    driver.chooseMenuItem("serverButton", {"Server B"});
    driver.chooseMenuItem("serverButton", {"More", "Server C"});
    // Two items are titled "inbox", so the path names the section "Add" first to pick one of them.
    driver.chooseMenuItem("serverButton", {"Add", "inbox"});  // a section's title picks between equal titles
    EXPECT_THAT(chosen, ElementsAre("B", "C", "add inbox"));
    EXPECT_FALSE(window.openedMenu());
    // Choosing from a primary-action menu runs the item's handler without any touch-up-inside on
    // the button, so the screen's log stays empty.
    EXPECT_TRUE(screen->log.empty());  // the button sent no touch-up-inside

    driver.tap("serverButton");
    // The second tap lands on another control while the menu is open and closes it.
    driver.tap("sendButton");  // a tap elsewhere closes the menu
    EXPECT_FALSE(window.openedMenu());
}

TEST_F(MenuTest, MenuPathsThatReachNoActionFail) {
    // The list of offered items flattens sections ("inbox" twice) but not submenus ("Server C" is
    // missing), and a bare "inbox" is refused as ambiguous.
    struct Case {
        std::vector<std::string> path;
        const char* problem;
    } cases[] = {
        {{"Server Z"},
         "menu \"Server\" has no item \"Server Z\"; it offers \"Server A\", \"Server B\", \"inbox\", \"inbox\", "
         "\"More\", \"Clear field\""},
        {{"inbox"}, "menu \"Server\" has 2 items \"inbox\""},
        {{"More"}, "\"More\" in menu \"Server\" opens a submenu; name an item in it"},
        {{"Server A", "x"}, "\"Server A\" in menu \"Server\" is an action, not a submenu"},
        {{"More", "No suggestions yet"}, "menu item \"No suggestions yet\" is disabled"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(driverProblem([&] { driver.chooseMenuItem("serverButton", c.path); }), HasSubstr(c.problem));
    }
    // sendButton has no menu; the disabled case below fails on the button itself before any menu
    // item is looked at.
    EXPECT_THAT(driverProblem([&] { driver.chooseMenuItem("sendButton", {"x"}); }), HasSubstr("has no menu"));
    screen->serverButton->enabled = false;
    EXPECT_THAT(driverProblem([&] { driver.chooseMenuItem("serverButton", {"Server B"}); }), HasSubstr("disabled"));
    // None of the refused paths ran a handler.
    EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuTest, AMenuThatIsNotThePrimaryActionLeavesTapsToTheButton) {
    // With the menu no longer the primary action, a tap sends touch-up-inside to the added action
    // instead of opening the menu.
    screen->serverButton->showsMenuAsPrimaryAction = false;
    screen->serverButton->addAction(UIAction::make("tap", [this] { chosen.push_back("tap"); }),
                                    UIControlEvents::touchUpInside);
    driver.tap("serverButton");
    EXPECT_FALSE(window.openedMenu());
    // chooseMenuItem still reaches the menu when it is not the primary action, so "tap" and then
    // "B" run, in that order.
    driver.chooseMenuItem("serverButton", {"Server B"});  // a long press still opens it
    EXPECT_THAT(chosen, ElementsAre("tap", "B"));
}

// An alert with a text field, a cancel action, a disabled action and a Deploy action whose handler
// reads the field and checks whether the alert is still presented.
TEST_F(ScreenTest, AlertsAreAnsweredFirstAndTheirHandlerRunsAfterDismissal) {
    std::vector<std::string> log;
    auto alert = UIAlertController::make("Deploy now?", "Runs the recipe on Server A");
    alert->addTextField([](UITextField& f) { f.placeholder = "Note"; });
    auto disabled = UIAlertAction::make("Later", UIAlertAction::Style::defaultStyle);
    disabled->enabled = false;
    alert->addAction(
        UIAlertAction::make("Cancel", UIAlertAction::Style::cancel, [&](UIAlertAction&) { log.push_back("cancel"); }));
    alert->addAction(disabled);
    // The Deploy handler is stored in the alert, so it reaches the alert through a weak pointer; a
    // strong capture would make the alert own itself.
    std::weak_ptr<UIAlertController> weak = alert;
    alert->addAction(UIAlertAction::make("Deploy", UIAlertAction::Style::defaultStyle, [&](UIAlertAction&) {
        auto a = weak.lock();
        log.push_back("deploy \"" + a->textFields()[0]->text +
                      "\" presented=" + (screen->presentedViewController() ? "yes" : "no"));
    }));
    screen->present(alert, true);
    EXPECT_EQ(window.topViewController(), alert);

    // The screen beneath cannot be reached; texts are looked up in the alert first.
    EXPECT_THAT(driverProblem([&] { driver.tap("sendButton"); }),
                HasSubstr("\"sendButton\" is beneath the presented Alert \"Deploy now?\""));
    // Text lookups try the presented alert first, so "Cancel" finds the alert's action.
    EXPECT_EQ(driver.find("Cancel"), alert->actions()[0]);
    EXPECT_THAT(driverProblem([&] { driver.answerAlert("Later"); }),
                HasSubstr("the alert's button \"Later\" is disabled"));
    EXPECT_THAT(driverProblem([&] { driver.answerAlert("OK"); }),
                HasSubstr("the alert has no button \"OK\"; it has \"Cancel\", \"Later\", \"Deploy\""));
    // Fields are numbered from 1: with one field, 1 is valid and 2 is refused.
    EXPECT_THAT(driverProblem([&] { driver.fillAlertField(2, "x"); }), HasSubstr("no text field 2; it has 1"));

    // A second presentation on a busy controller is refused, as the platform refuses it.
    screen->present(UIAlertController::make("Second", ""), true);
    // The refused presentation leaves the first alert on top and adds one warning instead of
    // failing.
    EXPECT_EQ(window.topViewController(), alert);
    ASSERT_EQ(window.warnings().size(), 1u);
    EXPECT_THAT(window.warnings()[0], HasSubstr("which is already presenting Alert"));

    driver.fillAlertField(1, "first");
    // Filling the same field again replaces its text, so only "ship it" reaches the handler.
    driver.fillAlertField(1, "ship it");
    EXPECT_THAT(driver.dump(),
                HasSubstr("  presented Alert \"Deploy now?\" message=\"Runs the recipe on Server A\"\n"));
    driver.answerAlert("Deploy");
    // The handler ran only after the alert was dismissed, since the screen no longer presents
    // anything.
    EXPECT_THAT(log, ElementsAre("deploy \"ship it\" presented=no"));
    EXPECT_EQ(window.topViewController(), screen);
    EXPECT_EQ(window.firstResponder(), nullptr);  // the alert's field left with the alert
    // Once answered, the alert is gone, and the screen beneath takes taps again.
    EXPECT_THAT(driverProblem([&] { driver.answerAlert("Deploy"); }), HasSubstr("no alert is presented"));
    driver.tap("sendButton");
    EXPECT_THAT(screen->log, ElementsAre("send"));
}

TEST_F(ScreenTest, ATaskWaitsForTheAlertsAnswerWhileTheQueueCountsAsIdle) {
    std::vector<std::string> log;
    auto ask = [&](std::string title) {
        auto alert = UIAlertController::make(title, "");
        alert->addAction(UIAlertAction::make("Skip", UIAlertAction::Style::cancel));
        alert->addAction(UIAlertAction::make("Deploy", UIAlertAction::Style::defaultStyle,
                                             [&log](UIAlertAction&) { log.push_back("own handler"); }));
        return alert;
    };
    // The task runs on the main queue's executor and asks two questions in turn, then tries a
    // third while another alert is already presented.
    auto task = startTask(queue.executor(), [&]() -> Async<std::vector<std::string>> {
        std::vector<std::string> answers;
        for (const char* title : {"Server A?", "Server B?"}) {
            // Each answer is the title of the chosen action, or nothing when no action was chosen.
            auto choice = co_await presentAlertAndWaitForChoice(*screen, ask(title), queue);
            answers.push_back(choice.value_or("none"));
        }
        // A presentation that is refused gives no answer instead of waiting for ever.
        screen->present(UIAlertController::make("Busy", ""), true);
        // The "Busy" alert above is still presented, so this presentation is refused and the
        // awaited answer is empty, which becomes "none".
        auto refused = co_await presentAlertAndWaitForChoice(*screen, ask("Server C?"), queue);
        answers.push_back(refused.value_or("none"));
        co_return answers;
    });
    // A task that waits for an answer leaves no work queued, so runUntilIdle returns while the
    // alert is still on screen.
    driver.runUntilIdle();  // returns with the first question on screen
    EXPECT_THAT(driver.dump(), HasSubstr("presented Alert \"Server A?\""));
    driver.answerAlert("Skip");
    driver.runUntilIdle();
    EXPECT_THAT(driver.dump(), HasSubstr("presented Alert \"Server B?\""));
    driver.answerAlert("Deploy");
    driver.runUntilIdle();
    ASSERT_TRUE(task.isDone());
    // Answers come back as action titles; the Deploy action's own handler also ran, while Skip has
    // none.
    EXPECT_THAT(task.result(), ElementsAre("Skip", "Deploy", "none"));
    EXPECT_THAT(log, ElementsAre("own handler"));
}

// A question whose task is cancelled (its share ended) is not left open: the cancel-style action
// answers it, as a person dismissing it would; without one it goes unanswered. An answer given
// before the cancel stands.
TEST_F(ScreenTest, ACancelledTasksOpenQuestionIsAnsweredByItsCancelAction) {
    std::vector<std::string> log;
    auto ask = [&](bool withCancel) {
        auto alert = UIAlertController::make("Deploy?", "");
        if (withCancel) {
            alert->addAction(UIAlertAction::make("Skip", UIAlertAction::Style::cancel,
                                                 [&log](UIAlertAction&) { log.push_back("skip handler"); }));
        }
        alert->addAction(UIAlertAction::make("Deploy", UIAlertAction::Style::defaultStyle,
                                             [&log](UIAlertAction&) { log.push_back("deploy handler"); }));
        return alert;
    };
    auto waitFor = [&](bool withCancel) {
        // withCancel is copied into the coroutine, so each task keeps its own value after the loop
        // moves on.
        return startTask(queue.executor(), [&, withCancel]() -> Async<std::string> {
            auto choice = co_await presentAlertAndWaitForChoice(*screen, ask(withCancel), queue);
            co_return choice.value_or("none");
        });
    };
    for (const bool withCancel : {true, false}) {
        SCOPED_TRACE(withCancel ? "with a cancel action" : "without one");
        log.clear();
        auto task = waitFor(withCancel);
        driver.runUntilIdle();
        ASSERT_THAT(driver.dump(), HasSubstr("presented Alert \"Deploy?\""));
        // Cancelling while the alert is open makes its cancel-style action answer it, running that
        // action's handler and dismissing the alert.
        task.cancel();
        driver.runUntilIdle();
        ASSERT_TRUE(task.isDone());
        // With no cancel-style action, the question is dismissed without an answer, so the task
        // gives "none".
        EXPECT_EQ(task.result(), withCancel ? "Skip" : "none");
        EXPECT_EQ(log, withCancel ? std::vector<std::string>{"skip handler"} : std::vector<std::string>{});
        EXPECT_EQ(window.topViewController(), screen) << "the question went away";
    }

    log.clear();
    auto answered = waitFor(true);
    driver.runUntilIdle();
    // The answer comes before the cancel, so the cancel later finds nothing to answer and the
    // result stays "Deploy".
    driver.answerAlert("Deploy");
    answered.cancel();
    driver.runUntilIdle();
    ASSERT_TRUE(answered.isDone());
    EXPECT_EQ(answered.result(), "Deploy");
    EXPECT_THAT(log, ElementsAre("deploy handler"));
}

// The folder list is presented as a navigation controller in a form sheet, with bar items, a
// search bar and an inset grouped table.
TEST_F(ScreenTest, TableScreenInAFormSheetListsSearchesRefreshesAndPresentsItsOwnAlert) {
    auto list = presentFolderList(*screen);
    // Giving the sort item a role lets the dump show it as #sortButtonItem and lets chooseMenuItem
    // reach its menu.
    list->sort->role = "sortButtonItem";
    EXPECT_THAT(driver.dump(), HasSubstr("  presented NavigationController formSheet\n"
                                         "    View\n"
                                         "      NavigationBar prompt=\"Server A\" title=\"/uploads\"\n"
                                         "        BarButtonItem \"Cancel\"\n"
                                         "        BarButtonItem #sortButtonItem \"\" image=arrow.up.arrow.down.circle "
                                         "menu=\"Sort folders\" ax=\"Sort folders\"\n"
                                         "        BarButtonItem \"Add\"\n"
                                         "        BarButtonItem \"Use Here\" done\n"
                                         "        SearchBar \"\" placeholder=\"Search folders\"\n"
                                         "      TableView insetGrouped\n"));
    EXPECT_THAT(driver.dump(),
                HasSubstr("        Cell \"Website\" secondary=\"/uploads/Website\" image=folder disclosure\n"));

    driver.tap("Website");
    driver.tap("..");
    // The search text is typed one letter at a time, so the log gets "W", "WE" and "WEB" before
    // the final text.
    driver.search("WEB");
    EXPECT_EQ(list->tableView()->numberOfRows(0), 2);
    driver.search("");
    driver.pullToRefresh();
    // The refresh ran ("refresh" in the log) and its control has already stopped refreshing.
    EXPECT_FALSE(list->refreshControl()->isRefreshing());
    driver.tap("Use Here");
    driver.chooseMenuItem("sortButtonItem", {"Largest"});
    // Tapping "Website" selects row 3 and ".." selects row 0; clearing the search logs an empty
    // search, and the sort menu choice adds nothing to this log.
    EXPECT_THAT(list->log, ElementsAre("select 3", "select 0", "search \"\"", "search \"W\"", "search \"WE\"",
                                       "search \"WEB\"", "search \"\"", "refresh", "useHere uploads"));
    // No row stays selected once these taps are done.
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());

    // The list's own alert goes over the sheet; then Cancel (the sheet's, not the screen's)
    // dismisses the sheet.
    driver.tap("Add");
    driver.fillAlertField(1, "reports");
    driver.answerAlert("Create");
    // The list's handler ran after its alert was dismissed, and the sheet is back on top rather
    // than the screen.
    EXPECT_EQ(list->log.back(), "create \"reports\" after dismissal");
    EXPECT_EQ(window.topViewController(), list->navigationController());
    // With the alert gone, "Cancel" finds the sheet's bar item and dismisses the sheet, not
    // anything on the screen beneath.
    driver.tap("Cancel");
    EXPECT_EQ(window.topViewController(), screen);
    EXPECT_TRUE(screen->log.empty());
    // Search and pull-to-refresh act only on the screen on top, which now has neither a search
    // field nor a list.
    EXPECT_THAT(driverProblem([&] { driver.search("x"); }), HasSubstr("the screen on top has no search field"));
    EXPECT_THAT(driverProblem([&] { driver.pullToRefresh(); }), HasSubstr("no list to pull to refresh"));
}

// A cell identifier that was never registered makes the table throw std::logic_error instead of
// handing back a cell.
TEST(TableView, DequeuingAnUnregisteredCellIsAProgrammingError) {
    auto table = UITableView::make();
    EXPECT_THROW(table->dequeueReusableCell("dir", {0, 0}), std::logic_error);
}

}  // namespace
}  // namespace uikit_test
