// Every single-line field of the share screen looks and behaves the same, each field and the
// command view get their own accessory row with a Done button, and the destination row puts
// the folder field beside the button that opens the remote folder picker.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Screen/ShareScreenBuilders.h"

namespace tarvo {

using namespace platform;

std::shared_ptr<UIToolbar> ShareViewController::makeKeyboardToolbar() {
    auto done = UIBarButtonItem::titled("Done", UIBarButtonItem::Style::done);
    done->addTarget(keyboard_, "dismissKeyboard", &share::KeyboardFollower::dismissKeyboard,
                    UIControlEvents::touchUpInside);
    auto bar = UIToolbar::make({UIBarButtonItem::flexibleSpace(), done});
    bar->sizeToFit();
    return bar;
}

std::shared_ptr<UIView> ShareViewController::makeDestinationInlineRow() {
    auto label = share::makeSectionLabel("Destination");

    share::configureTextField(*destFolderField, "server root, /aa, uploads\u2026", sharedSelf(), makeKeyboardToolbar());
    // The field takes the row's free width and is the first to shrink.
    destFolderField->horizontalCompressionResistance = 250;
    destFolderField->horizontalHuggingPriority = 250;

    share::styleMenuButton(*browseFolderButton);
    if (browseFolderButton->configuration) {
        auto configuration = *browseFolderButton->configuration;
        configuration.title = "Change";
        configuration.image = "folder";
        configuration.imagePadding = 5;
        configuration.contentInsets = UIEdgeInsets{7, 10, 7, 10};
        browseFolderButton->configuration = std::move(configuration);
    }
    browseFolderButton->removeAllTargets();
    browseFolderButton->addTarget(sharedSelf(), "browseFolderTapped", &ShareViewController::browseFolderTapped,
                                  UIControlEvents::touchUpInside);
    // The button keeps its full title and icon.
    browseFolderButton->horizontalHuggingPriority = 1000;

    auto row = UIStackView::horizontal(8, {destFolderField, browseFolderButton});
    row->alignment = UIStackView::Alignment::fill;
    return UIStackView::vertical(5, {label, row});
}

}  // namespace tarvo
