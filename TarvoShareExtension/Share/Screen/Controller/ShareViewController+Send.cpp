// The entry and exit of every send: Send freezes what the screen shows into a request and hands
// it to the send (ShareDispatch), which carries it out and reports each change; the screen draws
// what it reports. Cancel ends the share.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Dispatch/DestinationNames.h"
#include "TarvoShareExtension/Share/Dispatch/SendFlowText.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentText.h"
#include "TarvoShareExtension/Share/Model/PostUploadJob.h"
#include "TarvoShareExtension/Share/Model/SendState.h"
#include "TarvoShareExtension/Share/Screen/ShareReading.h"
#include "platform/uikit/AlertChoice.h"
#include "platform/uikit/UIAlertController.h"

namespace tarvo {

using namespace platform;

namespace {

// A send's end followed by what the share left out of it, and why, as the screen said before
// Send: the end is what a person or a script keeps, and an item that never went must not read as
// sent. The outcome stays the first line.
std::string endNamingLeftOut(std::string end, const std::vector<LeftOutMember>& leftOut) {
    const std::string summary = leftOutSummary(leftOut);
    if (summary.empty()) return end;
    return end + "\n" + summary;
}

}  // namespace

void ShareViewController::makeDispatch() {
    share::ShareDispatch::World world{
        .mainQueue = env_.mainQueue,
        .remoteTransfer = env_.remoteTransfer,
        .urlSession = env_.urlSession,
        .files = files_,
    };
    auto weak = weakSelf();
    world.makeFileAPI = [weak](const ServerProfile& server) -> std::optional<RemoteAPI> {
        auto self = weak.lock();
        if (!self || !self->env_.makeFileAPI) return std::nullopt;
        return self->env_.makeFileAPI(server);
    };
    world.notificationDelivery = [weak](const ServerProfile& server) {
        auto self = weak.lock();
        return self ? self->settings_.notificationDelivery(server) : ShareRunNotificationDelivery{};
    };
    world.askToDeploy = [weak](std::string title, std::string message) -> Async<bool> {
        auto self = weak.lock();
        if (!self) co_return false;
        auto alert = UIAlertController::make(std::move(title), std::move(message));
        alert->addAction(UIAlertAction::make(std::string(share::kSkipTitle), UIAlertAction::Style::cancel));
        alert->addAction(UIAlertAction::make(std::string(share::kDeployTitle), UIAlertAction::Style::defaultStyle));
        self->openQuestion_ = alert;
        const std::optional<std::string> choice =
            co_await presentAlertAndWaitForChoice(*self, alert, self->env_.mainQueue);
        const bool deploy = choice && *choice == share::kDeployTitle;
        co_return deploy;
    };
    world.sending = [weak](const Draft& d) {
        auto self = weak.lock();
        if (!self || d.serverId.empty()) return;
        self->drafts_.edit(d);
        self->drafts_.persistDrafts({d}, share::ShareDrafts::DraftStoring::chosen);
    };
    world.learn = [weak](const SmartShareLearnedRecipe& recipe) {
        if (auto self = weak.lock()) self->insight_->learnFromStartedRecipe(recipe);
    };
    world.saveHandoff = [weak](const ShareLaunchHandoff& handoff) {
        if (auto self = weak.lock()) self->settings_.saveLaunchHandoff(handoff);
    };
    world.completeRequest = [weak] {
        auto self = weak.lock();
        if (self && self->extensionContext_) self->extensionContext_->completeRequest({});
    };
    world.requestCancelled = [weak] {
        auto self = weak.lock();
        return self && self->extensionContext_ &&
               self->extensionContext_->outcome().state == NSExtensionContext::RequestState::cancelled;
    };
    dispatch_ = share::ShareDispatch::make(std::move(world));
    dispatch_->setEvents({.changed = [weak] {
        if (auto self = weak.lock()) self->sendChanged();
    }});
}

void ShareViewController::sendChanged() {
    const bool busy = dispatch_->isBusy();
    // A send that ended leaves its outcome as the last word, until the person changes something.
    if (std::optional<std::string> outcome =
            share::sendOutcomeNotice({.busy = busy, .cancelled = dispatch_->cancelled(), .status = dispatch_->status()},
                                     sendWasBusy_, lastSendOutcome_)) {
        lastSendOutcome_ = *outcome;
        notice = endNamingLeftOut(std::move(*outcome), files_->leftOut());
    }
    sendWasBusy_ = busy;
    setNeedsUpdateProperties();
}

bool ShareViewController::isBusy() const { return dispatch_ && dispatch_->isBusy(); }

bool ShareViewController::transferFinished() const { return dispatch_ && dispatch_->completed(); }

const std::map<std::string, std::string>& ShareViewController::serverRunStates() const {
    static const std::map<std::string, std::string> none;
    return dispatch_ ? dispatch_->runStates() : none;
}

void ShareViewController::sendTapped() {
    // The field being edited commits its text (its route list cleaned) and the keyboard closes
    // before the draft is frozen.
    view()->endEditing(true);
    unreadableTicketNotice.clear();
    notice.reset();

    share::SendRequest request;
    request.interactionReply = state_.interactionReply;
    request.returnResult = state_.returnResult;
    if (state_.linkedDeployment) {
        request.kind = share::SendRequest::Kind::linked;
        request.dispatchMode = state_.multiDispatchMode;
        request.linkedDeployment = state_.linkedDeployment;
        request.selectedLinkedTargetIDs = state_.selectedLinkedTargetIDs;
        dispatch_->start(std::move(request));
        return;
    }

    // The draft as the screen shows it (every edit normalised it), stored as the person's choice.
    drafts_.editScreen(draft, share::ShareDrafts::DraftStoring::chosen);

    request.screenAction = draft.action;
    request.dispatchMode = state_.multiDispatchMode;
    request.items = insight_->items();
    request.primaryIndex = insight_->primaryIndex();
    request.insight = insight_->shownFor(draft.serverId).insight();
    request.typeKey = insight_->typeKey();
    request.biasKey = insight_->biasKey();
    request.sourceBundleID = insight_->sourceBundleID();
    // Whom it goes to, each with its draft (the frozen one on the screen's server), as the dock
    // counted them before Send.
    share::ShareReading sending = reading();
    request.refusal = share::recipeRefusalForSend(sending);
    request.kind =
        state_.serverMode == ServerMode::multi ? share::SendRequest::Kind::multi : share::SendRequest::Kind::single;
    request.servers = std::move(sending.targets);
    dispatch_->start(std::move(request));
}

void ShareViewController::cancelTapped() {
    // The fields keep their handles; the recommendation refresh is left to finish.
    dispatch_->cancel();
    insight_->cancelScan();
    // What the cancel interrupted is not a failure to show: the share says it was cancelled.
    shareCancelled = true;
    setNeedsUpdateProperties();
    if (extensionContext_) {
        extensionContext_->cancelRequest(
            NSError(std::string(share::kShareErrorDomain), 0, std::string(share::kCancelledText)));
    }
}

std::optional<std::string> ShareViewController::cancelledSendText() const {
    if (!extensionContext_ || extensionContext_->outcome().state != NSExtensionContext::RequestState::cancelled) {
        return std::nullopt;
    }
    std::optional<std::string> after = dispatch_->cancelledAfterText();
    if (after) after = endNamingLeftOut(std::move(*after), files_->leftOut());
    return after;
}

std::optional<std::string> ShareViewController::failedSendText() const {
    if (!dispatch_ || !dispatch_->failed() || dispatch_->isBusy() || shareCancelled) return std::nullopt;
    return endNamingLeftOut(dispatch_->status(), files_->leftOut());
}

std::vector<std::string> ShareViewController::sendServerOutputs() const {
    return dispatch_ ? dispatch_->serverOutputs() : std::vector<std::string>();
}

bool ShareViewController::skipUnansweredQuestions() {
    if (!dispatch_ || !dispatch_->isRunning()) return false;
    dispatch_->skipUnansweredQuestions();
    const auto question = openQuestion_.lock();
    if (!question || !question->presentingViewController()) return false;
    for (const auto& action : question->actions()) {
        if (action->title == share::kSkipTitle) {
            question->choose(*action);
            return true;
        }
    }
    return false;
}

}  // namespace tarvo
