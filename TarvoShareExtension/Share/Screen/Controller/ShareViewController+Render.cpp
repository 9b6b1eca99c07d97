// The share screen drawn from the share's state, once per turn of the main queue: every change
// of draft, selection, scan result, recommendation, plan, ticket or send asks for it
// (setNeedsUpdateProperties) and this draws all of it, in one pass, from the state as it is then.
//
// The pass writes nothing into the state and stores nothing: it reads the controller's state
// and sets control properties, every one on every pass, so no control keeps derived state and
// no handler has to know which parts of the screen its change reaches.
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

share::ShareScreenModel ShareViewController::refreshDerivedUI(const share::ShareReading& r) {
    const bool linked = state_.linkedDeployment.has_value();
    const std::vector<share::ActionCount> selectedActions = share::selectedActionsOnScreen(r);
    const share::ShareScreenFacts facts = share::screenFacts(r, selectedActions);
    const share::ShareScreenModel m = share::shareScreenModel(facts);

    for (UIControl* control : std::initializer_list<UIControl*>{
             screen_.actionControl.get(), screen_.multiDispatchControl.get(), screen_.kindField.get(),
             screen_.replyToField.get(), screen_.onlyAgentsField.get(), screen_.destFolderField.get(),
             screen_.postUploadButton.get(), screen_.workingDirectoryButton.get(),
             screen_.customWorkingDirectoryField.get(), screen_.expectedLifetimeControl.get(),
             screen_.returnResultSwitch.get(), screen_.openOnNextLaunchSwitch.get()}) {
        control->enabled = m.enabled.formEnabled;
    }
    screen_.deployCommandTextView->editable = m.enabled.formEnabled;
    screen_.cancelButton->enabled = true;
    screen_.linkedDeploymentFallbackButton->enabled = m.enabled.regularDeployEnabled;
    screen_.sendButton->enabled = m.enabled.sendEnabled;
    screen_.browseFolderButton->enabled = m.enabled.browseEnabled;
    screen_.serverModeControl->enabled = m.enabled.serverModeEnabled;
    screen_.serverButton->enabled = m.enabled.serverButtonEnabled;
    screen_.makeAutomaticButton->enabled = m.enabled.makeAutomaticEnabled;
    if (m.enabled.spinnerAnimating) {
        screen_.spinner->startAnimating();
    } else {
        screen_.spinner->stopAnimating();
    }

    screen_.emitFieldsStack->hidden = m.emitFieldsHidden;
    screen_.uploadFieldsStack->hidden = m.uploadFieldsHidden;
    screen_.sendButton->setTitle(
        share::sendButtonTitle(draft, linked, state_.serverMode, facts.targetCount, selectedActions),
        UIControlState::normal);

    screen_.advancedUploadOptionsButton->hidden = m.advancedButtonHidden;
    if (screen_.advancedUploadOptionsButton->configuration) {
        auto configuration = *screen_.advancedUploadOptionsButton->configuration;
        configuration.title = m.advancedTitle;
        configuration.subtitle = m.advancedSubtitle;
        configuration.image = m.advancedImage;
        screen_.advancedUploadOptionsButton->configuration = std::move(configuration);
    }
    screen_.advancedUploadOptionsStack->hidden = m.advancedStackHidden;
    for (UIView* view : std::initializer_list<UIView*>{
             screen_.workingDirectoryHelpLabel.get(), screen_.workingDirectoryButton.get(),
             screen_.deployCommandHelpLabel.get(), screen_.deployCommandTextView.get(),
             screen_.expectedLifetimeControl.get(), screen_.expectedLifetimeSectionLabel.get()}) {
        if (view) view->hidden = m.commandControlsHidden;
    }
    screen_.customWorkingDirectoryField->hidden = m.customFolderHidden;
    screen_.returnResultRow->hidden = m.returnResultHidden;
    if (screen_.returnResultSwitch->on != state_.returnResult) screen_.returnResultSwitch->setOn(state_.returnResult);
    if (state_.interactionReply)
        screen_.returnResultLabel->text = share::returnResultLabelText(*state_.interactionReply);

    screen_.itemsLabel->text = m.itemsLine;
    screen_.statusLabel->text = m.status;
    const share::UploadProgressShown& progress = dispatch_->progress();
    screen_.uploadProgressStack->hidden = !progress.shown;
    if (screen_.uploadProgressView->progress() != progress.fraction) {
        // A send under way moves the bar; a new send sets it back at once.
        screen_.uploadProgressView->setProgress(progress.fraction, facts.busy && progress.fraction > 0);
    }
    screen_.uploadProgressLabel->text = progress.detail;

    screen_.serverModeControl->hidden = m.serverModeHidden;
    screen_.serverModeControl->selectedSegmentIndex = m.serverModeSegment;
    screen_.serversSectionLabel->text = m.serversSectionTitle;
    screen_.serverButton->hidden = m.serverButtonHidden;
    screen_.multiServerStack->hidden = m.serverStackHidden;
    screen_.multiDispatchControl->selectedSegmentIndex = m.dispatchSegment;
    screen_.multiDispatchControl->hidden = m.dispatchHidden;

    screen_.makeAutomaticButton->hidden = m.makeAutomaticHidden;
    if (screen_.makeAutomaticButton->configuration) {
        auto configuration = *screen_.makeAutomaticButton->configuration;
        configuration.title = m.makeAutomaticTitle;
        configuration.subtitle = m.makeAutomaticSubtitle;
        screen_.makeAutomaticButton->configuration = std::move(configuration);
    }

    // ---- Linked deployment: its card in place of the regular send's controls.
    screen_.linkedDeploymentCard->hidden = m.linkedCardHidden;
    if (state_.linkedDeployment) {
        screen_.linkedDeploymentTitleLabel->text = std::string(share::kLinkedDeploymentTitle);
        screen_.linkedDeploymentSubtitleLabel->text = share::linkedDeploymentSubtitle(*state_.linkedDeployment);
    }
    screen_.actionControl->hidden = linked;
    screen_.targetSectionLabel->hidden = linked;
    screen_.openOnNextLaunchRow->hidden = linked;
    screen_.artifactCard->hidden = m.artifactCardHidden;
    return m;
}

void ShareViewController::updateProperties() {
    if (!screenBuilt) return;
    // Read once for the pass; the mood is worked out once, not again for every card, chip and row
    // that takes it (it weighs every target server's recipe).
    const share::ShareReading shown = reading();
    const ShareMood mood = share::currentShareMood(shown);
    screen_.showDraftInControls(share::screenValues(draft));
    screen_.configureServerButton(state_.servers, draft.serverId,
                                  share::serverButtonTitle(state_.servers, draft.serverId, shown.screenServer),
                                  [weak = weakSelf()](const ServerProfile& s) {
                                      if (auto self = weak.lock()) self->pickServer(s);
                                  });
    updatePostUploadMenu();
    updateWorkingDirectoryMenu();
    screen_.replyToSmartButton->menu = makeSmartMenu(SmartField::replyTo);
    screen_.onlyAgentsSmartButton->menu = makeSmartMenu(SmartField::onlyAgents);
    // The drawing changes no state, so the pass's one reading still holds here.
    const share::ShareScreenModel model = refreshDerivedUI(shown);
    // The notifications go with the screen's server, in either mode.
    std::optional<ShareRunNotificationDelivery> delivery;
    if (shown.screenServer) delivery = settings_.notificationDelivery(*shown.screenServer);
    screen_.updateNotificationUI(model, {.policy = draft.notificationPolicy,
                                         .delivery = std::move(delivery),
                                         .expanded = state_.notificationOptionsExpanded});
    screen_.updateReadinessUI(model, draft.readinessRule, [weak = weakSelf()](const ShareReadinessRule& rule) {
        if (auto self = weak.lock()) self->readinessRuleChosen(rule);
    });
    updateArtifactInsightCard(mood);
    rebuildDestinationSuggestions();
    screen_.updateSmartSharePlanCard(drafts_.planFor(draft.serverId), draft.action == ShareAction::upload);
    screen_.titleLabel->text = share::heroTitleLine(shown);
    screen_.heroSubtitleLabel->text = share::heroSubtitleLine(shown);
    screen_.applyShareMoodToChrome(*view(), mood, !isBusy() && model.enabled.sendEnabled);
    rebuildMultiServerStack(model, mood);
    keyboard_->endEditingInHiddenField();
}

}  // namespace tarvo
