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
    for (ServerProfile& server : share::sendTargets(state_, r.screenServer)) {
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
             actionControl.get(), multiDispatchControl.get(), kindField.get(), replyToField.get(),
             onlyAgentsField.get(), destFolderField.get(), postUploadButton.get(), workingDirectoryButton.get(),
             customWorkingDirectoryField.get(), expectedLifetimeControl.get(), returnResultSwitch.get(),
             openOnNextLaunchSwitch.get()}) {
        control->enabled = m.enabled.formEnabled;
    }
    deployCommandTextView->editable = m.enabled.formEnabled;
    cancelButton->enabled = true;
    linkedDeploymentFallbackButton->enabled = m.enabled.regularDeployEnabled;
    sendButton->enabled = m.enabled.sendEnabled;
    browseFolderButton->enabled = m.enabled.browseEnabled;
    serverModeControl->enabled = m.enabled.serverModeEnabled;
    serverButton->enabled = m.enabled.serverButtonEnabled;
    makeAutomaticButton->enabled = m.enabled.makeAutomaticEnabled;
    if (m.enabled.spinnerAnimating) {
        spinner->startAnimating();
    } else {
        spinner->stopAnimating();
    }

    emitFieldsStack->hidden = m.emitFieldsHidden;
    uploadFieldsStack->hidden = m.uploadFieldsHidden;
    openOnNextLaunchLabel->text = "Take me there next time I open Tarvo";
    sendButton->setTitle(share::sendButtonTitle(draft, linked, state_.serverMode, facts.targetCount, selectedActions),
                         UIControlState::normal);

    advancedUploadOptionsButton->hidden = m.advancedButtonHidden;
    if (advancedUploadOptionsButton->configuration) {
        auto configuration = *advancedUploadOptionsButton->configuration;
        configuration.title = m.advancedTitle;
        configuration.subtitle = m.advancedSubtitle;
        configuration.image = m.advancedImage;
        advancedUploadOptionsButton->configuration = std::move(configuration);
    }
    advancedUploadOptionsStack->hidden = m.advancedStackHidden;
    for (UIView* view : std::initializer_list<UIView*>{
             workingDirectoryHelpLabel.get(), workingDirectoryButton.get(), deployCommandHelpLabel.get(),
             deployCommandTextView.get(), expectedLifetimeControl.get(), expectedLifetimeSectionLabel.get()}) {
        if (view) view->hidden = m.commandControlsHidden;
    }
    customWorkingDirectoryField->hidden = m.customFolderHidden;
    returnResultRow->hidden = m.returnResultHidden;
    if (returnResultSwitch->on != state_.returnResult) returnResultSwitch->setOn(state_.returnResult);
    if (state_.interactionReply) returnResultLabel->text = share::returnResultLabelText(*state_.interactionReply);

    itemsLabel->text = m.itemsLine;
    statusLabel->text = m.status;
    const share::UploadProgressShown& progress = dispatch_->progress();
    uploadProgressStack->hidden = !progress.shown;
    if (uploadProgressView->progress() != progress.fraction) {
        // A send under way moves the bar; a new send sets it back at once.
        uploadProgressView->setProgress(progress.fraction, facts.busy && progress.fraction > 0);
    }
    uploadProgressLabel->text = progress.detail;

    serverModeControl->hidden = m.serverModeHidden;
    serverModeControl->selectedSegmentIndex = m.serverModeSegment;
    serversSectionLabel->text = m.serversSectionTitle;
    serverButton->hidden = m.serverButtonHidden;
    multiServerStack->hidden = m.serverStackHidden;
    multiDispatchControl->selectedSegmentIndex = m.dispatchSegment;
    multiDispatchControl->hidden = m.dispatchHidden;

    makeAutomaticButton->hidden = m.makeAutomaticHidden;
    if (makeAutomaticButton->configuration) {
        auto configuration = *makeAutomaticButton->configuration;
        configuration.title = m.makeAutomaticTitle;
        configuration.subtitle = m.makeAutomaticSubtitle;
        makeAutomaticButton->configuration = std::move(configuration);
    }

    // ---- Linked deployment: its card in place of the regular send's controls.
    linkedDeploymentCard->hidden = m.linkedCardHidden;
    if (state_.linkedDeployment) {
        linkedDeploymentTitleLabel->text = std::string(share::kLinkedDeploymentTitle);
        linkedDeploymentSubtitleLabel->text = share::linkedDeploymentSubtitle(*state_.linkedDeployment);
    }
    actionControl->hidden = linked;
    targetSectionLabel->hidden = linked;
    openOnNextLaunchRow->hidden = linked;
    artifactCard->hidden = m.artifactCardHidden;
    return m;
}

void ShareViewController::showDraftInControls() {
    // Only the drawing writes the bound controls, from the draft. The control being edited keeps
    // what the person typed (spaces and all) as long as it reads as the draft's value; it shows
    // the draft once that changed under it (another server's, a plan's, a cleaned list).
    const share::DraftScreenValues v = share::screenValues(draft);
    auto show = [](const UIView& control, std::string& now, const std::string& shown, auto reads) {
        if (now == shown || (control.isFirstResponder() && reads(now) == shown)) return;
        now = shown;
    };
    auto trimmed = [](const std::string& text) { return text::trimmed(text); };
    show(*kindField, kindField->text, v.kind, trimmed);
    show(*replyToField, replyToField->text, v.replyTo, trimmed);
    show(*onlyAgentsField, onlyAgentsField->text, v.onlyAgents, trimmed);
    show(*destFolderField, destFolderField->text, v.destFolder,
         [](const std::string& text) { return share::cleanedDestinationFolder(text); });
    show(*customWorkingDirectoryField, customWorkingDirectoryField->text, v.customWorkingDirectory,
         [](const std::string& text) { return share::normalizeWorkingDirectoryPath(text); });
    show(*deployCommandTextView, deployCommandTextView->text, v.deployCommand,
         [](const std::string& text) { return share::normalizedCommand(text); });
    show(*readinessValueField, readinessValueField->text, v.readinessValue, trimmed);
    actionControl->selectedSegmentIndex = v.actionSegment;
    if (openOnNextLaunchSwitch->on != v.openOnNextLaunch) openOnNextLaunchSwitch->setOn(v.openOnNextLaunch);
    expectedLifetimeControl->selectedSegmentIndex = v.lifetimeSegment;
}

void ShareViewController::updateProperties() {
    if (!screenBuilt) return;
    // Read once for the pass; the mood is worked out once, not again for every card, chip and row
    // that takes it (it weighs every target server's recipe).
    const share::ShareReading shown = reading();
    const ShareMood mood = share::currentShareMood(shown);
    showDraftInControls();
    configureServerButton();
    updatePostUploadMenu();
    updateWorkingDirectoryMenu();
    replyToSmartButton->menu = makeSmartMenu(SmartField::replyTo);
    onlyAgentsSmartButton->menu = makeSmartMenu(SmartField::onlyAgents);
    // The drawing changes no state, so the pass's one reading still holds here.
    const share::ShareScreenModel model = refreshDerivedUI(shown);
    updateNotificationUI(model);
    updateReadinessUI(model);
    updateArtifactInsightCard(mood);
    rebuildDestinationSuggestions();
    updateSmartSharePlanCard();
    titleLabel->text = share::heroTitleLine(shown);
    heroSubtitleLabel->text = share::heroSubtitleLine(shown);
    applyShareMoodToChrome(mood, model.enabled.sendEnabled);
    rebuildMultiServerStack(model, mood);
    keyboard_->endEditingInHiddenField();
}

}  // namespace tarvo
