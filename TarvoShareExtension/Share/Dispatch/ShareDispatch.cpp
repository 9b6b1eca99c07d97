// The entry and exit of every send: start() sets the send up and runs the one task; the task
// picks the linked deployment, the multi-server send or a single server's emit; the flows report
// through setBusy (progress and failures) and finishSuccessfulShare (success); cancel() ends it.
// The emit lives here too: the payload posted to one server's receptionist, one event per item.
#include "TarvoShareExtension/Share/Dispatch/ShareDispatch.h"

#include <exception>
#include <utility>

#include "Core/ReceptionistClient.h"
#include "TarvoShareExtension/Share/Model/DeepLinks.h"
#include "TarvoShareExtension/Share/Model/FailureText.h"
#include "TarvoShareExtension/Share/Model/SendState.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/foundation/ErrorInfo.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

using namespace platform;

std::shared_ptr<ShareDispatch> ShareDispatch::make(World world, Events events) {
    return std::make_shared<ShareDispatch>(std::move(world), std::move(events));
}

ShareDispatch::ShareDispatch(World world, Events events) : world_(std::move(world)), events_(std::move(events)) {}

ShareDispatch::~ShareDispatch() {
    if (task_) task_->cancel();
}

bool ShareDispatch::isRunning() const { return task_ && !task_->isDone(); }

void ShareDispatch::changed() {
    if (events_.changed) events_.changed();
}

void ShareDispatch::begin(const SendRequest& request) {
    completed_ = false;
    suppressCompletion_ = false;
    failed_ = false;
    lastError_.reset();
    skippedUnanswered_.clear();
    ledger_ = {};
    busy_ = true;
    if (request.kind == SendRequest::Kind::linked) {
        status_ = std::string(kAuthorizingLinkedDeploymentText);
        progress_ = {};
    } else {
        status_ = std::string(kPreparingText);
        // Decided by the screen's draft alone, also in multi mode.
        showPreparingUpload(request.screenAction == ShareAction::upload);
    }
    changed();
}

void ShareDispatch::start(SendRequest request) {
    // Once cancelled the share has ended: nothing more goes anywhere.
    if (cancelled_) return;
    std::optional<TaskHandle<>> previous;
    if (isRunning()) {
        task_->cancel();
        previous = task_;
    }
    ++generation_;
    begin(request);
    std::weak_ptr<ShareDispatch> weak = weak_from_this();
    task_ = startTask(Executor(world_.mainQueue.executor()), std::move(weak),
                      [request = std::move(request), previous](std::shared_ptr<ShareDispatch> self) -> Async<void> {
                          co_await self->runTask(request, previous);
                      });
}

Async<void> ShareDispatch::runTask(SendRequest request, std::optional<TaskHandle<>> previous) {
    try {
        if (previous) {
            // What the replaced send still did as it stopped is not this one's.
            co_await previous->wait();
            begin(request);
        }
        co_await runSend(std::move(request));
    } catch (const std::exception& e) {
        // The flows catch what their steps throw; what escapes them still ends the send with its
        // text, unless it is the cancel's.
        if (!isCancellation(e)) fail(failureText(e, ""));
    }
    const bool stopped = co_await isCancelled();
    const bool requestCancelled = world_.requestCancelled && world_.requestCancelled();
    if (!stopped && !requestCancelled && !completed_ && !cancelled_ && events_.endedWithoutCompleting) {
        events_.endedWithoutCompleting();
    }
}

void ShareDispatch::cancel() {
    if (task_) task_->cancel();
    // What the cancel interrupted is not a failure to show: the share says it was cancelled.
    cancelled_ = true;
    busy_ = false;
    status_ = std::string(kCancelledText);
    changed();
}

void ShareDispatch::skipUnansweredQuestions() { skipQuestions_ = true; }

Async<bool> ShareDispatch::askToDeploy(std::string title, std::string message, std::string label) {
    bool deploy = false;
    if (!skipQuestions_ && world_.askToDeploy) {
        Async<bool> asking = world_.askToDeploy(std::move(title), std::move(message));
        deploy = co_await std::move(asking);
    }
    // Answered by the end of the share, not by the person: the end says so.
    if (!deploy && skipQuestions_) skippedUnanswered_.push_back(std::move(label));
    co_return deploy;
}

std::string ShareDispatch::withSkippedUnanswered(std::string text) const {
    if (skippedUnanswered_.empty()) return text;
    return text + "\n" + skippedUnansweredText(skippedUnanswered_);
}

void ShareDispatch::setBusy(bool busy, std::string message) {
    busy_ = busy && !cancelled_;
    status_ = cancelled_ ? std::string(kCancelledText) : std::move(message);
    changed();
}

void ShareDispatch::fail(std::string text) {
    lastError_ = text;
    failed_ = true;
    setBusy(false, std::move(text));
}

void ShareDispatch::refuseBeforeSending(std::string text) {
    lastError_ = text;
    setBusy(false, std::move(text));
    // Alone, no upload is under way to show progress of; among several servers the send goes on.
    if (!suppressCompletion_) clearFinishedProgress();
}

void ShareDispatch::noteServerOutput(const std::exception& failure, const std::string& who) {
    const auto* remote = dynamic_cast<const RemoteTransferError*>(&failure);
    if (!remote || remote->serverOutput().empty()) return;
    serverOutputs_.push_back(who + " printed:\n" + remote->serverOutput());
    changed();
}

void ShareDispatch::setStatus(std::string status) {
    if (cancelled_) return;
    status_ = std::move(status);
    changed();
}

void ShareDispatch::showPreparingUpload(bool shown) {
    progress_.shown = shown;
    progress_.fraction = 0;
    progress_.detail = shown ? std::string(kPreparingUploadDetail) : std::string();
}

void ShareDispatch::applyProgress(std::uint64_t generation, const UploadProgressRenderState& state) {
    // A report that arrives after the send ended, was cancelled or was replaced changes nothing.
    if (generation != generation_ || cancelled_ || !busy_) return;
    progress_.shown = true;
    progress_.fraction = state.fraction;
    progress_.detail = state.detail;
    status_ = state.status;
    changed();
}

void ShareDispatch::clearFinishedProgress() {
    if (busy_ || progress_ == UploadProgressShown{}) return;
    progress_ = {};
    changed();
}

void ShareDispatch::recordDelivery(const ServerProfile& server, std::string actionTitle, std::string outcome) {
    ledger_.done.push_back({server.displayLabel(), std::move(actionTitle), std::move(outcome)});
    changed();
}

std::optional<std::string> ShareDispatch::cancelledAfterText() const {
    const bool requestCancelled = world_.requestCancelled && world_.requestCancelled();
    if (!cancelled_ && !requestCancelled) return std::nullopt;
    return share::cancelledAfterText(ledger_);
}

Async<void> ShareDispatch::finishSuccessfulShare(std::string message) {
    // A send that was cancelled, or a share that has already ended, succeeds at nothing more:
    // no success text, no completion after the cancel.
    // Named, not tested inside the if: GCC 12 runs a coroutine that begins with `if (co_await …)`
    // outside of its caller's frame.
    const bool stopped = co_await isCancelled();
    if (stopped) co_return;
    if (cancelled_ || (world_.requestCancelled && world_.requestCancelled())) co_return;
    status_ = std::move(message);
    if (!suppressCompletion_) {
        completed_ = true;
        busy_ = false;
        if (world_.completeRequest) world_.completeRequest();
    }
    changed();
}

Async<void> ShareDispatch::runSend(SendRequest request) {
    if (request.kind == SendRequest::Kind::linked) {
        co_await runLinkedDeployment(request);
        co_return;
    }
    // Refused before anything goes anywhere: no upload is under way to show progress of.
    auto refuse = [this](std::string text) {
        setBusy(false, std::move(text));
        clearFinishedProgress();
    };
    if (request.items.empty()) {
        refuse(std::string(kNoItemsText));
        co_return;
    }
    // A recipe that cannot apply to what is shared is refused before anything goes anywhere.
    if (request.refusal) {
        refuse(*request.refusal);
        co_return;
    }
    if (request.kind == SendRequest::Kind::multi) {
        co_await runMultiSend(request);
        co_return;
    }
    if (request.servers.empty()) {
        refuse(std::string(kNoServerText));
        co_return;
    }
    ledger_.addressed = 1;
    const ServerSend& only = request.servers.front();
    if (only.draft.action == ShareAction::emit) {
        co_await runEmit(request, only.draft, only.server);
    } else {
        co_await runUpload(request, only.draft, only.server, UploadServerSlot{});
    }
}

Async<void> ShareDispatch::runEmit(const SendRequest& request, Draft d, ServerProfile server) {
    lastError_.reset();

    std::optional<URL> baseURL = server.receptionistURLValue();
    if (!baseURL) baseURL = server.urlValue();
    if (!baseURL) {
        refuseBeforeSending(std::string(kInvalidReceptionistURLText));
        co_return;
    }
    const std::string token = text::trimmed(server.effectiveReceptionistToken());
    if (token.empty()) {
        refuseBeforeSending(std::string(kMissingReceptionistTokenText));
        co_return;
    }

    const std::string kind = emitKind(d.kind, request.typeKey);
    const std::optional<std::string> route = emitRouteJSON(d.replyTo, d.onlyAgents);
    const std::string meta = makeShareMetaJSON(request.typeKey, request.biasKey, request.sourceBundleID, kind);
    // The screen stands in for a phone's.
    const std::string deviceID(emitDeviceID(false));

    const std::size_t count = request.items.size();
    std::vector<std::string> errors;
    std::optional<std::string> lastReference;
    std::size_t sent = 0;
    // The item whose post a failure cut short: the receptionist may have taken it all the same.
    std::optional<std::size_t> cutShort;
    // Of a send the cancel stops part-way, what reached the receptionist stays there: named.
    auto noteInterrupted = [&] {
        if (sent > 0) ledger_.partial.push_back(itemsDoneText(sent, count, "sent to", server.displayLabel()));
        if (cutShort) ledger_.unanswered.push_back(itemMayHaveArrivedText(*cutShort + 1, count, server.displayLabel()));
        changed();
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (co_await isCancelled()) {
            noteInterrupted();
            co_return;
        }
        setBusy(true, sendingStatus(i + 1, count));
        bool posting = false;
        bool failedPosting = false;
        try {
            if (!world_.files) throw LocalizedError("The shared items cannot be read.");
            Async<TempItem> materializing = world_.files->materialize(request.items[i]);
            TempItem item = co_await std::move(materializing);
            posting = true;
            EmitHTTPResponse reply =
                co_await ReceptionistClient::emitFile(world_.urlSession, *baseURL, token, item.url, item.filename,
                                                      deviceID, kind, item.contentType, "tarvo", meta, route, nullptr);
            ++sent;
            if (reply.ref) {
                std::string ref = text::trimmed(*reply.ref);
                if (!ref.empty()) lastReference = std::move(ref);
            }
        } catch (const std::exception& e) {
            errors.push_back(failureText(e, server.displayLabel()));
            failedPosting = posting;
        }
        // A post the cancel cut short may have been taken; one the receptionist refused was not.
        if (failedPosting && co_await isCancelled()) cutShort = i;
    }
    // Every item reached the receptionist, whether or not the send is cancelled now.
    if (errors.empty()) recordDelivery(server, actionTitle(d));
    // What a cancel interrupted is no failure of the receptionist's, and nothing after it counts as sent.
    if (co_await isCancelled()) {
        if (!errors.empty()) noteInterrupted();
        co_return;
    }
    if (!errors.empty()) {
        fail(itemFailureSummary(errors));
        co_return;
    }
    if (d.openOnNextLaunch && world_.saveHandoff) {
        if (auto handoff = emitLaunchHandoff(server, lastReference)) world_.saveHandoff(*handoff);
    }
    std::string message(kSentText);
    co_await finishSuccessfulShare(std::move(message));
}

}  // namespace tarvo::share
