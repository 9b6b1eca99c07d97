// The multi-server send: the single-server flow repeated per selected server, in list order,
// all at once or each after a Deploy/Skip question.
#include "TarvoShareExtension/Share/Dispatch/ShareDispatch.h"

#include "TarvoShareExtension/Share/Model/FailureText.h"
#include "platform/concurrency/Cancellation.h"

namespace tarvo::share {

using namespace platform;

Async<void> ShareDispatch::runMultiSend(const SendRequest& request) {
    const std::vector<ServerSend>& selected = request.servers;
    if (selected.empty()) {
        setBusy(false, std::string(kSelectAtLeastOneServerText));
        clearFinishedProgress();
        co_return;
    }
    suppressCompletion_ = true;
    lastError_.reset();

    runStates_.clear();
    for (const auto& s : selected) runStates_[s.server.id] = std::string(kRunStateWaiting);
    changed();

    const std::size_t total = selected.size();
    ledger_.addressed = total;
    // The servers that take an upload, for the overall progress: it runs over all of them, and a
    // skipped one leaves it.
    UploadServerSlot uploads{0, 0};
    for (const auto& s : selected) {
        if (s.draft.action != ShareAction::emit) ++uploads.of;
    }
    std::size_t successes = 0;
    std::vector<std::string> failures;
    std::vector<std::string> failedLabels;
    for (std::size_t index = 0; index < total; ++index) {
        const ServerProfile& server = selected[index].server;
        const Draft& d = selected[index].draft;
        if (co_await isCancelled()) break;

        if (world_.sending) world_.sending(d);

        if (request.dispatchMode == MultiDispatchMode::oneByOne) {
            Async<bool> asking = requestPerServerApproval(server, d, successes + 1, total, request.typeKey);
            const bool deploy = co_await std::move(asking);
            // The answer may come after the share was cancelled; nothing more runs then.
            if (co_await isCancelled()) break;
            if (!deploy) {
                runStates_[server.id] = std::string(kRunStateSkipped);
                if (d.action != ShareAction::emit && uploads.of > 0) --uploads.of;
                changed();
                continue;
            }
        }

        lastError_.reset();
        runStates_[server.id] = std::string(kRunStateRunning);
        changed();
        setStatus(multiServerStatus(server.displayLabel(), successes + 1, total));

        if (d.action == ShareAction::emit) {
            co_await runEmit(request, d, server);
        } else {
            co_await runUpload(request, d, server, uploads);
            ++uploads.before;
        }

        // A flow that ended because the send was cancelled did not succeed, whatever it left.
        std::optional<std::string> error = lastError_;
        if ((!error || error->empty()) && co_await isCancelled()) error = std::string(kCancelledText);
        if (error && !error->empty()) {
            failures.push_back(server.displayLabel() + ": " + *error);
            failedLabels.push_back(server.displayLabel());
            runStates_[server.id] = failedRunState(*error);
        } else {
            ++successes;
            runStates_[server.id] = std::string(kRunStateSucceeded);
        }
        changed();
    }

    suppressCompletion_ = false;
    // The upload's last figure is of the last server's items: beside a server that failed it
    // would read as the whole send's, so the progress ends naming that server.
    if (progress_.shown && !failedLabels.empty() && !cancelled_) {
        progress_.detail += failedServersSuffix(failedLabels);
        changed();
    }
    // What was done where, as it happened (a recipe that did not start is not claimed).
    MultiSendSummary summary = multiSendSummary(successes, failures, ledger_.done);
    summary.message = withSkippedUnanswered(std::move(summary.message));
    if (summary.completes) {
        co_await finishSuccessfulShare(std::move(summary.message));
    } else if (!failures.empty()) {
        fail(std::move(summary.message));
    } else {
        setBusy(false, summary.message);
    }
}

Async<bool> ShareDispatch::requestPerServerApproval(const ServerProfile& server, const Draft& draft,
                                                    std::size_t ordinal, std::size_t total,
                                                    const std::string& typeKey) {
    // Named, not temporaries: GCC 12 loses the frame of a suspended member coroutine called with one.
    std::string title = approvalTitle(ordinal, total);
    std::string message = approvalMessage(server.displayLabel(), draft, typeKey);
    std::string label = server.displayLabel();
    Async<bool> asking = askToDeploy(std::move(title), std::move(message), std::move(label));
    co_return co_await std::move(asking);
}

}  // namespace tarvo::share
