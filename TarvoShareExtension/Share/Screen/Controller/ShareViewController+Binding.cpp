// The screen edits one draft, the draft of the server on the screen, and stores it as the user
// types: every edit of a bound control writes that control's value into the draft (the other
// fields stay the draft's) and hands it to the drafts part as the edit it is, which shows and
// stores it, so a share that is cancelled still leaves what was typed for the next one. Only the
// drawing writes the controls. The rules are DraftBinding's and DraftEdits'.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"

namespace tarvo {

using namespace platform;

void ShareViewController::draftEdited(const share::DraftScreenValues& values, share::BoundEdit edit) {
    personChanged();
    // The active server is only consulted for a draft without a server, and the selected
    // scripts only for a draft that lists some: each costs a read.
    const std::string activeServerId = draft.serverId.empty() ? settings_.activeServerID() : "";
    const std::vector<ArtifactShellCandidate> selected = draft.selectedScriptPaths.empty()
                                                             ? std::vector<ArtifactShellCandidate>()
                                                             : insight_->shownFor(draft.serverId).selected(draft);
    drafts_.apply(share::editingBoundControls(share::snapshotDraft(draft, values, activeServerId, selected), edit));
    setNeedsUpdateProperties();
    scheduleArtifactRecommendationRefresh();
}

void ShareViewController::boundControlEdited(UIControl& sender) {
    // Only the edited control's value is read; every other field is the draft's own.
    share::DraftScreenValues v = share::screenValues(draft);
    if (&sender == screen_.kindField.get()) {
        v.kind = screen_.kindField->text;
    } else if (&sender == screen_.replyToField.get()) {
        v.replyTo = screen_.replyToField->text;
    } else if (&sender == screen_.onlyAgentsField.get()) {
        v.onlyAgents = screen_.onlyAgentsField->text;
    } else if (&sender == screen_.destFolderField.get()) {
        v.destFolder = screen_.destFolderField->text;
    } else if (&sender == screen_.customWorkingDirectoryField.get()) {
        v.customWorkingDirectory = screen_.customWorkingDirectoryField->text;
    } else if (&sender == screen_.openOnNextLaunchSwitch.get()) {
        v.openOnNextLaunch = screen_.openOnNextLaunchSwitch->on;
    } else {
        return;
    }
    draftEdited(v);
}

void ShareViewController::shareActionChanged() {
    // A finished send's progress was of the other action: it tells nothing of this one.
    clearFinishedSendProgress();
    share::DraftScreenValues v = share::screenValues(draft);
    v.actionSegment = screen_.actionControl->selectedSegmentIndex;
    draftEdited(v, share::BoundEdit::action);
}

void ShareViewController::routeFieldsDidEndEditing() {
    // Both route lists are cleaned whichever field ended editing (the folder and the working
    // directory are kept cleaned as they are typed); the drawing then shows them cleaned.
    share::DraftScreenValues v = share::screenValues(draft);
    v.replyTo = share::normalizedRouteText(draft.replyTo);
    v.onlyAgents = share::normalizedRouteText(draft.onlyAgents);
    draftEdited(v);
}

void ShareViewController::textViewDidChange(UITextView& textView) {
    if (&textView != screen_.deployCommandTextView.get()) return;
    share::DraftScreenValues v = share::screenValues(draft);
    v.deployCommand = textView.text;
    draftEdited(v, share::BoundEdit::command);
    // Keep the caret above the keyboard while typing.
    if (isViewLoaded() && keyboard_->keyboardBottomInset() > 0) {
        if (auto rect = keyboard_->activeEditingRectInScrollView()) {
            screen_.scrollView->layoutIfNeeded();
            screen_.scrollView->scrollRectToVisible(*rect, false);
        }
    }
}

void ShareViewController::wireDraftAutosaveTargets() {
    auto self = sharedSelf();
    for (UITextField* f : {screen_.kindField.get(), screen_.replyToField.get(), screen_.onlyAgentsField.get(),
                           screen_.destFolderField.get(), screen_.customWorkingDirectoryField.get()}) {
        // Only this controller's autosave, once, however often the screen is built.
        f->removeTarget(nullptr, {}, UIControlEvents::editingChanged);
        f->addTarget(self, "boundControlEdited:", &ShareViewController::boundControlEdited,
                     UIControlEvents::editingChanged);
        f->removeTarget(nullptr, {}, UIControlEvents::editingDidEnd);
        f->addTarget(self, "routeFieldsDidEndEditing", &ShareViewController::routeFieldsDidEndEditing,
                     UIControlEvents::editingDidEnd);
    }
    screen_.actionControl->removeTarget(nullptr, {}, UIControlEvents::valueChanged);
    screen_.actionControl->addTarget(self, "shareActionChanged", &ShareViewController::shareActionChanged,
                                     UIControlEvents::valueChanged);
    screen_.openOnNextLaunchSwitch->removeTarget(nullptr, {}, UIControlEvents::valueChanged);
    screen_.openOnNextLaunchSwitch->addTarget(self, "boundControlEdited:", &ShareViewController::boundControlEdited,
                                              UIControlEvents::valueChanged);
}

}  // namespace tarvo
