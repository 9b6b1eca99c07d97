// The share screen drawn from the share's state, once per turn of the main queue: every change
// of draft, selection, scan result, recommendation, plan, ticket or send asks for it
// (setNeedsUpdateProperties) and this draws all of it, in one pass, from the state as it is then.
//
// The pass writes nothing into the state and stores nothing: it reads the controller's state
// and sets control properties, every one on every pass, so no control keeps derived state and
// no handler has to know which parts of the screen its change reaches.
#include "TarvoShareExtension/ShareViewController/Controller/ShareViewController.h"

#include <utility>

#include "TarvoShareExtension/ShareViewController/Controller/CandidateIndexForTheBuild.h"
#include "TarvoShareExtension/ShareViewController/Screen/DraftBinding.h"
#include "TarvoShareExtension/ShareViewController/Screen/SendState.h"
#include "TarvoShareExtension/ShareViewController/Smart/ProjectServerChoices.h"

#include "TarvoShareExtension/ShareViewController/Presentation/SharePresentation.h"
#include "TarvoShareExtension/ShareViewController/Rules/FailureText.h"
#include "TarvoShareExtension/ShareViewController/Rules/PostUploadJob.h"

namespace tarvo {

using namespace platform;

namespace {

bool readinessNeedsValue(const ShareReadinessRule& rule) {
    return rule.kind == ShareReadinessRule::Kind::logContains || rule.kind == ShareReadinessRule::Kind::httpResponds;
}

}  // namespace

std::string ShareViewController::statusLineWhenIdle() const {
    if (shareCancelled) return std::string(share::kCancelledText);
    if (!unreadableTicketNotice.empty()) return unreadableTicketNotice;
    // Said before Send rather than found out after the upload; in multi mode for every selected
    // server, whose recipes need not be the one on the form.
    if (!linkedDeployment) {
        if (auto refusal = recipeRefusalForSend(draft)) return *refusal;
    }
    return dockDetailLine();
}

void ShareViewController::renderDerived() {
    const bool upload = draft.action == ShareAction::upload;
    const bool linked = linkedDeployment.has_value();
    const bool hasRecipe = upload && draft.postUploadAction != PostUploadAction::none;
    const bool runsCommand = upload && share::runsCommand(draft.postUploadAction);
    const bool customFolder = runsCommand && draft.deployWorkingDirectory == PostUploadWorkingDirectory::custom;
    const std::size_t itemCount = providers.size();
    const std::size_t targetCount =
        linked ? selectedLinkedTargetIDs.size() : share::countedSelectedServers(servers, selectedServerIDs);
    const bool busy = isBusy();
    const share::BusyControlStates enabled = share::busyControlStates(share::BusyInputs{
        .busy = busy,
        .transferFinished = transferFinished(),
        .serverCount = servers.size(),
        .serverMode = serverMode,
        .linkedDeployment = linked,
        .providerCount = itemCount,
        .targetCount = targetCount,
        .projectRecognised = artifactInsight.projectSignature.has_value(),
        .addressedServers = linked ? 0 : orderedSelectedServerIDsForCurrentMode().size(),
    });

    emitFieldsStack->hidden = linked || upload;
    uploadFieldsStack->hidden = linked || !upload;

    openOnNextLaunchLabel->text = "Take me there next time I open Tarvo";
    for (UIControl* control : std::initializer_list<UIControl*>{
             actionControl.get(), multiDispatchControl.get(), kindField.get(), replyToField.get(),
             onlyAgentsField.get(), destFolderField.get(), postUploadButton.get(), workingDirectoryButton.get(),
             customWorkingDirectoryField.get(), expectedLifetimeControl.get(), readinessButton.get(),
             readinessValueField.get(), notificationDisclosureButton.get(), returnResultSwitch.get(),
             openOnNextLaunchSwitch.get()}) {
        control->enabled = enabled.formEnabled;
    }
    deployCommandTextView->editable = enabled.formEnabled;
    cancelButton->enabled = true;
    linkedDeploymentFallbackButton->enabled = enabled.regularDeployEnabled;

    // What each selected server's own draft does: the button and the dock count them alike.
    const std::vector<share::ActionCount> selectedActions =
        !linked && serverMode == ServerMode::multi ? selectedServerActions() : std::vector<share::ActionCount>();
    sendButton->setTitle(share::sendButtonTitle(draft, linked, serverMode, targetCount, selectedActions),
                         UIControlState::normal);


    advancedUploadOptionsButton->hidden = !(runsCommand || interactionReply.has_value());
    if (advancedUploadOptionsButton->configuration) {
        auto configuration = *advancedUploadOptionsButton->configuration;
        configuration.title = advancedUploadOptionsExpanded ? "Hide advanced" : "Advanced";
        if (runsCommand) {
            configuration.subtitle = compactAdvancedSummary();
        } else {
            configuration.subtitle.reset();
        }
        configuration.image = advancedUploadOptionsExpanded ? "chevron.up" : "chevron.down";
        advancedUploadOptionsButton->configuration = std::move(configuration);
    }
    advancedUploadOptionsStack->hidden =
        !advancedUploadOptionsExpanded || !(runsCommand || interactionReply.has_value());

    workingDirectoryHelpLabel->hidden = !runsCommand;
    workingDirectoryButton->hidden = !runsCommand;
    deployCommandHelpLabel->hidden = !runsCommand;
    deployCommandTextView->hidden = !runsCommand;
    expectedLifetimeControl->hidden = !runsCommand;
    if (expectedLifetimeSectionLabel) expectedLifetimeSectionLabel->hidden = expectedLifetimeControl->hidden;
    customWorkingDirectoryField->hidden = !customFolder;

    readinessButton->hidden = !(runsCommand && draft.expectedLifetime == ShareExpectedLifetime::persistent);
    readinessValueField->hidden = readinessButton->hidden || !readinessNeedsValue(draft.readinessRule);

    notificationDisclosureButton->hidden = !hasRecipe;
    notificationOptionsStack->hidden = !(hasRecipe && notificationOptionsExpanded);

    returnResultRow->hidden = !interactionReply.has_value() || !(linked || hasRecipe);

    // What the shared items will not carry is said first, before anything is sent.
    const std::string leftOut = leftOutSummary(leftOutMembers());
    auto withLeftOut = [&leftOut](std::string status) { return leftOut.empty() ? status : leftOut + "\n" + status; };
    itemsLabel->text = itemCount == 0 ? "No items." : dockSummaryLine(selectedActions);
    // A cancelled share says that and nothing else; a send under way says what it does; the
    // outcome of the last send or choice stands until the person changes something.
    if (shareCancelled) {
        statusLabel->text = std::string(share::kCancelledText);
    } else if (busy) {
        statusLabel->text = dispatch_->status();
    } else if (notice) {
        statusLabel->text = *notice;
    } else if (itemCount == 0) {
        statusLabel->text = withLeftOut(linked ? "Choose one or more exact targets." : "Nothing to share.");
    } else {
        statusLabel->text = withLeftOut(statusLineWhenIdle());
    }
    sendButton->enabled = enabled.sendEnabled;
    browseFolderButton->enabled = enabled.browseEnabled;
    if (enabled.spinnerAnimating) {
        spinner->startAnimating();
    } else {
        spinner->stopAnimating();
    }
    const share::UploadProgressShown& progress = dispatch_->progress();
    uploadProgressStack->hidden = !progress.shown;
    if (uploadProgressView->progress() != progress.fraction) {
        // A send under way moves the bar; a new send sets it back at once.
        uploadProgressView->setProgress(progress.fraction, busy && progress.fraction > 0);
    }
    uploadProgressLabel->text = progress.detail;

    serverModeControl->hidden = linked;
    serverModeControl->enabled = enabled.serverModeEnabled;
    serverModeControl->selectedSegmentIndex = serverMode == ServerMode::multi ? 1 : 0;
    serversSectionLabel->text = linked ? "EXACT OSTREL TARGETS" : "Servers";

    serverButton->hidden = linked || serverMode == ServerMode::multi;
    serverButton->enabled = enabled.serverButtonEnabled;

    multiServerStack->hidden = !linked && serverMode == ServerMode::single;

    multiDispatchControl->selectedSegmentIndex = multiDispatchMode == MultiDispatchMode::oneByOne ? 1 : 0;
    if (!linked) {
        multiDispatchControl->hidden = serverMode != ServerMode::multi;
    } else {
        multiDispatchControl->hidden = linkedDeployment->targets.size() < 2;
    }

    makeAutomaticButton->hidden = linked || !upload;
    makeAutomaticButton->enabled = enabled.makeAutomaticEnabled;
    const bool hasAutomatic = smartShareMemory && smartShareMemory->resolveAutomaticConfiguration(artifactInsight.projectSignature).has_value();
    if (makeAutomaticButton->configuration) {
        auto configuration = *makeAutomaticButton->configuration;
        configuration.title = hasAutomatic ? "Update automatic preset" : "Make this automatic";
        configuration.subtitle = artifactInsight.projectSignature
                                     ? "Use this server set and ordered script recipe next time"
                                     : "Inspecting this project before it can be remembered";
        makeAutomaticButton->configuration = std::move(configuration);
    }

    // ---- Linked deployment: its card in place of the regular send's controls.
    applyLinkedDeploymentVisibility();

    artifactCard->hidden = linked || !upload;

}

void ShareViewController::renderBoundControls() {
    // The draft is what the controls edit: a control being edited already shows what the person
    // typed, every other one shows the draft (another server's, a plan's, a cleaned one).
    const share::DraftScreenValues v = share::screenValues(draft);
    auto show = [](UITextField& field, const std::string& text) {
        if (!field.isFirstResponder() && field.text != text) field.text = text;
    };
    actionControl->selectedSegmentIndex = v.actionSegment;
    show(*kindField, v.kind);
    show(*replyToField, v.replyTo);
    show(*onlyAgentsField, v.onlyAgents);
    show(*destFolderField, v.destFolder);
    show(*customWorkingDirectoryField, v.customWorkingDirectory);
    show(*readinessValueField, v.readinessValue);
    if (!deployCommandTextView->isFirstResponder() && deployCommandTextView->text != v.deployCommand) {
        deployCommandTextView->text = v.deployCommand;
    }
    if (openOnNextLaunchSwitch->on != v.openOnNextLaunch) openOnNextLaunchSwitch->setOn(v.openOnNextLaunch);
    expectedLifetimeControl->selectedSegmentIndex = v.lifetimeSegment;
}

void ShareViewController::updateProperties() {
    if (!screenBuilt) return;
    // The rows, the mood and the cards all ask which scripts each draft selects: indexed once.
    const CandidateIndexForTheBuild index(*this);
    moodDuringRefresh.reset();
    moodDuringRefresh = currentShareMood();
    renderBoundControls();
    configureServerButton();
    updatePostUploadMenu();
    updateWorkingDirectoryMenu();
    replyToSmartButton->menu = makeSmartMenu(SmartField::replyTo);
    onlyAgentsSmartButton->menu = makeSmartMenu(SmartField::onlyAgents);
    renderDerived();
    updateNotificationUI();
    updateReadinessUI();
    updateArtifactInsightCard(std::exchange(animateInsightCard, false));
    rebuildDestinationSuggestions();
    updateSmartSharePlanCard();
    titleLabel->text = heroTitleLine();
    heroSubtitleLabel->text = heroSubtitleLine();
    applyShareMoodToChrome();
    rebuildMultiServerStack();
    moodDuringRefresh.reset();
}

}  // namespace tarvo
