// The keyboard's notifications through the window's notification centre, the animator that
// stands in for animations, and the main queue the driver runs until idle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/uikit/UIKitTestSupport.h"

namespace uikit_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A 390x844 window shows a keyboard whose top is at 508: its frame runs from there to the window's
// bottom, so the height is 844 - 508 = 336, and the driver's dump shows that top.
TEST_F(ScreenTest, TheDriverPostsKeyboardFramesWithDurationCurveAndEndFrame) {
    std::vector<Notification> seen;
    // Both observers push into one vector, so its order is the order in which the two
    // notifications were posted.
    auto changes = window.notificationCenter().addObserver(UIKeyboard::willChangeFrameNotification,
                                                           [&](const Notification& n) { seen.push_back(n); });
    auto hides = window.notificationCenter().addObserver(UIKeyboard::willHideNotification,
                                                         [&](const Notification& n) { seen.push_back(n); });
    driver.showKeyboard(508);
    EXPECT_EQ(window.keyboardFrame(), CGRect(0, 508, 390, 336));
    EXPECT_THAT(driver.dump(), HasSubstr("Window 390x844 keyboard.top=508\n"));
    driver.hideKeyboard();
    // Once hidden, the window's keyboard frame is empty rather than a zero rectangle.
    EXPECT_FALSE(window.keyboardFrame());

    // Showing posts only the will-change-frame notification and hiding posts only the will-hide
    // one, so exactly two arrive.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, UIKeyboard::willChangeFrameNotification);
    EXPECT_EQ(seen[0].number(UIKeyboard::animationDurationKey), 0.25);
    EXPECT_EQ(seen[0].number(UIKeyboard::animationCurveKey), 7);
    EXPECT_EQ(seen[0].rect(UIKeyboard::frameEndKey), CGRect(0, 508, 390, 336));
    // In the root view's coordinates the frame is the same: the root fills the window, and its
    // safe area is the window's.
    EXPECT_EQ(screen->view()->convertFromWindow(*seen[0].rect(UIKeyboard::frameEndKey)), CGRect(0, 508, 390, 336));
    // The keyboard leaves the safe areas as they were: the root keeps the window's 47 at the top
    // and 34 at the bottom, and the dock gets none of them.
    EXPECT_EQ(screen->view()->safeAreaInsets(), (UIEdgeInsets{47, 0, 34, 0}));
    EXPECT_EQ(screen->dock->safeAreaInsets(), (UIEdgeInsets{}));
    EXPECT_EQ(seen[1].name, UIKeyboard::willHideNotification);
    // The hide's end frame keeps the height 336 but moves its top to the window's bottom at 844,
    // off screen.
    EXPECT_EQ(seen[1].rect(UIKeyboard::frameEndKey), CGRect(0, 844, 390, 336));

    // Values are read by kind: a rectangle is not a number, text is neither.
    Notification loose{"x", {{"d", std::string("0.3")}, {"r", CGRect(1, 2, 3, 4)}}};
    // A number stored as text is not parsed: "0.3" gives no number.
    EXPECT_FALSE(loose.number("d"));
    EXPECT_FALSE(loose.number("r"));
    EXPECT_FALSE(loose.rect("d"));
    EXPECT_FALSE(loose.number("absent"));

    // -1 lies below 0 and 845 above 844, and NaN fails every comparison, so each one is refused
    // with the same message about the range.
    for (double bad : {-1.0, 845.0, std::nan("")}) {
        EXPECT_THAT(driverProblem([&] { driver.showKeyboard(bad); }), HasSubstr("lies outside the window (0 to 844)"));
    }
    // A refused show posts nothing, so the count is still the two from before.
    EXPECT_EQ(seen.size(), 2u);
}

// The centre is local to the inner scope, so the observations declared outside it outlive the
// centre they came from.
TEST(NotificationCenterTest, ObservationsEndWithTheirTokenAlsoDuringDelivery) {
    std::vector<std::string> calls;
    NotificationCenter::Observation late;
    NotificationCenter::Observation second;
    {
        NotificationCenter center;
        NotificationCenter::Observation first = center.addObserver("n", [&](const Notification&) {
            calls.push_back("first");
            // second is cancelled from inside first's callback during the same post, before
            // second's turn comes.
            second.cancel();  // removed before its turn: not called
            // The observer added here joins the list only for later posts; this runs on every call
            // of first's callback.
            late = center.addObserver("n", [&](const Notification&) { calls.push_back("late"); });
        });
        second = center.addObserver("n", [&](const Notification&) { calls.push_back("second"); });
        auto other = center.addObserver("other", [&](const Notification&) { calls.push_back("other"); });
        center.post({"n", {}});
        EXPECT_THAT(calls, ElementsAre("first"));  // one added during delivery waits for the next post
        // The two left under "n" are first and late; second was cancelled, and "other" counts
        // under its own name.
        EXPECT_EQ(center.observerCount("n"), 2u);
        // Assigning an empty observation ends first's, so the second post reaches only late.
        first = {};
        center.post({"n", {}});
        EXPECT_THAT(calls, ElementsAre("first", "late"));
    }
    // late's token outlived its centre: it reports inactive, and cancel on it does nothing.
    EXPECT_FALSE(late.active());  // the centre is gone; cancelling is still safe
    late.cancel();
}

// The window's animator runs each animation block and completion at once instead of over time, and
// keeps a record of the duration, curve and options it was given.
TEST_F(ScreenTest, AnimationsRunAtOnceAndRecordWhatWasAsked) {
    int ran = 0;
    bool finished = false;
    window.animator().animate(
        0.25, 0, UIViewAnimationOptions::curve(7) | UIViewAnimationOptions::beginFromCurrentState, [&] { ++ran; },
        [&](bool done) { finished = done; });
    window.animator().transition(
        *screen->serverRow, 0.18,
        UIViewAnimationOptions::transitionCrossDissolve | UIViewAnimationOptions::allowUserInteraction, [&] { ++ran; });
    // Both blocks have already run by the time animate and transition return; no queue has to be
    // run.
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(finished);
    const auto& records = window.animator().records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].duration, 0.25);
    EXPECT_EQ(records[0].curve(), 7);
    EXPECT_TRUE(records[0].options & UIViewAnimationOptions::beginFromCurrentState);
    EXPECT_EQ(records[1].kind, AnimationRecord::Kind::transition);
    // A transition's record names its view by role, here the server row's.
    EXPECT_EQ(records[1].viewRole, "serverRow:a");
    EXPECT_EQ(records[1].options,
              UIViewAnimationOptions::transitionCrossDissolve | UIViewAnimationOptions::allowUserInteraction);
}

TEST_F(ScreenTest, RunningUntilIdleRunsWorkDeferredByATurnOfTheMainQueue) {
    std::vector<std::string> order;
    window.mainQueue().post([&] {
        order.push_back("focus scroll");
        window.mainQueue().post([&] { order.push_back("one more turn"); });
    });
    // Posting only queues the work, so "typed" comes first; runUntilIdle then also runs the block
    // that the first block posts.
    order.push_back("typed");
    driver.runUntilIdle();
    EXPECT_THAT(order, ElementsAre("typed", "focus scroll", "one more turn"));
}

}  // namespace
}  // namespace uikit_test
