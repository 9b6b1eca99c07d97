/*
 * Connects controllers to the window. install() gives a controller its window, sizes its root
 * view, and runs its appearance call and any pending update; uninstall() ends editing and drops
 * the link. The controllers on screen are the root and the modal chain above it. The window reads
 * that chain each time by following presentedViewController from the root.
 */
#include "platform/uikit/UIWindow.h"

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

namespace platform {

UIWindow::UIWindow(MainQueue& mainQueue, CGSize size, UIEdgeInsets safeArea)
    : mainQueue_(mainQueue), size_(size), safeArea_(safeArea) {}

UIWindow::~UIWindow() {
    // Views and controllers may outlive the window through other owners: leave none of them
    // pointing at it.
    for (const auto& c : presentedViewControllers()) uninstall(*c);
    if (root_) uninstall(*root_);
}

void UIWindow::install(UIViewController& controller) {
    controller.window_ = this;
    const auto& view = controller.view();
    view->setHostWindow(this);
    CGRect frame = bounds();
    // With the default window, a sheet starts at 47 + 10 = 57 and is 844 - 57 = 787 tall; the root
    // and full-screen presentations fill the bounds.
    if (&controller != root_.get() &&
        controller.modalPresentationStyle != UIViewController::ModalPresentationStyle::fullScreen) {
        // A sheet leaves the top of the screen beneath it visible.
        const double top = safeArea_.top + 10;
        frame = CGRect(0, top, size_.width, size_.height - top);
    }
    view->setNominalFrame(frame);
    // viewWillAppear runs before the pending update, so state it sets is drawn by that same
    // update.
    controller.viewWillAppear();
    controller.updatePropertiesIfNeeded();
}

namespace {
void updateTree(UIViewController& controller) {
    controller.updatePropertiesIfNeeded();
    // Looping over a copy of the children list lets an update add or remove children safely during
    // the loop.
    for (const auto& child : std::vector<std::shared_ptr<UIViewController>>(controller.children())) updateTree(*child);
}
}  // namespace

void UIWindow::updatePropertiesIfNeeded() {
    if (!root_) return;
    // hold keeps the root alive for the whole walk even if an update replaces it.
    auto hold = root_;
    updateTree(*hold);
    for (const auto& c : presentedViewControllers()) updateTree(*c);
}

void UIWindow::uninstall(UIViewController& controller) {
    if (auto v = controller.viewIfLoaded()) {
        v->endEditing(true);
        v->setHostWindow(nullptr);
    }
    controller.window_ = nullptr;
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    // Setting the same controller again does nothing, so viewWillAppear does not run twice.
    if (root_ == controller) return;
    closeMenu();
    if (root_) {
        // Presented controllers leave the screen but stay linked to the old root.
        for (const auto& c : presentedViewControllers()) uninstall(*c);
        uninstall(*root_);
    }
    root_ = std::move(controller);
    if (root_) install(*root_);
}

std::vector<std::shared_ptr<UIViewController>> UIWindow::presentedViewControllers() const {
    std::vector<std::shared_ptr<UIViewController>> out;
    if (!root_) return out;
    for (auto c = root_->presentedViewController(); c; c = c->presentedViewController()) out.push_back(c);
    return out;
}

std::shared_ptr<UIViewController> UIWindow::topViewController() const {
    auto presented = presentedViewControllers();
    return presented.empty() ? root_ : presented.back();
}

void UIWindow::openMenu(const std::shared_ptr<UIView>& source, const std::shared_ptr<UIMenu>& menu) {
    if (!menu) return;
    openMenu_ = OpenMenu{source, menu};
}

}  // namespace platform
