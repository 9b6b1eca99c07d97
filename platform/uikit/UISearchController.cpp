/*
 * Wires a search controller to its search bar. make() adds two actions to the bar: beginning to
 * edit makes the controller active, and each text change refreshes the results. Both actions hold
 * only a weak pointer, so the bar does not keep the controller alive, and an action that fires
 * after the controller is gone does nothing.
 */
#include "platform/uikit/UISearchController.h"

namespace platform {

std::shared_ptr<UISearchController> UISearchController::make() {
    auto c = std::make_shared<UISearchController>();
    std::weak_ptr<UISearchController> weak = c;
    c->searchBar_->addAction(UIAction::make("begin",
                                            [weak] {
                                                if (auto s = weak.lock()) s->setActive(true);
                                            }),
                             UIControlEvents::editingDidBegin);
    c->searchBar_->addAction(UIAction::make("change",
                                            [weak] {
                                                if (auto s = weak.lock()) s->update();
                                            }),
                             UIControlEvents::editingChanged);
    return c;
}

void UISearchController::setActive(bool value) {
    // Only a real change of state refreshes, so a second begin-editing while already active does
    // not call the updater again.
    if (active_ == value) return;
    active_ = value;
    update();
}

void UISearchController::update() {
    if (auto u = searchResultsUpdater.lock()) u->updateSearchResults(*this);
}

}  // namespace platform
