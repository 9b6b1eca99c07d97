// The list of selectable servers or, while a linked deployment is in force, its target cards.
//
// The rows are ServerRows' (made with the first build of the screen): each drawing
// (updateProperties) hands it the share's facts and the view the stack to fill, and what its rows
// ask for comes back through the actions connectControls gave it. The cards are the view's.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Insight/RecipeEvidence.h"
#include "TarvoShareExtension/Share/Screen/ServerRows.h"
#include "TarvoShareExtension/Share/Screen/ShareMood.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"

namespace tarvo {

using namespace platform;

namespace {

// The server has a recommendation that puts its row among the recommended ones.
bool rowRecommended(const share::ProjectInsight& insight, const share::ShareDrafts& drafts, const ServerProfile& s) {
    const share::Draft shown = drafts.rowDraft(s);
    return share::serverHasRecommendation(insight.recommendationFor(s.id), drafts.planFor(s.id), &shown);
}

}  // namespace

void ShareViewController::resolveShownRows() {
    // In single mode the rows are not shown: a server the screen moves to later takes the
    // person's intent as it is then.
    if (state_.linkedDeployment || state_.serverMode != ServerMode::multi) return;
    share::ServerGroups groups =
        share::groupServers(state_.servers, state_.selectedServerIDs,
                            [this](const ServerProfile& s) { return rowRecommended(*insight_, drafts_, s); });
    std::vector<ServerProfile> shown = std::move(groups.selected);
    shown.insert(shown.end(), groups.recommended.begin(), groups.recommended.end());
    if (state_.otherServersExpanded) shown.insert(shown.end(), groups.quiet.begin(), groups.quiet.end());
    drafts_.resolveRows(shown);
}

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
            .recommends = [this](const ServerProfile& s) { return rowRecommended(*insight_, drafts_, s); },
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
