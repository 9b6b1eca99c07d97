// The screen edits one draft, the draft of the server on the screen, and stores it as the user
// types: every edit of a bound control writes that control's value into the draft (the other
// fields stay the draft's: withEditedControl) and hands it to the drafts part as the edit it is,
// which shows and stores it, so a share that is cancelled still leaves what was typed for the
// next one. Only the drawing writes the controls. The rules are DraftBinding's and DraftEdits'.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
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

}  // namespace tarvo
