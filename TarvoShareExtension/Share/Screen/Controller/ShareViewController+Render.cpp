// The share screen drawn from the share's state, once per turn of the main queue: every change
// of draft, selection, scan result, recommendation, plan, ticket or send asks for it
// (setNeedsUpdateProperties) and this draws all of it, in one pass, from the state as it is then.
//
// The pass stores nothing and writes one thing into the state, first: the server rows it shows
// resolve their drafts, each once (resolveShownRows), so a row keeps the draft it showed. Then it
// reads the controller's state and the parts, works out what the screen shows with the model's
// and the presentation's rules, and hands it to the view's drawing steps, which set every
// control on every pass, so no control keeps derived state and no handler has to know which
// parts of the screen its change reaches.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Insight/ProjectServerChoices.h"
#include "TarvoShareExtension/Share/Model/SendState.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Screen/DraftBinding.h"
#include "TarvoShareExtension/Share/Screen/ShareReading.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenModel.h"

#include "TarvoShareExtension/Share/Dispatch/DestinationNames.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentText.h"
#include "TarvoShareExtension/Share/Model/FailureText.h"
#include "TarvoShareExtension/Share/Model/PostUploadJob.h"
#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "TarvoShareExtension/Share/Screen/RecipeMenuRules.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "platform/foundation/Text.h"

namespace tarvo {

using namespace platform;

share::ShareReading ShareViewController::reading() const {
    share::ShareReading r{
        .state = state_,
        .draft = draft,
        .insight = *insight_,
        .dispatch = dispatch_.get(),
        .files = *files_,
        .notice = notice,
        .unreadableTicketNotice = unreadableTicketNotice,
        .cancelled = shareCancelled,
    };
    if (shareCancelled) r.cancelledText = cancelledSendText().value_or("");
    r.screenServer = share::screenServer(state_, draft.serverId, [this] { return settings_.activeServer(); });
    // In single mode the screen's draft goes to the one target, whichever server that is; in
    // multi mode each selected server takes its row's draft.
    const bool rowDrafts = state_.serverMode == ServerMode::multi;
    for (ServerProfile& server :
         share::sendServers(state_.servers, state_.serverMode, state_.selectedServerIDs, r.screenServer)) {
        Draft d = rowDrafts ? drafts_.rowDraft(server) : draft;
        r.targets.push_back({std::move(server), std::move(d)});
    }
    return r;
}

std::vector<RenamedMember> ShareViewController::renamedMembers() const { return share::renamedMembers(reading()); }

void ShareViewController::updateProperties() {
    if (!screenBuilt) return;
    resolveShownRows();
    // Read once for the pass: the drawing changes no state, so the reading holds to its end. The
    // mood is worked out once, not again for every card, chip and row that takes it (it weighs
    // every target server's recipe).
    const share::ShareReading shown = reading();
    const ShareMood mood = share::currentShareMood(shown);
    const bool linked = state_.linkedDeployment.has_value();
    const std::vector<share::ActionCount> selectedActions = share::selectedActionsOnScreen(shown);
    const share::ShareScreenFacts facts = share::screenFacts(shown, selectedActions);
    const share::ShareScreenModel model = share::shareScreenModel(facts);
    const share::ShownInsight& candidates = insight_->shownFor(draft.serverId);

    screen_.showDraftInControls(share::screenValues(draft));
    screen_.configureServerButton(state_.servers, draft.serverId,
                                  share::serverButtonTitle(state_.servers, draft.serverId, shown.screenServer));
    screen_.showRecipeMenus(draft.postUploadAction,
                            share::effectiveRunFolder(draft.postUploadAction, draft.deployWorkingDirectory));
    screen_.showSuggestionMenus(share::suggestionTokens(settings_.routeSuggestions(share::RouteField::replyTo)),
                                share::suggestionTokens(settings_.routeSuggestions(share::RouteField::onlyAgents)));
    const share::UploadProgressShown& progress = dispatch_->progress();
    screen_.show(
        model,
        {
            .sendTitle = share::sendButtonTitle(draft, linked, state_.serverMode, facts.targetCount, selectedActions),
            .linked = linked,
            .linkedSubtitle =
                linked ? std::optional(share::linkedDeploymentSubtitle(*state_.linkedDeployment)) : std::nullopt,
            .returnResult = state_.returnResult,
            .returnResultLabel = state_.interactionReply
                                     ? std::optional(share::returnResultLabelText(*state_.interactionReply))
                                     : std::nullopt,
            .progressShown = progress.shown,
            .progressFraction = progress.fraction,
            .progressDetail = progress.detail,
            .busy = facts.busy,
        });
    // The notifications go with the screen's server, in either mode.
    std::optional<ShareRunNotificationDelivery> delivery;
    if (shown.screenServer) delivery = settings_.notificationDelivery(*shown.screenServer);
    screen_.updateNotificationUI(model, {.policy = draft.notificationPolicy,
                                         .delivery = std::move(delivery),
                                         .expanded = state_.notificationOptionsExpanded});
    screen_.updateReadinessUI(model, draft.readinessRule);
    // The rail's candidates are worked out once, for the card's line and its chips.
    const share::EntryRailShown rail =
        share::entryRailShown(draft, candidates.insight().shellCandidates, state_.artifactScriptsExpanded);
    screen_.showArtifactCard({.insight = candidates.insight(),
                              .selected = rail.visible.empty() ? 0 : candidates.selected(draft).size(),
                              .rail = rail,
                              .detailsExpanded = state_.artifactDetailsExpanded},
                             mood);
    screen_.showDestinationSuggestion(share::destinationSuggestionShown(candidates, draft));
    screen_.updateSmartSharePlanCard(drafts_.planFor(draft.serverId), draft.action == ShareAction::upload);
    screen_.showHero(share::heroTitleLine(shown), share::heroSubtitleLine(shown));
    screen_.applyShareMoodToChrome(*view(), mood, !isBusy() && model.enabled.sendEnabled);
    drawServerStack(model, mood);
    keyboard_->endEditingInHiddenField();
}

}  // namespace tarvo
