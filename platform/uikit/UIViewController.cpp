/*
 * Implements lazy view loading, a property update gathered into one per turn, child containment
 * and modal presentation. Presentation state lives on the outermost controller: window_,
 * presented_ and presenting_ are read and written through outermost(), so a child acts through its
 * container. present() links the two controllers both ways and installs the new one in the window;
 * dismiss() takes the presented chain down, top first, and breaks the links.
 */
#include "platform/uikit/UIViewController.h"

#include <algorithm>

#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"

namespace platform {

UIViewController::~UIViewController() = default;

void UIViewController::loadView() { setView(UIView::make()); }

const std::shared_ptr<UIView>& UIViewController::view() {
    // loading_ stops loadView() from re-entering loading through view(); such an inner call
    // returns a null view. If loadView sets no view, a plain one is supplied.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (!view_) setView(UIView::make());
        loading_ = false;
        // viewDidLoad runs after loading_ is cleared, so it can call view() and get the new view.
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setNeedsUpdateProperties() {
    needsUpdate_ = true;
    // However many requests come in a turn, updatePosted_ lets only one task be posted.
    if (updatePosted_) return;
    UIWindow* host = window();
    if (!host) return;  // the window runs it when it puts the controller on screen
    updatePosted_ = true;
    // The task holds a weak pointer, so a queued update does not keep the controller alive. It
    // clears updatePosted_ before updating, so requests made during the update post a new task.
    host->mainQueue().post([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->updatePosted_ = false;
            self->updatePropertiesIfNeeded();
        }
    });
}

void UIViewController::updatePropertiesIfNeeded() {
    // needsUpdate_ is cleared before the call, so a request made inside updateProperties stays
    // pending. updating_ blocks re-entry, and the Done guard resets it even if updateProperties
    // throws.
    if (!needsUpdate_ || updating_ || !view_) return;
    needsUpdate_ = false;
    updating_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{updating_};
    // What the update itself asks for is drawn by the next one, a turn later.
    updateProperties();
}

void UIViewController::addChild(const std::shared_ptr<UIViewController>& child) {
    if (!child || child.get() == this) return;
    // Detaching first keeps a child listed only once; adding it again to the same parent moves it
    // to the end.
    child->removeFromParent();
    children_.push_back(child);
    child->parent_ = weak_from_this();
}

void UIViewController::removeFromParent() {
    auto p = parent_.lock();
    if (!p) return;
    auto& siblings = p->children_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [&](const std::shared_ptr<UIViewController>& c) { return c.get() == this; }),
                   siblings.end());
    parent_.reset();
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    // Walks up the weak parent links, so the nearest enclosing navigation controller is returned.
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(p)) return nav;
    }
    return nullptr;
}

UIViewController* UIViewController::outermost() {
    UIViewController* c = this;
    while (auto p = c->parent_.lock()) c = p.get();
    return c;
}

const UIViewController* UIViewController::outermost() const {
    const UIViewController* c = this;
    while (auto p = c->parent_.lock()) c = p.get();
    return c;
}

UIWindow* UIViewController::window() const { return outermost()->window_; }

std::shared_ptr<UIViewController> UIViewController::presentedViewController() const { return outermost()->presented_; }

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
    return outermost()->presenting_.lock();
}

void UIViewController::present(const std::shared_ptr<UIViewController>& controller, bool,
                               const std::function<void()>& completion) {
    if (!controller) return;
    UIViewController* host = outermost();
    UIWindow* w = host->window_;
    if (!w) return;  // not on screen: the platform ignores the request
    // A host presents one controller at a time; a second request gets a warning and its completion
    // never runs.
    if (host->presented_) {
        w->addWarning("Attempt to present " + std::string(controller->kindName()) + " \"" + controller->title +
                      "\" on " + std::string(host->kindName()) + " which is already presenting " +
                      std::string(host->presented_->kindName()));
        return;
    }
    // A controller already in a window or in a container cannot be presented.
    if (controller->window_ || controller->parent()) {
        w->addWarning("Attempt to present " + std::string(controller->kindName()) + " that is already shown");
        return;
    }
    w->closeMenu();
    // The links are set before install, so viewWillAppear and the first property update already
    // see the controller as presented.
    host->presented_ = controller;
    controller->presenting_ = host->weak_from_this();
    w->install(*controller);
    if (completion) completion();
}

void UIViewController::dismiss(bool, const std::function<void()>& completion) {
    UIViewController* host = outermost();
    std::shared_ptr<UIViewController> from;
    std::shared_ptr<UIViewController> target;
    // If the host presents something, that is dismissed; otherwise, if the host is itself
    // presented, its presenter dismisses it. With neither, nothing happens and the completion is
    // skipped.
    if (host->presented_) {
        from = host->shared_from_this();
        target = host->presented_;
    } else if (auto presenter = host->presenting_.lock()) {
        from = presenter;
        target = host->shared_from_this();
    } else {
        return;
    }
    UIWindow* w = host->window_;
    // Take down the whole chain above `from`, top first.
    std::vector<std::shared_ptr<UIViewController>> chain;
    for (auto c = target; c; c = c->presented_) chain.push_back(c);
    if (w) w->closeMenu();
    // Going in reverse uninstalls the topmost controller first; clearing each link drops the
    // chain's strong references.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (w) w->uninstall(**it);
        (*it)->presenting_.reset();
        (*it)->presented_.reset();
    }
    // Clearing this strong link releases the dismissed controller unless another owner holds it.
    from->presented_.reset();
    if (completion) completion();
}

}  // namespace platform
