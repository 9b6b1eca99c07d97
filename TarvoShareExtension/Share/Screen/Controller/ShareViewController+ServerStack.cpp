// The list of selectable servers or, while a linked deployment is in force, its target cards.
//
// The rows are ServerRows' (made with the first build of the screen): each drawing
// (updateProperties) hands it the share's facts and the view the stack to fill, and what its rows
// ask for comes back through the actions connectControls gave it. The cards are the view's.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Insight/RecipeEvidence.h"
#include "TarvoShareExtension/Share/Screen/ServerRows.h"
#include "TarvoShareExtension/Share/Screen/ShareMood.h"

namespace tarvo {

using namespace platform;

void ShareViewController::drawServerStack(const share::ShareScreenModel& model, const ShareMood& mood) {
    // ---- Linked deployment: its target cards stand in for the server rows; a locked card's
    // capsule takes no tap.
    if (state_.linkedDeployment) {
        screen_.showLinkedTargets(*state_.linkedDeployment, state_.selectedLinkedTargetIDs, !model.enabled.formEnabled);
        return;
    }
    screen_.showServerRows(
        *serverRows_,
        share::ServerRowsModel{
            .servers = state_.servers,
            .selected = state_.selectedServerIDs,
            .expanded = state_.expandedServerIDs,
            .otherServersExpanded = state_.otherServersExpanded,
            .currentServerID = draft.serverId,
            .runStates = serverRunStates(),
            .currentPlanTint = mood.tint,
            .basis = {insight_->shownFor(draft.serverId).generation(), insight_->typeKey()},
            .recommends =
                [this](const ServerProfile& s) {
                    const Draft shown = drafts_.rowDraft(s);
                    return share::serverHasRecommendation(insight_->recommendationFor(s.id), drafts_.planFor(s.id),
                                                          &shown);
                },
            .draftFor = [this](const ServerProfile& s) { return drafts_.rowDraft(s); },
            .candidatesFor = [this](const Draft& d) { return insight_->shownFor(draft.serverId).selected(d); },
            .evidenceFor = [this](const std::string& id, const std::vector<ArtifactShellCandidate>& selected)
                -> std::optional<std::pair<std::int64_t, bool>> {
                const auto evidence = share::recipeSuccessEvidence(insight_->recommendationFor(id), selected);
                if (!evidence) return std::nullopt;
                return std::pair{evidence->count, evidence->exact};
            },
            .originFor =
                [this](const std::string& id) {
                    return share::recipeOriginSummary(drafts_.planFor(id), drafts_.recipeEdited(id),
                                                      drafts_.recipeAutoApplied(id));
                },
        });
}

}  // namespace tarvo
