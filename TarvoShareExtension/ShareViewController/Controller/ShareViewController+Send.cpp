// The entry and exit of every send: Send freezes the screen into a draft and starts the one
// send task; the task picks the linked deployment, the multi-server send or a single server's
// emit or upload; the flows report through setBusy (progress and failures) and
// finishSuccessfulShare (success); Cancel ends the share.
#include "TarvoShareExtension/ShareViewController/Controller/ShareViewController.h"

#include "TarvoShareExtension/ShareViewController/Rules/PostUploadJob.h"
#include "TarvoShareExtension/ShareViewController/Screen/SendState.h"

namespace tarvo {

using namespace platform;

void ShareViewController::sendTapped() {
    // The field being edited commits its text and the keyboard closes before the snapshot.
    view()->endEditing(true);
    transferFinished = false;
    unreadableTicketNotice.clear();
    notice.reset();
    sendLedger = {};

    if (linkedDeployment) {
        setBusy(true, std::string(share::kAuthorizingLinkedDeploymentText));
        progressShown = {};
        replaceTask(sendTask, startTask(mainExecutor(), weakSelf(),
                                        [](std::shared_ptr<ShareViewController> self) -> Async<void> {
                                            co_await self->runLinkedDeployment();
                                        }));
        return;
    }

    Draft frozen = snapshotDraftFromUI();
    draft = frozen;
    if (!frozen.serverId.empty()) resolvedDraftsByServer[frozen.serverId] = frozen;
    persistGlobalDraft(frozen);
    setBusy(true, std::string(share::kPreparingText));

    // Decided by the draft's action alone, also in multi mode.
    const bool upload = frozen.action == ShareAction::upload;
    progressShown = {.shown = upload, .detail = upload ? std::string(share::kPreparingUploadText) : std::string()};

    replaceTask(sendTask, startTask(mainExecutor(), weakSelf(),
                                    [frozen](std::shared_ptr<ShareViewController> self) -> Async<void> {
                                        co_await self->runSend(frozen);
                                    }));
}

Async<void> ShareViewController::runSend(Draft frozen) {
    // Refused before anything goes anywhere: no upload is under way to show progress of.
    auto refuse = [this](std::string text) {
        setBusy(false, std::move(text));
        clearFinishedSendProgress();
    };
    if (providers.empty()) {
        refuse(std::string(share::kNoItemsText));
        co_return;
    }
    // A recipe that cannot apply to what is shared is refused before anything goes anywhere.
    if (auto refusal = recipeRefusalForSend(frozen)) {
        refuse(std::move(*refusal));
        co_return;
    }
    if (serverMode == ServerMode::multi) {
        co_await runMultiSend(std::move(frozen));
        co_return;
    }
    std::optional<ServerProfile> server =
        share::singleSendServer(servers, frozen.serverId, SharedServerConfig::loadActiveServer(*defaults));
    if (!server) {
        refuse(std::string(share::kNoServerText));
        co_return;
    }
    sendLedger.addressed = 1;
    if (frozen.action == ShareAction::emit) {
        co_await runEmit(std::move(frozen), std::move(*server));
    } else {
        co_await runUpload(std::move(frozen), std::move(*server));
    }
}

std::optional<std::string> ShareViewController::recipeRefusalForSend(const Draft& frozen) const {
    if (serverMode != ServerMode::multi) return share::recipeRefusalBeforeSend(frozen, artifactInsight, providers.size());
    // The screen asks at every refresh: the servers' drafts are looked at only when the scan
    // found no package in what is shared.
    if (!artifactInsight.state.is(ArtifactInsightState::Case::unavailable)) return std::nullopt;
    for (const auto& server : multiSendServers()) {
        const Draft d = server.id == frozen.serverId ? frozen : workingDraft(server, frozen);
        if (auto refusal = share::recipeRefusalBeforeSend(d, artifactInsight, providers.size())) {
            return server.displayLabel() + ": " + *refusal;
        }
    }
    return std::nullopt;
}

void ShareViewController::setBusy(bool busy, std::string message) {
    isBusy = busy;
    if (busy) {
        sendStatus = std::move(message);
    } else {
        notice = std::move(message);
    }
    setNeedsUpdateProperties();
}

void ShareViewController::personChanged() {
    notice.reset();
    setNeedsUpdateProperties();
}

void ShareViewController::cancelTapped() {
    // The fields keep their handles; the recommendation refresh is left to finish.
    if (sendTask) sendTask->cancel();
    if (artifactPreviewTask) artifactPreviewTask->cancel();
    // What the cancel interrupted is not a failure to show: the share says it was cancelled.
    shareCancelled = true;
    setNeedsUpdateProperties();
    if (extensionContext_) {
        extensionContext_->cancelRequest(
            NSError(std::string(share::kShareErrorDomain), 0, std::string(share::kCancelledText)));
    }
}

void ShareViewController::recordDelivery(const ServerProfile& server, std::string actionTitle) {
    sendLedger.done.push_back({server.displayLabel(), std::move(actionTitle)});
}

std::optional<std::string> ShareViewController::cancelledSendText() const {
    if (!extensionContext_ || extensionContext_->outcome().state != NSExtensionContext::RequestState::cancelled) {
        return std::nullopt;
    }
    return share::cancelledAfterText(sendLedger);
}

void ShareViewController::clearFinishedSendProgress() {
    if (isBusy) return;
    progressShown = {};
    setNeedsUpdateProperties();
}

Async<void> ShareViewController::finishSuccessfulShare(std::string message) {
    // A send that was cancelled, or a share that has already ended, succeeds at nothing more:
    // no success text, no completion after the cancel.
    if (sendTask && sendTask->isCancelled()) co_return;
    if (extensionContext_ &&
        extensionContext_->outcome().state == NSExtensionContext::RequestState::cancelled) {
        co_return;
    }
    if (suppressShareCompletion) {
        // One server of several: the send goes on with the next one.
        if (isBusy) {
            sendStatus = std::move(message);
        } else {
            notice = std::move(message);
        }
    } else {
        // The share is over: its outcome is the last word, and nothing more can be sent.
        transferFinished = true;
        isBusy = false;
        notice = std::move(message);
    }
    setNeedsUpdateProperties();
    if (!suppressShareCompletion) {
        if (extensionContext_) extensionContext_->completeRequest({});
    }
    co_return;
}

}  // namespace tarvo
