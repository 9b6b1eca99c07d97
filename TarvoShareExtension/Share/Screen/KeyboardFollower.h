#pragma once
// Keeps the field being edited above the software keyboard on the share screen: the scroll
// view's bottom inset follows the keyboard's overlap, the caret or the focused field is scrolled
// into view, and the follower tracks which field or text view is being edited. The screen's
// controller owns one, tells it when editing begins and ends, and asks it for the inset and the
// rectangle to keep visible; the arithmetic is KeyboardAvoidance's.
//
// Made with the controller; it has nothing to follow until the screen's view has loaded and
// follow() hands it the root view and the scroll view. Everything here runs on the main queue.
#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/Geometry.h"
#include "platform/uikit/NotificationCenter.h"

namespace platform {
class MainQueue;
class UIScrollView;
class UIView;
class UIWindow;
}  // namespace platform

namespace tarvo::share {

class KeyboardFollower : public std::enable_shared_from_this<KeyboardFollower> {
public:
    // The window carries the keyboard's notifications and animates the inset's changes; without
    // one no keyboard is followed. The focus scroll runs on mainQueue. Both outlive the follower.
    static std::shared_ptr<KeyboardFollower> make(platform::UIWindow* window, platform::MainQueue& mainQueue);
    KeyboardFollower(platform::UIWindow* window, platform::MainQueue& mainQueue);
    KeyboardFollower(const KeyboardFollower&) = delete;
    KeyboardFollower& operator=(const KeyboardFollower&) = delete;

    // Once the screen's view has loaded: the root view the keyboard covers and the scroll view
    // whose inset makes room for it. From then on, with a window, the keyboard's frame changes
    // and hiding are followed until the follower goes.
    void follow(std::shared_ptr<platform::UIView> root, std::shared_ptr<platform::UIScrollView> scrollView);

    // The two notification handlers.
    void keyboardWillChangeFrame(const platform::Notification& notification);
    void keyboardWillHide(const platform::Notification& notification);
    // Sets the overlap from the notification, then, inside the keyboard's own animation, the
    // scroll view's bottom insets, and scrolls the field being edited into view.
    void updateKeyboardInset(const platform::Notification& notification, bool hiding);

    // How far the keyboard covers the root view above its bottom safe area; never negative.
    double keyboardBottomInset() const { return keyboardBottomInset_; }
    // Sets the scroll view's bottom content and indicator insets from keyboardBottomInset().
    void applyKeyboardInsetToScrollView();

    // A text field or text view began editing: it is the one kept in view, one turn of the main
    // queue later (then the keyboard's frame and the layout are those of that moment).
    void editingBegan(platform::UIView& view);
    // A field ended editing: when it is the one kept in view, none is any more.
    void editingEnded(const platform::UIView& view);
    // Where the field being edited lies in the scroll view, with room around it (around the
    // caret in a text view); nothing when none is, or it is hidden or outside the scroll view.
    std::optional<platform::CGRect> activeEditingRectInScrollView() const;

    // A field the drawing hid while it was being edited takes no more typing: its edit ends and
    // the keyboard goes with it.
    void endEditingInHiddenField();
    // The accessory row's Done: editing ends in the root view and the keyboard goes.
    void dismissKeyboard();

private:
    void scheduleFocusScroll();
    // Scrolls the field being edited into view while the keyboard covers the screen.
    void scrollToActiveEditing(bool animated);

    platform::UIWindow* window_;
    platform::MainQueue& mainQueue_;
    std::shared_ptr<platform::UIView> root_;
    std::shared_ptr<platform::UIScrollView> scrollView_;
    double keyboardBottomInset_ = 0;
    // The text field or text view being edited; empties by itself when that view goes.
    std::weak_ptr<platform::UIView> activeEditingView;
    std::vector<platform::NotificationCenter::Observation> observations_;
};

}  // namespace tarvo::share
