// The suggestion menus of the reply-to and only-agents fields (the view places the buttons that
// open them).
// A menu is a snapshot of the remembered tokens when it is built; the callers rebuild both
// menus after every field change and server switch.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include <algorithm>

#include "TarvoShareExtension/Share/Screen/RecipeMenuRules.h"

namespace tarvo {

using namespace platform;

namespace {}  // namespace

std::shared_ptr<UIMenu> ShareViewController::makeSmartMenu(SmartField field) {
    std::vector<std::string> tokens = share::suggestionTokens(settings_.routeSuggestions(field));
    if (tokens.empty()) {
        auto none = UIAction::make("No suggestions yet", [] {});
        none->disabled = true;
        return UIMenu::make("Suggestions", {none});
    }
    if (tokens.size() > share::kMaxSuggestions) tokens.resize(share::kMaxSuggestions);
    std::vector<UIMenuElement> replace;
    std::vector<UIMenuElement> add;
    for (const auto& token : tokens) {
        replace.emplace_back(UIAction::make(token, [weak = weakSelf(), token, field] {
            if (auto self = weak.lock()) self->applyToken(token, field, true);
        }));
        add.emplace_back(UIAction::make(token, [weak = weakSelf(), token, field] {
            if (auto self = weak.lock()) self->applyToken(token, field, false);
        }));
    }
    auto clear = UIAction::make("Clear", [weak = weakSelf(), field] {
        auto self = weak.lock();
        if (!self) return;
        share::DraftScreenValues v = share::screenValues(self->draft);
        (field == SmartField::replyTo ? v.replyTo : v.onlyAgents).clear();
        self->draftEdited(v);
    });
    clear->destructive = true;
    return UIMenu::make("Suggestions", {UIMenu::make("Replace", std::move(replace), true),
                                        UIMenu::make("Add", std::move(add), true), UIMenu::make("", {clear}, true)});
}

void ShareViewController::applyToken(const std::string& token, SmartField field, bool replace) {
    personChanged();
    share::DraftScreenValues v = share::screenValues(draft);
    std::string& target = field == SmartField::replyTo ? v.replyTo : v.onlyAgents;
    const std::optional<std::string> text = share::routeTextWithToken(target, token, replace);
    if (!text) return;
    target = *text;
    draftEdited(v);
}

}  // namespace tarvo
