// Keyboard avoidance on the share screen: insets from the keyboard's frames, hiding, a change
// without an end frame, and the field or caret scrolled into view; and the keyboard follower on
// its own, over a small form.
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Screen/KeyboardFollower.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "tests/share/ShareTestEnvironment.h"

namespace share_test {
namespace {

namespace roles = tarvo::share::roles;
using namespace platform;

class ShareKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.setServers(Json::array({env.server("a", "Alpha")}));
        c = env.start({env.textItem("note")});
    }
    double contentBottom() const { return control<platform::UIScrollView>(*c, "scrollView")->contentInset.bottom; }
    double indicatorBottom() const {
        return control<platform::UIScrollView>(*c, "scrollView")->verticalScrollIndicatorInsets.bottom;
    }
    // Where a field brought into view lies in the scroll view, with the room kept around it.
    CGRect focusRect(const UIView& field) const {
        return field.convert(field.bounds(), control<platform::UIScrollView>(*c, "scrollView").get()).outsetBy(8, 28);
    }

    ShareTestEnvironment env;
    std::shared_ptr<tarvo::ShareViewController> c;
};

TEST_F(ShareKeyboardTest, InsetsFollowTheKeyboardsFrames) {
    env.window().animator().clearRecords();
    env.driver().showKeyboard(500);
    // The overlap above the safe area, and a margin.
    EXPECT_EQ(contentBottom(), (844 - 500 - 34) + 24);
    EXPECT_EQ(indicatorBottom(), (844 - 500 - 34) + 24);
    ASSERT_EQ(env.window().animator().records().size(), 1u);
    const auto& record = env.window().animator().records().back();
    EXPECT_EQ(record.duration, 0.25);
    EXPECT_EQ(record.curve(), 7);
    EXPECT_TRUE(record.options & UIViewAnimationOptions::beginFromCurrentState);

    // A keyboard that does not reach above the safe area covers nothing: no margin either.
    env.driver().showKeyboard(815);
    EXPECT_EQ(contentBottom(), 0);
    EXPECT_EQ(indicatorBottom(), 0);

    env.driver().showKeyboard(400);
    env.driver().hideKeyboard();
    EXPECT_EQ(contentBottom(), 0);
    EXPECT_EQ(indicatorBottom(), 0);
}

TEST_F(ShareKeyboardTest, AChangeWithoutAnEndFrameKeepsTheOverlapAndStillAnimates) {
    env.driver().showKeyboard(500);
    env.window().animator().clearRecords();
    env.window().notificationCenter().post(Notification{UIKeyboard::willChangeFrameNotification, {}});
    EXPECT_EQ(contentBottom(), 310 + 24);
    EXPECT_EQ(indicatorBottom(), 310 + 24);
    ASSERT_EQ(env.window().animator().records().size(), 1u);
    EXPECT_EQ(env.window().animator().records().back().duration, 0.25) << "the default duration";
    EXPECT_EQ(env.window().animator().records().back().curve(), 0) << "the default curve";
}

TEST_F(ShareKeyboardTest, ARebuildKeepsTheKeyboardInset) {
    env.driver().showKeyboard(500);
    c->render();
    EXPECT_EQ(contentBottom(), 334);
    EXPECT_EQ(indicatorBottom(), 334);
}

// An upload that runs a command in a custom folder, with the advanced options open: every field
// of the recipe is on screen, as a person would bring them there.
void revealRecipeFields(ShareTestEnvironment& env) {
    env.driver().chooseSegment(std::string(roles::actionControl), "Upload");
    env.driver().chooseMenuItem(std::string(roles::postUploadButton), {"Unzip + Run"});
    env.driver().tap(std::string(roles::advancedUploadOptionsButton));
    env.driver().chooseMenuItem(std::string(roles::workingDirectoryButton), {"Custom path"});
    env.runUntilIdle();
}

TEST_F(ShareKeyboardTest, TheFieldBeingEditedIsScrolledIntoViewOnceTheKeyboardIsUp) {
    revealRecipeFields(env);
    // Before the keyboard: starting to edit scrolls nothing.
    env.driver().tap(std::string(roles::customWorkingDirectoryField));
    env.runUntilIdle();
    EXPECT_EQ(control<platform::UIScrollView>(*c, "scrollView")->scrollToVisibleCount(), 0u);

    // The keyboard's frame brings the field into view.
    env.driver().showKeyboard(500);
    ASSERT_EQ(control<platform::UIScrollView>(*c, "scrollView")->scrollToVisibleCount(), 1u);
    EXPECT_EQ(control<platform::UIScrollView>(*c, "scrollView")->lastScrollToVisible()->rect,
              focusRect(*control<platform::UITextField>(*c, "customWorkingDirectoryField")));

    // Moving to another field with the keyboard up scrolls one turn of the queue later, animated.
    env.driver().tap(std::string(roles::destFolderField));
    EXPECT_EQ(control<platform::UIScrollView>(*c, "scrollView")->scrollToVisibleCount(), 1u);
    env.runUntilIdle();
    ASSERT_EQ(control<platform::UIScrollView>(*c, "scrollView")->scrollToVisibleCount(), 2u);
    EXPECT_TRUE(control<platform::UIScrollView>(*c, "scrollView")->lastScrollToVisible()->animated);
    EXPECT_EQ(control<platform::UIScrollView>(*c, "scrollView")->lastScrollToVisible()->rect,
              focusRect(*control<platform::UITextField>(*c, "destFolderField")));
}

TEST_F(ShareKeyboardTest, TypingACommandKeepsTheCaretInView) {
    // The command shows for an upload that runs a command, with the advanced options open.
    env.driver().chooseSegment(std::string(roles::actionControl), "Upload");
    env.driver().chooseMenuItem(std::string(roles::postUploadButton), {"Run"});
    env.driver().tap(std::string(roles::advancedUploadOptionsButton));
    env.driver().showKeyboard(500);
    env.driver().typeText(std::string(roles::deployCommandTextView), "line one\nline two");
    env.runUntilIdle();
    ASSERT_TRUE(control<platform::UIScrollView>(*c, "scrollView")->lastScrollToVisible());
    const auto& view = *control<platform::UITextView>(*c, "deployCommandTextView");
    const CGRect caret =
        view.convert(view.caretRect(view.text.size()), control<platform::UIScrollView>(*c, "scrollView").get());
    EXPECT_EQ(control<platform::UIScrollView>(*c, "scrollView")->lastScrollToVisible()->rect, caret.outsetBy(12, 28));
}

TEST_F(ShareKeyboardTest, HiddenOrOutsideFieldsAreNeverScrolledTo) {
    revealRecipeFields(env);
    env.driver().showKeyboard(500);
    // The field being edited goes out of sight with its options.
    env.driver().tap(std::string(roles::customWorkingDirectoryField));
    env.runUntilIdle();
    const auto before = control<platform::UIScrollView>(*c, "scrollView")->scrollToVisibleCount();
    env.driver().tap(std::string(roles::advancedUploadOptionsButton));
    env.driver().showKeyboard(450);
    EXPECT_EQ(control<platform::UIScrollView>(*c, "scrollView")->scrollToVisibleCount(), before);

    // A field in the dock, outside the form, being edited.
    auto outside = UITextField::make("outside");
    outside->role = "outsideField";
    outside->delegate = c;
    control<platform::UIStackView>(*c, "actionDockCard")->addArrangedSubview(outside);
    env.driver().tap("outsideField");
    env.runUntilIdle();
    EXPECT_EQ(env.window().firstResponder(), outside);
    env.driver().showKeyboard(400);
    env.runUntilIdle();
    EXPECT_EQ(control<platform::UIScrollView>(*c, "scrollView")->scrollToVisibleCount(), before);
}

TEST_F(ShareKeyboardTest, EndingEditingClearsOnlyTheFieldThatWasActive) {
    c->textFieldDidBeginEditing(*control<platform::UITextField>(*c, "kindField"));
    c->textFieldDidBeginEditing(*control<platform::UITextField>(*c, "replyToField"));
    c->textFieldDidEndEditing(*control<platform::UITextField>(*c, "kindField"));
    env.runUntilIdle();
    // The keyboard brings the field still being edited into view.
    env.driver().showKeyboard(500);
    ASSERT_EQ(control<platform::UIScrollView>(*c, "scrollView")->scrollToVisibleCount(), 1u);
    EXPECT_EQ(control<platform::UIScrollView>(*c, "scrollView")->lastScrollToVisible()->rect,
              focusRect(*control<platform::UITextField>(*c, "replyToField")));
    c->textFieldDidEndEditing(*control<platform::UITextField>(*c, "replyToField"));
    env.runUntilIdle();
    env.driver().showKeyboard(450);
    EXPECT_EQ(control<platform::UIScrollView>(*c, "scrollView")->scrollToVisibleCount(), 1u)
        << "no field is being edited";
    // Return ends editing.
    env.driver().typeText(std::string(roles::kindField), "x");
    env.driver().pressReturn();
    EXPECT_FALSE(env.window().firstResponder());
}

// What the follower keeps in view for what is being edited: the field, or the caret at the end of
// a text view's selection, while it shows inside the scroll view; nothing otherwise.
TEST(KeyboardFollowerTest, KeepsInViewOnlyTheFieldBeingEditedWhileItShowsInTheScrollView) {
    MainQueue queue;
    auto root = UIView::make();
    auto scroll = UIScrollView::make();
    auto form = UIStackView::vertical(10);
    auto shown = UITextField::make("shown");
    auto folded = UIStackView::vertical(10);
    auto underFolded = UITextField::make("under a folded stack");
    auto hidden = UITextField::make("hidden");
    auto command = UITextView::make();
    auto outside = UITextField::make("outside the scroll view");
    root->addSubview(scroll);
    root->addSubview(outside);
    scroll->addSubview(form);
    folded->addArrangedSubview(underFolded);
    folded->hidden = true;
    hidden->hidden = true;
    command->text = "line one\nline two";
    command->selectedRange = {3, 6};
    for (const std::shared_ptr<UIView>& v : std::vector<std::shared_ptr<UIView>>{shown, folded, hidden, command}) {
        form->addArrangedSubview(v);
    }
    const CGRect shownRect = shown->convert(shown->bounds(), scroll.get()).outsetBy(8, 28);
    const CGRect caretRect = command->convert(command->caretRect(9), scroll.get()).outsetBy(12, 28);

    struct Case {
        const char* what;
        std::vector<UIView*> began;
        std::vector<UIView*> ended;
        std::optional<CGRect> kept;
    };
    const Case cases[] = {
        {"nothing edited", {}, {}, std::nullopt},
        {"a field in the form", {shown.get()}, {}, shownRect},
        {"the caret at the selection's end", {command.get()}, {}, caretRect},
        {"a field under a folded stack", {underFolded.get()}, {}, std::nullopt},
        {"a hidden field", {hidden.get()}, {}, std::nullopt},
        {"a field outside the scroll view", {outside.get()}, {}, std::nullopt},
        {"the field ended editing", {shown.get()}, {shown.get()}, std::nullopt},
        {"another field ended editing", {shown.get(), command.get()}, {shown.get()}, caretRect},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto follower = tarvo::share::KeyboardFollower::make(nullptr, queue);
        follower->follow(root, scroll);
        for (UIView* v : k.began) follower->editingBegan(*v);
        for (UIView* v : k.ended) follower->editingEnded(*v);
        EXPECT_EQ(follower->activeEditingRectInScrollView(), k.kept);
    }
    queue.drain();
}

}  // namespace
}  // namespace share_test
