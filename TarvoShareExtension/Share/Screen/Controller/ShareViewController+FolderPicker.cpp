// The remote folder picker that the destination row's "Change" button opens.
#include "TarvoShareExtension/Share/Model/FolderPathText.h"
#include "TarvoShareExtension/Share/Model/SendState.h"
#include "TarvoShareExtension/Share/Picker/RemoteFolderPath.h"
#include "TarvoShareExtension/Share/Picker/RemoteFolderPickerViewController.h"
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"
#include "platform/foundation/DateStyleFormatter.h"
#include "platform/uikit/UINavigationController.h"

namespace tarvo {

using namespace platform;

void ShareViewController::browseFolderTapped() {
    view()->endEditing(true);
    const Draft current = draft;
    drafts_.persistGlobalDraft(current);

    // The folders of the server the screen's draft goes to.
    const std::optional<ServerProfile> server =
        share::screenServer(state_, current.serverId, [this] { return settings_.activeServer(); });
    if (!server) {
        notice = std::string(share::kNoServerText);
        setNeedsUpdateProperties();
        return;
    }
    std::optional<RemoteAPI> api = env_.makeFileAPI ? env_.makeFileAPI(*server) : std::nullopt;
    if (!api) {
        notice = "Invalid server URL or token.";
        setNeedsUpdateProperties();
        return;
    }

    std::weak_ptr<ShareViewController> weak = weakSelf();
    auto onPick = [weak](std::string path) {
        auto self = weak.lock();
        if (!self) return;
        // As text that names exactly the folder chosen, whatever blanks its names hold.
        share::DraftScreenValues v = share::screenValues(self->draft);
        v.destFolder = share::folderPathText(path);
        self->draftEdited(v, share::BoundEdit::pickedFolder);
    };
    const DateStyleFormatter dates(DateStyleFormatter::Style::medium, DateStyleFormatter::Style::shortStyle);
    RemoteFolderPickerViewController::World world{env_.mainQueue, env_.clock,
                                                  [dates](double seconds) { return dates.string(seconds); }};
    // The picker reads the field's text as typed text (names trimmed unless quoted, no empty or
    // dot segments), so what it lists is the folder the text names.
    auto picker = RemoteFolderPickerViewController::make(std::move(*api), current.destFolder, server->displayLabel(),
                                                         settings_.sharedStore(), std::move(onPick), std::move(world));
    auto navigation = UINavigationController::make(picker);
    navigation->modalPresentationStyle = UIViewController::ModalPresentationStyle::formSheet;
    present(navigation, true);
}

}  // namespace tarvo
