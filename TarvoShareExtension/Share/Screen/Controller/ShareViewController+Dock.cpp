// The two cards that frame the share screen: the hero header, first in the form, and the
// action dock pinned below it with the share's summary, the busy status, the upload progress
// and the Cancel and Send buttons. Their texts are ShareReading's.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"

namespace tarvo {

using namespace platform;

// Builds the dock card and keeps it in actionDockCard. Its labels, spinner, progress block and
// buttons are the controller's own controls, so building the dock again places those same objects
// in the new card.
std::shared_ptr<UIStackView> ShareViewController::makeActionDock() {
    // Taken once, so the Cancel and Send targets below both hold this same controller.
    auto self = sharedSelf();
    auto dock = UIStackView::vertical(10);
    dock->role = std::string(share::roles::actionDockCard);
    dock->layoutMargins = UIEdgeInsets::all(12);
    dock->isLayoutMarginsRelativeArrangement = true;
    dock->backgroundColor = UIColor::secondarySystemGroupedBackground();
    dock->cornerRadius = 18;
    dock->borderWidth = 1;
    dock->borderColor = UIColor::separator().withAlphaComponent(0.55);
    actionDockCard = dock;

    itemsLabel->numberOfLines = 0;
    itemsLabel->font = UIFont::systemFont(12, UIFont::Weight::medium);
    itemsLabel->textColor = UIColor::secondaryLabel();
    dock->addArrangedSubview(itemsLabel);

    statusLabel->numberOfLines = 0;
    statusLabel->font = UIFont::systemFont(12, UIFont::Weight::medium);
    statusLabel->textColor = UIColor::secondaryLabel();
    // With hidesWhenStopped set and the spinner stopped, it starts out hidden and shows only once
    // something starts it animating.
    spinner->setHidesWhenStopped(true);
    spinner->stopAnimating();
    auto status = UIStackView::horizontal(10, {spinner, statusLabel});
    status->alignment = UIStackView::Alignment::center;
    dock->addArrangedSubview(status);

    dock->addArrangedSubview(makeUploadProgressStack());

    // Clearing the targets first means a rebuild leaves one cancelTapped target on the button
    // instead of one more per build.
    cancelButton->removeAllTargets();
    cancelButton->setTitle("Cancel", UIControlState::normal);
    cancelButton->setTitleColor(UIColor::secondaryLabel(), UIControlState::normal);
    cancelButton->titleFont = UIFont::systemFont(16, UIFont::Weight::semibold);
    cancelButton->backgroundColor = UIColor::tertiarySystemGroupedBackground();
    cancelButton->cornerRadius = 14;
    cancelButton->addTarget(self, "cancelTapped", &ShareViewController::cancelTapped, UIControlEvents::touchUpInside);

    // As with Cancel, a rebuild leaves a single sendTapped target. The background stays systemBlue
    // when disabled, so only the title fading to 0.45 alpha marks Send as disabled.
    sendButton->removeAllTargets();
    sendButton->setTitleColor(UIColor::white(), UIControlState::normal);
    sendButton->setTitleColor(UIColor::white().withAlphaComponent(0.45), UIControlState::disabled);
    sendButton->titleFont = UIFont::systemFont(17, UIFont::Weight::bold);
    sendButton->backgroundColor = UIColor::systemBlue();
    sendButton->cornerRadius = 14;
    sendButton->addTarget(self, "sendTapped", &ShareViewController::sendTapped, UIControlEvents::touchUpInside);

    auto buttons = UIStackView::horizontal(10, {cancelButton, sendButton});
    // fillEqually gives Cancel and Send equal widths whatever their titles, and the row is at
    // least 48 points tall.
    buttons->distribution = UIStackView::Distribution::fillEqually;
    buttons->minimumHeight = 48;
    dock->addArrangedSubview(buttons);
    return dock;
}

// Builds the header card and keeps it in heroHeaderCard. Its two reused labels are styled here but
// get their texts only from the drawing, which is why it asks for one before returning.
std::shared_ptr<UIStackView> ShareViewController::makeHeroHeader() {
    auto card = UIStackView::vertical(5);
    card->role = std::string(share::roles::heroHeaderCard);
    // The insets run top, left, bottom, right: 11 points above and below, 13 at each side.
    card->layoutMargins = {11, 13, 11, 13};
    card->isLayoutMarginsRelativeArrangement = true;
    card->backgroundColor = UIColor::secondarySystemGroupedBackground();
    card->cornerRadius = 18;
    card->borderWidth = 1;
    card->borderColor = UIColor::separator().withAlphaComponent(0.55);
    heroHeaderCard = card;

    titleLabel->font = UIFont::systemFont(21, UIFont::Weight::bold);
    titleLabel->textColor = UIColor::label();
    // Title and subtitle are each capped at two lines, so longer text is cut rather than growing
    // the card.
    titleLabel->numberOfLines = 2;
    heroSubtitleLabel->numberOfLines = 2;
    heroSubtitleLabel->font = UIFont::monospacedSystemFont(12, UIFont::Weight::medium);
    heroSubtitleLabel->textColor = UIColor::secondaryLabel();
    card->addArrangedSubview(titleLabel);
    card->addArrangedSubview(heroSubtitleLabel);
    setNeedsUpdateProperties();
    return card;
}

}  // namespace tarvo
