/*
 * Builds and styles the share screen's recurring views with fixed fonts, colours, insets and
 * corner radii, and keeps the server button's menu between drawings. Each free function sets only
 * look and layout; the texts and visibility that the share's state decides are left to the caller.
 * makeSectionLabel goes through styleSectionLabel, so made headings and kept headings look the
 * same. ServerMenu stores the last menu it built with a text key made from the current id and each
 * server's id and label, and builds a new one only when that key changes or the button no longer
 * shows the kept menu.
 */
#include "TarvoShareExtension/Share/Screen/ShareScreenBuilders.h"

#include <utility>

#include "platform/uikit/UIStackView.h"

namespace tarvo::share {

using namespace platform;

void styleSectionLabel(UILabel& label) {
    label.font = UIFont::systemFont(12, UIFont::Weight::bold);
    label.textColor = UIColor::secondaryLabel();
}

std::shared_ptr<UILabel> makeSectionLabel(std::string text) {
    auto label = UILabel::make(std::move(text));
    styleSectionLabel(*label);
    return label;
}

// The label is restyled in place, so any font, colour or line count it had before is replaced. The
// bare view placed between the label and the switch sits in the stack as a spacer.
std::shared_ptr<UIView> makeToggleRow(const std::shared_ptr<UILabel>& label, const std::shared_ptr<UISwitch>& control) {
    label->numberOfLines = 2;
    label->font = UIFont::systemFont(14, UIFont::Weight::medium);
    label->textColor = UIColor::label();
    auto row = UIStackView::horizontal(12, {label, UIView::make(), control});
    row->alignment = UIStackView::Alignment::center;
    row->layoutMargins = {10, 12, 10, 12};
    row->isLayoutMarginsRelativeArrangement = true;
    row->backgroundColor = UIColor::tertiarySystemGroupedBackground();
    row->cornerRadius = 14;
    row->borderWidth = 1;
    row->borderColor = UIColor::separator().withAlphaComponent(0.45);
    return row;
}

// Only labels in tertiary and secondary colours, with no control in the row, so there is nothing
// to tap or toggle.
std::shared_ptr<UIView> makeDisabledCompactRow(std::string title, std::string subtitle) {
    auto titleLabel = UILabel::make(std::move(title));
    titleLabel->font = UIFont::systemFont(14, UIFont::Weight::semibold);
    titleLabel->textColor = UIColor::secondaryLabel();
    titleLabel->numberOfLines = 1;
    auto subtitleLabel = UILabel::make(std::move(subtitle));
    subtitleLabel->font = UIFont::systemFont(12);
    subtitleLabel->textColor = UIColor::tertiaryLabel();
    subtitleLabel->numberOfLines = 2;
    auto row = UIStackView::vertical(2, {titleLabel, subtitleLabel});
    row->layoutMargins = {8, 10, 8, 10};
    row->isLayoutMarginsRelativeArrangement = true;
    row->backgroundColor = UIColor::tertiarySystemGroupedBackground();
    row->cornerRadius = 12;
    return row;
}

void styleMenuButton(UIButton& button) {
    auto configuration = UIButtonConfiguration::tinted();
    // The title is carried over from the button's current configuration before that configuration
    // is replaced. A button with no configuration yet ends up with no title from this call.
    if (button.configuration) configuration.title = button.configuration->title;
    configuration.contentInsets = UIEdgeInsets{11, 12, 11, 12};
    configuration.titleAlignment = UIButtonConfiguration::TitleAlignment::leading;
    configuration.baseForegroundColor = UIColor::label();
    configuration.baseBackgroundColor = UIColor::tertiarySystemGroupedBackground();
    // The image is named by its system symbol name, the same one the advanced disclosure uses when
    // it is collapsed.
    configuration.image = "chevron.down";
    configuration.imagePlacement = UIButtonConfiguration::ImagePlacement::trailing;
    configuration.imagePadding = 8;
    button.configuration = std::move(configuration);
    button.titleNumberOfLines = 2;
    button.cornerRadius = 14;
    button.borderWidth = 1;
    button.borderColor = UIColor::separator().withAlphaComponent(0.55);
    button.clipsToBounds = true;
    button.contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::leading;
}

// The delegate arrives as a weak pointer, so the field does not keep it alive; whoever creates the
// delegate must hold on to it.
void configureTextField(UITextField& field, std::string placeholder, std::weak_ptr<UITextFieldDelegate> delegate,
                        std::shared_ptr<UIView> accessoryRow) {
    field.placeholder = std::move(placeholder);
    field.borderStyle = UITextField::BorderStyle::roundedRect;
    field.backgroundColor = UIColor::secondarySystemGroupedBackground();
    field.autocorrectionType = UITextAutocorrectionType::no;
    field.autocapitalizationType = UITextAutocapitalizationType::none;
    field.clearButtonMode = UITextField::ViewMode::whileEditing;
    field.returnKeyType = UIReturnKeyType::done;
    field.delegate = std::move(delegate);
    field.inputAccessoryView = std::move(accessoryRow);
}

std::shared_ptr<UIMenu> ServerMenu::menu(const std::vector<ServerProfile>& servers, const std::string& currentID,
                                         const std::shared_ptr<UIMenu>& shown, const Pick& pick) {
    // The key starts with the current id, then adds a newline, id, tab and label for each server
    // in list order. For example, current "b" with servers a/Alpha and b/Beta gives
    // "b\na\tAlpha\nb\tBeta", so reordering, renaming or checking another server changes it.
    std::string key = currentID;
    for (const auto& server : servers) key += '\n' + server.id + '\t' + server.displayLabel();
    // The kept menu is reused only when all three hold: a menu was built, the button still shows
    // that exact menu (compared by pointer), and the key matches. A button that was given another
    // menu or none gets a new one even when the key is unchanged.
    if (menu_ && shown == menu_ && key == key_) return menu_;
    std::vector<UIMenuElement> actions;
    actions.reserve(servers.size());
    for (const auto& server : servers) {
        // Each action captures copies of pick and of its server, so a tap reports the server as it
        // was when the menu was built, even after the list changes.
        auto action = UIAction::make(server.displayLabel(), [pick, server] { pick(server); });
        action->state = server.id == currentID ? UIAction::State::on : UIAction::State::off;
        actions.emplace_back(std::move(action));
    }
    // The key and the menu are stored together only after a build, so the next call compares
    // against the menu that was actually handed out.
    key_ = std::move(key);
    menu_ = UIMenu::make("Server", std::move(actions));
    return menu_;
}

}  // namespace tarvo::share
