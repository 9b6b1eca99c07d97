// The small builders that fix the look of recurring elements of the share screen: section
// labels, toggle rows, greyed-out rows, and the dock's upload progress block. Each returns a
// fresh view, except the progress block, which is the controller's own.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Screen/BadgeText.h"

namespace tarvo {

using namespace platform;

std::shared_ptr<UILabel> ShareViewController::makeSectionLabel(std::string text) const {
    auto label = UILabel::make(std::move(text));
    label->font = UIFont::systemFont(12, UIFont::Weight::bold);
    label->textColor = UIColor::secondaryLabel();
    return label;
}

std::shared_ptr<UIView> ShareViewController::makeToggleRow(const std::shared_ptr<UILabel>& label,
                                                           const std::shared_ptr<UISwitch>& control) const {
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

std::shared_ptr<UIView> ShareViewController::makeDisabledCompactRow(std::string title, std::string subtitle) const {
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

std::shared_ptr<UIStackView> ShareViewController::makeUploadProgressStack() {
    uploadProgressStack->removeAllArrangedSubviews();
    uploadProgressStack->axis = UIStackView::Axis::vertical;
    uploadProgressStack->spacing = 6;
    uploadProgressStack->hidden = true;
    uploadProgressView->setProgress(0, false);
    uploadProgressLabel->numberOfLines = 0;
    uploadProgressLabel->font = UIFont::systemFont(12);
    uploadProgressLabel->textColor = UIColor::secondaryLabel();
    uploadProgressLabel->text.clear();
    uploadProgressStack->addArrangedSubview(uploadProgressView);
    uploadProgressStack->addArrangedSubview(uploadProgressLabel);
    return uploadProgressStack;
}

}  // namespace tarvo
