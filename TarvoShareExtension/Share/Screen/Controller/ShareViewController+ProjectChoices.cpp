// What the share remembers of the servers a project goes to: the mode and selection globally
// and per project, the project's automatic configuration applied once per share, and the one
// place a change of the share's servers is applied, whoever makes it.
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
    if (change.applied) drafts_.noteAutomaticConfigurationApplied(digest);
    applyServerChoice(share::serverChoiceChange(change));
    if (change.setLinkedDeploymentAside) notice = std::string(share::kSavedAutomaticPresetStatus);
}

void ShareViewController::applyServerChoice(const share::ServerChoiceChange& change) {
    const ServerProfile* target =
        change.screenServerID ? share::findServer(state_.servers, *change.screenServerID) : nullptr;
    if (change.person) {
        personChanged();
        serverChoice_ = *change.person;
    }
    if (change.savesScreen) {
        // An edit still open belongs to the draft it was made in: it ends, and is stored, there.
        // Ended after the move, it would store the draft moved to, which the person never touched.
        if (target && isViewLoaded()) view()->endEditing(true);
        // Stored under its server, which becomes the last one: what the person leaves or chose
        // with is there for the next share, whatever this one does next.
        drafts_.saveScreen();
        // A finished send's progress belongs to where it went, not to the send the screen now sets up.
        dispatch_->clearFinishedProgress();
    }
    if (change.mode) state_.serverMode = *change.mode;
    if (change.dispatch) state_.multiDispatchMode = *change.dispatch;
    if (change.selection) state_.selectedServerIDs = *change.selection;
    state_.expandedServerIDs.insert(change.expanded.begin(), change.expanded.end());
    if (change.foldScripts) state_.artifactScriptsExpanded = false;
    if (change.setLinkedDeploymentAside && state_.linkedDeployment) {
        state_.availableLinkedDeployment = std::move(state_.linkedDeployment);
        state_.linkedDeployment.reset();
        state_.selectedLinkedTargetIDs.clear();
    }
    if (target) {
        // The draft left stays its server's in this share; a draft already resolved for the
        // target comes back as it was. Nothing of either is stored by the move.
        drafts_.showServer(*target);
    }
    if (change.singleServerID) settings_.rememberSingleServer(*change.singleServerID);
    if (change.remember) persistMultiServerSelection();
    setNeedsUpdateProperties();
    // The person moved the screen: the servers are asked about the folder its draft goes to.
    if (target && change.person) scheduleArtifactRecommendationRefresh();
}

void ShareViewController::persistMultiServerSelection() {
    const std::optional<ServerProfile> onScreen =
        share::screenServer(state_, draft.serverId, [this] { return settings_.activeServer(); });
    settings_.rememberServerChoices(
        state_.serverMode, state_.multiDispatchMode,
        share::serverIDs(share::sendServers(state_.servers, state_.serverMode, state_.selectedServerIDs, onScreen)),
        insight_->insight().projectSignature);
}

}  // namespace tarvo
