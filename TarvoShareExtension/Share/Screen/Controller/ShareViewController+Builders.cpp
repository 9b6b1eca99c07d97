// The dock's upload progress block, which is made of the controller's own controls; the small
// builders that need nothing of the controller are ShareScreenBuilders'. What the block shows
// (hidden or not, the bar, the detail) is the drawing's.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

namespace tarvo {

using namespace platform;

std::shared_ptr<UIStackView> ShareViewController::makeUploadProgressStack() {
    uploadProgressStack->removeAllArrangedSubviews();
    uploadProgressStack->axis = UIStackView::Axis::vertical;
    uploadProgressStack->spacing = 6;
    uploadProgressLabel->numberOfLines = 0;
    uploadProgressLabel->font = UIFont::systemFont(12);
    uploadProgressLabel->textColor = UIColor::secondaryLabel();
    uploadProgressStack->addArrangedSubview(uploadProgressView);
    uploadProgressStack->addArrangedSubview(uploadProgressLabel);
    return uploadProgressStack;
}

}  // namespace tarvo
