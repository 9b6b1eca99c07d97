// What the share remembers of the servers a project goes to: the mode and selection globally
// and per project, the project's automatic configuration applied once per share, the one place
// a change of the share's servers is applied, and the recipe evidence the server rows show.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Drafts/DraftRules.h"
#include "TarvoShareExtension/Share/Insight/ProjectServerChoices.h"
#include "TarvoShareExtension/Share/Insight/RecipeEvidence.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"

namespace tarvo {

using namespace platform;

void ShareViewController::applyRememberedAutomaticConfigurationIfNeeded() {
    const std::optional<ArtifactProjectSignature>& project = insight_->insight().projectSignature;
    if (!project) return;
    const std::string& digest = project->exactDigest;
    const share::AutomaticConfigurationChange change = share::automaticConfigurationChange(
        insight_->automaticConfiguration(), state_.linkedDeployment.has_value(),
        drafts_.automaticConfigurationApplied(digest), serverChoice_.personChose(), state_.servers, draft.serverId);
    if (change.setLinkedDeploymentAside) {
        state_.availableLinkedDeployment = state_.linkedDeployment;
        state_.linkedDeployment.reset();
        state_.selectedLinkedTargetIDs.clear();
        notice = std::string(share::kSavedAutomaticPresetStatus);
        setNeedsUpdateProperties();
    }
    if (!change.applied) return;
    drafts_.noteAutomaticConfigurationApplied(digest);
    applyServerChoice(share::serverChoiceChange(change));
}

void ShareViewController::applyServerChoice(const share::ServerChoiceChange& change) {
    if (change.mode) state_.serverMode = *change.mode;
    if (change.dispatch) state_.multiDispatchMode = *change.dispatch;
    if (change.selection) state_.selectedServerIDs = *change.selection;
    if (const ServerProfile* target =
            change.screenServerID ? share::findServer(state_.servers, *change.screenServerID) : nullptr) {
        // The draft left stays its server's in this share; a draft already resolved for the
        // target comes back as it was. Nothing of either is stored by the move.
        drafts_.showServer(*target);
    }
    if (change.remember) persistMultiServerSelection();
    setNeedsUpdateProperties();
}

void ShareViewController::persistMultiServerSelection() {
    settings_.rememberServerChoices(state_.serverMode, state_.multiDispatchMode,
                                    share::selectedIDsInServerOrder(state_.servers, state_.selectedServerIDs),
                                    share::configuredSingleServerID(state_.servers, draft.serverId),
                                    insight_->insight().projectSignature);
}

}  // namespace tarvo
