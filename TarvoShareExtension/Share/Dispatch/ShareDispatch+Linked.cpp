// The linked deployment: the targets the person approved, posted to the deployment ticket's
// capability URL, all at once or each after a Deploy/Skip question.
#include "TarvoShareExtension/Share/Dispatch/ShareDispatch.h"

#include <exception>

#include "TarvoShareExtension/Share/Linked/LinkedDeploymentApproval.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentText.h"
#include "TarvoShareExtension/Share/Model/SendState.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/foundation/ErrorInfo.h"
#include "platform/net/URLSessionConfiguration.h"

namespace tarvo::share {

using namespace platform;

namespace {

std::string describeFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return describeError(e);
    } catch (...) {
        return "An unknown error occurred.";
    }
}

}  // namespace

Async<void> ShareDispatch::runLinkedDeployment(const SendRequest& request) {
    if (!request.linkedDeployment) {
        setBusy(false, std::string(kLinkedContextUnavailableText));
        co_return;
    }
    const NVKLinkedDeployment& deployment = *request.linkedDeployment;
    const std::vector<NVKLinkedTarget> eligible = eligibleLinkedTargets(deployment, request.selectedLinkedTargetIDs);
    if (eligible.empty()) {
        setBusy(false, std::string(kSelectUnfinishedTargetText));
        co_return;
    }
    ledger_.linkedTargets = true;
    ledger_.addressed = eligible.size();
    // An approved target is dispatched by NVK Ostrel; nothing here takes it back.
    const auto dispatchedTarget = [this](const NVKLinkedTarget& target) {
        ledger_.done.push_back({linkedTargetDispatchLabel(target), ""});
        changed();
    };
    // The targets of an approval under way: if the cancel cuts it short, NVK Ostrel may have
    // dispatched them all the same.
    std::vector<std::string> awaiting;
    const auto noteInterrupted = [this, &awaiting] {
        if (!awaiting.empty()) ledger_.unanswered.push_back(targetsMayHaveBeenDispatchedText(awaiting));
        changed();
    };
    std::exception_ptr failure;
    std::size_t dispatched = 0;
    try {
        if (request.dispatchMode == MultiDispatchMode::all) {
            // The tap on Send is the approval of every eligible target.
            std::vector<std::string> ids;
            for (const auto& target : eligible) {
                ids.push_back(target.id);
                awaiting.push_back(linkedTargetDispatchLabel(target));
            }
            co_await approveLinkedDeployment(request, std::move(ids));
            awaiting.clear();
            dispatched = eligible.size();
            for (const auto& target : eligible) dispatchedTarget(target);
        } else {
            for (std::size_t i = 0; i < eligible.size(); ++i) {
                if (co_await isCancelled()) co_return;
                Async<bool> asking = requestLinkedTargetApproval(eligible[i], i + 1, eligible.size());
                const bool approved = co_await std::move(asking);
                // The question has no time-out; a Cancel meanwhile ends the run without a word.
                if (co_await isCancelled()) co_return;
                if (!approved) continue;
                std::vector<std::string> one{eligible[i].id};
                awaiting = {linkedTargetDispatchLabel(eligible[i])};
                co_await approveLinkedDeployment(request, std::move(one));
                awaiting.clear();
                ++dispatched;
                dispatchedTarget(eligible[i]);
                setStatus(linkedDispatchedStatus(dispatched, eligible.size()));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A send cancelled meanwhile ends without a word: neither a failure nor a dispatched batch.
    if (co_await isCancelled()) {
        if (failure) noteInterrupted();
        co_return;
    }
    if (failure) {
        fail(linkedDeploymentFailureText(describeFailure(failure)));
        co_return;
    }
    if (dispatched < 1) {
        setBusy(false, withSkippedUnanswered(std::string(kNoTargetApprovedText)));
        co_return;
    }
    // Named, not a temporary: GCC 12 loses the frame of a suspended member coroutine called with one.
    std::string message =
        withSkippedUnanswered(linkedDispatchSuccessText(request.returnResult, request.interactionReply));
    co_await finishSuccessfulShare(std::move(message));
}

Async<bool> ShareDispatch::requestLinkedTargetApproval(const NVKLinkedTarget& target, std::size_t ordinal,
                                                       std::size_t total) {
    // Named, not temporaries: GCC 12 loses the frame of a suspended member coroutine called with one.
    std::string title = linkedApprovalTitle(ordinal, total);
    std::string message = linkedApprovalMessage(target);
    std::string label = linkedTargetDispatchLabel(target);
    Async<bool> asking = askToDeploy(std::move(title), std::move(message), std::move(label));
    co_return co_await std::move(asking);
}

Async<void> ShareDispatch::approveLinkedDeployment(const SendRequest& request, std::vector<std::string> targetIDs) {
    // Invalid before any traffic: the error of code 41.
    const std::string address = linkedApprovalRequestURL(request.linkedDeployment->capabilityURL);
    const std::optional<URL> url = URL::parse(address);
    if (!url) {
        throw NSError(std::string(kShareErrorDomain), kInvalidCapabilityURLCode,
                      std::string(kInvalidCapabilityURLText));
    }
    URLRequest post(*url, URLRequest::CachePolicy::useProtocolCachePolicy, kLinkedApprovalRequestTimeoutSeconds);
    post.httpMethod = "POST";
    post.setValue("application/json; charset=utf-8", "Content-Type");
    post.setValue("application/json", "Accept");
    std::optional<Json> reply;
    if (request.returnResult && request.interactionReply) reply = interactionReplyJson(*request.interactionReply);
    const std::string body = linkedApprovalBody(targetIDs, reply);
    post.httpBody = std::vector<std::uint8_t>(body.begin(), body.end());
    // Only the beginning of an answer is read: enough for what a refusal shows, and for an
    // "ok": false at the start of a 2xx answer.
    post.responseBodyPrefixBytes = kLinkedApprovalAnswerBytes;

    // A session of its own, nothing kept: 45 seconds without progress, 60 in all.
    URLSessionConfiguration configuration = URLSessionConfiguration::ephemeral();
    configuration.timeoutIntervalForRequest = kLinkedApprovalRequestTimeoutSeconds;
    configuration.timeoutIntervalForResource = kLinkedApprovalResourceTimeoutSeconds;
    auto session = URLSession::make(configuration);
    const URLSessionDataResult result = co_await session->data(std::move(post));
    const int status = result.response ? result.response->statusCode : 0;
    if (result.response && status >= 200 && status <= 299) {
        // A 2xx that says "ok": false dispatched nothing.
        if (auto rejection = linkedApprovalRejection(status, result.data, result.bodyCut)) throw *rejection;
        co_return;
    }
    throw linkedApprovalRefusal(status, result.data, result.bodyCut);
}

}  // namespace tarvo::share
