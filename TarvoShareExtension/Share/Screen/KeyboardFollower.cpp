/*
 * Follows the keyboard for one screen. follow() registers handlers on the window's notification
 * centre, and each keyboard notification reaches updateKeyboardInset. That method stores the
 * overlap in keyboardBottomInset_, then applies the inset and scrolls the edited view inside the
 * keyboard's animation. editingBegan keeps a weak reference to the edited view and posts a focus
 * scroll one main-queue turn later. Until follow() sets root_, the updates and scrolls return
 * early.
 */
#include "TarvoShareExtension/Share/Screen/KeyboardFollower.h"

#include "TarvoShareExtension/Share/Screen/KeyboardAvoidance.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

namespace tarvo::share {

using namespace platform;

// Handlers and the focus scroll capture weak_from_this, which is empty unless the follower is
// owned by a shared_ptr. A follower built directly with the constructor therefore never receives
// them.
std::shared_ptr<KeyboardFollower> KeyboardFollower::make(UIWindow* window, MainQueue& mainQueue) {
    return std::make_shared<KeyboardFollower>(window, mainQueue);
}

KeyboardFollower::KeyboardFollower(UIWindow* window, MainQueue& mainQueue) : window_(window), mainQueue_(mainQueue) {}

void KeyboardFollower::follow(std::shared_ptr<UIView> root, std::shared_ptr<UIScrollView> scrollView) {
    root_ = std::move(root);
    scrollView_ = std::move(scrollView);
    // Observations held from an earlier follow() are released before new ones are added, so a
    // second call leaves only the new handlers held here.
    observations_.clear();
    if (!window_) return;
    auto& centre = window_->notificationCenter();
    observations_.push_back(
        centre.addObserver(UIKeyboard::willChangeFrameNotification, [weak = weak_from_this()](const Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillChangeFrame(n);
        }));
    observations_.push_back(
        centre.addObserver(UIKeyboard::willHideNotification, [weak = weak_from_this()](const Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillHide(n);
        }));
}

void KeyboardFollower::keyboardWillChangeFrame(const Notification& notification) {
    updateKeyboardInset(notification, false);
}

void KeyboardFollower::keyboardWillHide(const Notification& notification) { updateKeyboardInset(notification, true); }

void KeyboardFollower::updateKeyboardInset(const Notification& notification, bool hiding) {
    if (!root_) return;
    const KeyboardAnimation animation = keyboardAnimation(notification);
    std::optional<CGRect> endFrame;
    if (!hiding) {
        // Only a showing or moving keyboard reads its end frame, converted from window coordinates
        // into the root view's.
        if (auto frame = notification.rect(UIKeyboard::frameEndKey)) endFrame = root_->convertFromWindow(*frame);
    }
    const double bottomSafeArea = window_ ? window_->safeAreaInsets().bottom : 0;
    // Passing the stored value lets a frame change without an end frame keep the last overlap.
    keyboardBottomInset_ =
        keyboardOverlapAfter(hiding, endFrame, root_->bounds().maxY(), bottomSafeArea, keyboardBottomInset_);

    auto block = [this] {
        applyKeyboardInsetToScrollView();
        // Layout runs before the scroll so the rectangle is measured with the new inset in place.
        root_->layoutIfNeeded();
        // The keyboard's own animation carries the scroll.
        scrollToActiveEditing(false);
    };
    if (window_) {
        window_->animator().animate(
            animation.duration, 0,
            UIViewAnimationOptions::curve(animation.curve) | UIViewAnimationOptions::beginFromCurrentState, block);
    } else {
        // Without a window, the inset and scroll are applied at once, with no animation.
        block();
    }
}

void KeyboardFollower::applyKeyboardInsetToScrollView() {
    if (!scrollView_) return;
    const double bottom = keyboardBottomContentInset(keyboardBottomInset_);
    scrollView_->contentInset.bottom = bottom;
    scrollView_->verticalScrollIndicatorInsets.bottom = bottom;
}

void KeyboardFollower::editingBegan(UIView& view) {
    // The view must be owned by a shared_ptr for shared_from_this. Held weakly, it is not kept
    // alive by the follower.
    activeEditingView = view.shared_from_this();
    scheduleFocusScroll();
}

void KeyboardFollower::editingEnded(const UIView& view) {
    // Comparing identity means a late end from an earlier field does not clear a newer field that
    // has since begun editing.
    if (activeEditingView.lock().get() == &view) activeEditingView.reset();
}

std::optional<CGRect> KeyboardFollower::activeEditingRectInScrollView() const {
    auto editing = activeEditingView.lock();
    if (!editing || !scrollView_) return std::nullopt;
    if (!editing->isDescendant(*scrollView_) || !editing->isVisibleInHierarchy()) return std::nullopt;
    if (const auto* textView = dynamic_cast<const UITextView*>(editing.get())) {
        const NSRange selection = textView->selectedRange;
        // The caret sits at the selection's end; a selection at 4 of length 3 puts it at 7.
        const CGRect caret = textView->caretRect(selection.location + selection.length);
        return caretFocusRect(textView->convert(caret, scrollView_.get()));
    }
    return fieldFocusRect(editing->convert(editing->bounds(), scrollView_.get()));
}

void KeyboardFollower::scheduleFocusScroll() {
    // Before the keyboard is up, its own frame notification brings the field into view.
    mainQueue_.post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->scrollToActiveEditing(true);
    });
}

void KeyboardFollower::scrollToActiveEditing(bool animated) {
    // No scroll happens before follow() or while the keyboard covers nothing.
    if (!root_ || keyboardBottomInset_ <= 0) return;
    if (auto rect = activeEditingRectInScrollView()) {
        // scrollView_ is non-null here, because the rectangle is empty without it.
        scrollView_->layoutIfNeeded();
        scrollView_->scrollRectToVisible(*rect, animated);
    }
}

void KeyboardFollower::endEditingInHiddenField() {
    const UIWindow* window = root_ ? root_->window() : nullptr;
    // The first responder comes from the root's own window, which need not be window_.
    const std::shared_ptr<UIView> editing = window ? window->firstResponder() : nullptr;
    if (!editing || !editing->isDescendant(*root_)) return;
    // The walk goes from the field itself up to the top of the hierarchy, so a hidden ancestor
    // above the root also ends editing.
    for (const UIView* v = editing.get(); v; v = v->superview().get()) {
        if (v->hidden) {
            root_->endEditing(true);
            return;
        }
    }
}

void KeyboardFollower::dismissKeyboard() {
    // Before follow() there is no root, so this does nothing.
    if (root_) root_->endEditing(true);
}

}  // namespace tarvo::share
