/*
 * Resolves what a button shows and how large it is. A button either carries a configuration, which
 * then supplies title, image, insets and font, or falls back to classic titles and colours stored
 * in two maps keyed by control state, where an unset state reads the normal entry. The primary
 * action is registered as an ordinary action for the primary-action-triggered event, so
 * UIControl::tapped sends it. When the menu is the primary action, a tap asks the window to open
 * the menu instead. Nominal sizes estimate text width as grapheme count times the font's
 * per-character width.
 */
#include "platform/uikit/UIButton.h"

#include <algorithm>

#include "platform/foundation/Text.h"
#include "platform/uikit/UIWindow.h"

namespace platform {

// An explicit contentInsets wins even when it is all zeros. Otherwise each size picks its default
// in top, leading, bottom, trailing order; small, for example, gives 5 top and bottom and 10
// leading and trailing.
UIEdgeInsets UIButtonConfiguration::effectiveContentInsets() const {
    if (contentInsets) return *contentInsets;
    switch (buttonSize) {
        case Size::mini: return {4, 8, 4, 8};
        case Size::small: return {5, 10, 5, 10};
        case Size::medium: return {7, 12, 7, 12};
        case Size::large: return {14, 20, 14, 20};
    }
    // Reached only for a Size value outside the four enumerators; it repeats the medium insets.
    return {7, 12, 7, 12};
}

std::shared_ptr<UIButton> UIButton::make(ButtonType type) { return std::make_shared<UIButton>(type); }

// Configured buttons are created as system type. The primary action goes through setPrimaryAction
// so that it is registered with the control.
std::shared_ptr<UIButton> UIButton::make(UIButtonConfiguration configuration, std::shared_ptr<UIAction> primaryAction) {
    auto b = std::make_shared<UIButton>(ButtonType::system);
    b->configuration = std::move(configuration);
    b->setPrimaryAction(std::move(primaryAction));
    return b;
}

// Storing nullopt still keeps a map entry, but title() treats that entry as unset and falls back
// to the normal title.
void UIButton::setTitle(std::optional<std::string> title, UIControlState state) { titles_[state] = std::move(title); }

// A state whose entry is missing or holds nullopt falls back to the normal title, and the
// recursion stops at normal. Example: with only normal set to "Save", title(disabled) returns
// "Save".
std::optional<std::string> UIButton::title(UIControlState state) const {
    auto it = titles_.find(state);
    if (it != titles_.end() && it->second) return it->second;
    if (state != UIControlState::normal) return title(UIControlState::normal);
    return std::nullopt;
}

void UIButton::setTitleColor(std::optional<UIColor> color, UIControlState state) {
    titleColors_[state] = std::move(color);
}

// Same fallback rule as title(): a missing or nullopt entry reads the normal state's colour.
std::optional<UIColor> UIButton::titleColor(UIControlState state) const {
    auto it = titleColors_.find(state);
    if (it != titleColors_.end() && it->second) return it->second;
    if (state != UIControlState::normal) return titleColor(UIControlState::normal);
    return std::nullopt;
}

// Disabled outranks selected. Highlighted is never returned here, so a title set for highlighted
// is read only when that state is asked for directly.
UIControlState UIButton::currentState() const {
    if (!enabled) return UIControlState::disabled;
    if (selected) return UIControlState::selected;
    return UIControlState::normal;
}

// The configuration's title overrides only when it is present. A configuration without a title
// still shows the classic title for the current state, or the empty string.
std::string UIButton::displayedTitle() const {
    if (configuration && configuration->title) return *configuration->title;
    return title(currentState()).value_or("");
}

// Only a configuration supplies an image; classic buttons report none.
std::optional<std::string> UIButton::displayedImage() const {
    if (configuration) return configuration->image;
    return std::nullopt;
}

// When a primary action exists, every action registered for the primary-action-triggered event is
// removed before the new one is added, not only the old primary action. Passing nullptr leaves the
// event with no actions.
void UIButton::setPrimaryAction(std::shared_ptr<UIAction> action) {
    if (primaryAction_) removeAllActions(UIControlEvents::primaryActionTriggered);
    primaryAction_ = std::move(action);
    if (primaryAction_) addAction(primaryAction_, UIControlEvents::primaryActionTriggered);
}

// With a menu as primary action, the tap opens the menu and returns, so neither touch-up-inside
// nor the primary action is sent. Without a window, the tap does nothing.
void UIButton::tapped() {
    if (menu && showsMenuAsPrimaryAction) {
        if (UIWindow* w = window()) w->openMenu(std::static_pointer_cast<UIView>(shared_from_this()), menu);
        return;
    }
    UIControl::tapped();
}

namespace {

// A fixed-width estimate: "Save" in a font whose character width is 9 gives 4 × 9 = 36.
double textWidth(const std::string& s, const UIFont& f) {
    return static_cast<double>(text::graphemeCount(s)) * f.characterWidth();
}

}  // namespace

// The width argument is not used. With a configuration, a subtitle adds a 13-point line plus 2
// points of spacing. Mini buttons default to a 13-point title and other sizes to 17.
double UIButton::nominalHeight(double width) const {
    if (configuration) {
        const UIEdgeInsets in = configuration->effectiveContentInsets();
        const UIFont f = configuration->titleFont.value_or(
            UIFont::systemFont(configuration->buttonSize == UIButtonConfiguration::Size::mini ? 13 : 17));
        double content = f.lineHeight();
        if (configuration->subtitle) content += UIFont::systemFont(13).lineHeight() + 2;
        return in.top + content + in.bottom;
    }
    // Classic buttons add a fixed 14 points to the title font's line height.
    const UIFont f = titleFont.value_or(UIFont::systemFont(17));
    return f.lineHeight() + 14;
}

double UIButton::nominalWidth() const {
    if (configuration) {
        const UIEdgeInsets in = configuration->effectiveContentInsets();
        const UIFont f = configuration->titleFont.value_or(
            UIFont::systemFont(configuration->buttonSize == UIButtonConfiguration::Size::mini ? 13 : 17));
        double content = textWidth(configuration->title.value_or(""), f);
        if (configuration->subtitle)
            content = std::max(content, textWidth(*configuration->subtitle, UIFont::systemFont(13)));
        // An image adds the title font's line height in width, plus imagePadding.
        if (configuration->image) content += f.lineHeight() + configuration->imagePadding;
        return in.left + content + in.right;
    }
    // Classic buttons add a fixed 16 points to the displayed title's estimated width.
    return textWidth(displayedTitle(), titleFont.value_or(UIFont::systemFont(17))) + 16;
}

}  // namespace platform
