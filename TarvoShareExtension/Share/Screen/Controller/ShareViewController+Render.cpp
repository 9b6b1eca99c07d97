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

std::string ShareViewController::statusLineWhenIdle() const {
    if (!unreadableTicketNotice.empty()) return unreadableTicketNotice;
    // Said before Send rather than found out after the upload; in multi mode for every selected
    // server, whose recipes need not be the one on the form.
    if (!state_.linkedDeployment) {
        if (auto refusal = recipeRefusalForSend(draft)) return *refusal;
    }
    std::string line = share::dockDetailLine(dockFacts());
    // The recipe's clean extract takes away whatever a folder of that name held on the server.
    if (!state_.linkedDeployment) {
        if (std::string replaces = unzipReplacesNotice(); !replaces.empty()) line += "\n" + replaces;
    }
    return line;
}

bool ShareViewController::uploadsItems() const {
    if (state_.linkedDeployment) return false;
    if (state_.serverMode != ServerMode::multi) return draft.action == ShareAction::upload;
    for (const auto& server : multiSendServers()) {
        const Draft d = drafts_.rowDraft(server);
        if (d.action == ShareAction::upload) return true;
    }
    return false;
}

std::vector<RenamedMember> ShareViewController::renamedMembers() const {
    std::vector<RenamedMember> renamed = files_->renamed();
    // Items meet only in an upload's folder: a receptionist keeps each emitted item apart.
    if (uploadsItems()) mergeRenamed(renamed, share::renamedItems(insight_->itemFilenames(), insight_->itemOrdinals()));
    return renamed;
}

std::string ShareViewController::unzipReplacesNotice() const {
    // The item a recipe runs on (the only one, else the one the scan chose), under the name it
    // arrives as.
    const std::optional<std::string> primaryName =
        share::primaryDestinationName(insight_->itemFilenames(), insight_->primaryIndex());
    if (!primaryName) return "";
    const std::string& name = *primaryName;
    std::vector<std::pair<std::string, std::string>> folders;
    if (state_.serverMode == ServerMode::multi) {
        for (const auto& server : multiSendServers()) {
            const Draft d = drafts_.rowDraft(server);
            if (auto folder = share::folderUnzipReplaces(d, name)) folders.emplace_back(*folder, server.displayLabel());
        }
    } else if (auto folder = share::folderUnzipReplaces(draft, name)) {
        std::optional<ServerProfile> active;
        if (!share::findServer(state_.servers, draft.serverId)) active = settings().activeServer();
        folders.emplace_back(*folder, share::serverLabel(state_.servers, draft.serverId, active));
    }
    return share::unzipReplacesText(folders);
}

share::ShareScreenFacts ShareViewController::screenFacts(const std::vector<share::ActionCount>& selectedActions) const {
    const bool linked = state_.linkedDeployment.has_value();
    share::ShareScreenFacts f;
    f.draft = &draft;
    f.linked = linked;
    f.linkedTargets = linked ? state_.linkedDeployment->targets.size() : 0;
    f.interactionReply = state_.interactionReply.has_value();
    f.serverMode = state_.serverMode;
    f.dispatchMode = state_.multiDispatchMode;
    f.serverCount = state_.servers.size();
    f.itemCount = insight_->items().size();
    f.targetCount = linked ? state_.selectedLinkedTargetIDs.size()
                           : share::countedSelectedServers(state_.servers, state_.selectedServerIDs);
    f.addressedServers = linked ? 0
                                : share::orderedSelectedServerIDs(state_.servers, state_.selectedServerIDs,
                                                                  state_.serverMode, draft.serverId)
                                      .size();
    f.projectRecognised = insight_->shownFor(draft.serverId).insight().projectSignature.has_value();
    f.automaticPresetExists = insight_->automaticConfiguration().has_value();
    f.busy = isBusy();
    f.completed = transferFinished();
    f.cancelled = shareCancelled;
    // What the end of the share says of it: what the send had done, or may have, where.
    if (shareCancelled) f.cancelledText = cancelledSendText().value_or("");
    f.sendStatus = dispatch_->status();
    f.notice = notice;
    f.leftOutSummary = leftOutSummary(files_->leftOut());
    f.renamedSummary = renamedSummary(renamedMembers());
    if (!f.busy && !f.notice && !f.cancelled && f.itemCount > 0) f.idleStatus = statusLineWhenIdle();
    share::DockFacts dock = dockFacts();
    dock.selectedActions = selectedActions;
    f.dockSummary = share::dockSummaryLine(dock);
    if (draft.action == ShareAction::upload && share::runsCommand(draft.postUploadAction)) {
        f.advancedSummary = share::compactAdvancedSummary(draft);
    }
    f.advancedExpanded = state_.advancedUploadOptionsExpanded;
    f.notificationOptionsExpanded = state_.notificationOptionsExpanded;
    return f;
}

// What each selected server's own draft does: the send button and the dock count them alike.
std::vector<share::ActionCount> ShareViewController::selectedActionsOnScreen() const {
    return !state_.linkedDeployment && state_.serverMode == ServerMode::multi ? selectedServerActions()
                                                                              : std::vector<share::ActionCount>();
}

share::BusyControlStates ShareViewController::controlStates() const {
    return share::shareScreenModel(screenFacts(selectedActionsOnScreen())).enabled;
}

share::ShareScreenModel ShareViewController::refreshDerivedUI() {
    const bool linked = state_.linkedDeployment.has_value();
    const std::vector<share::ActionCount> selectedActions = selectedActionsOnScreen();
    const share::ShareScreenFacts facts = screenFacts(selectedActions);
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
    // Worked out once for the pass, not again for every card, chip and row that takes it (it
    // weighs every target server's recipe).
    const ShareMood mood = currentShareMood();
    showDraftInControls();
    configureServerButton();
    updatePostUploadMenu();
    updateWorkingDirectoryMenu();
    replyToSmartButton->menu = makeSmartMenu(SmartField::replyTo);
    onlyAgentsSmartButton->menu = makeSmartMenu(SmartField::onlyAgents);
    const share::ShareScreenModel model = refreshDerivedUI();
    updateNotificationUI(model);
    updateReadinessUI(model);
    updateArtifactInsightCard(mood);
    rebuildDestinationSuggestions();
    updateSmartSharePlanCard();
    titleLabel->text = heroTitleLine();
    heroSubtitleLabel->text = heroSubtitleLine();
    applyShareMoodToChrome(mood, model.enabled.sendEnabled);
    rebuildMultiServerStack(model, mood);
    keyboard_->endEditingInHiddenField();
}

}  // namespace tarvo
