// The servers' recommendations for the shared project: which servers are asked, the asking
// itself, and the replies kept for the project they are about.
#include "TarvoShareExtension/Share/Insight/ProjectInsight.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "TarvoShareExtension/Remote/RemoteFailure.h"
#include "TarvoShareExtension/Remote/RemoteReply.h"
#include "TarvoShareExtension/Share/Insight/ArtifactInsightScan.h"
#include "TarvoShareExtension/Share/Insight/ArtifactRecommendationRefresh.h"
#include "platform/concurrency/Concurrency.h"

namespace tarvo::share {

using namespace platform;

namespace {

// One server to ask: its client, the folder its draft goes to and the key of that question.
struct RecommendationRequest {
    ServerProfile server;
    RemoteAPI api;
    std::string destination;
    std::string key;
};

// What came back from one server; no response when the request failed, and then why its reply
// was set aside when one came that the share does not take.
struct RecommendationResult {
    ServerProfile server;
    std::string key;
    std::optional<ArtifactRecommendationResponse> response;
    std::optional<std::string> setAside;
};

// Why a server's answer is a reply set aside: one past kRecommendationReplyBytes ("larger than
// 8 MB"), or one that does not decode as a recommendation. Nothing for a request that failed (no
// connection, an error status): there was no reply to set aside.
std::optional<std::string> setAsideReason(const std::exception& failure) {
    if (const auto* tooLarge = dynamic_cast<const ReplyTooLarge*>(&failure)) {
        return "larger than " + std::to_string(tooLarge->limitBytes() >> 20) + " MB";
    }
    if (const auto* remote = dynamic_cast<const RemoteFailure*>(&failure);
        remote && remote->kind() == RemoteFailure::Kind::decoding) {
        return "not a recommendation";
    }
    return std::nullopt;
}

// How long the steps a person takes wait for the questions to go out, when a server does not
// take its request (it does not accept the connection): then they go on without it.
constexpr std::chrono::milliseconds kQuestionsGoOutWithin{1000};

// Asks one server; a failed request is dropped without a word, a reply the share does not take
// is set aside with why. asked is called once the request has gone out, and again (to no effect)
// once the exchange has ended however it ended, so a request that fails before it is written
// still counts as asked.
Async<RecommendationResult> askServer(RecommendationRequest request, ArtifactProjectSignature signature,
                                      std::vector<ArtifactShellCandidate> candidates, std::function<void()> asked) {
    RecommendationResult result{request.server, request.key, std::nullopt, std::nullopt};
    try {
        ArtifactRecommendationResponse reply =
            co_await request.api.artifactRecommendations(signature, candidates, request.destination, asked);
        result.setAside = unbelievableRecommendationReply(reply);
        if (!result.setAside) result.response = std::move(reply);
    } catch (const std::exception& e) {
        result.response.reset();
        result.setAside = setAsideReason(e);
    }
    asked();
    co_return result;
}

// Ends the wait for the questions to go out once kQuestionsGoOutWithin has passed.
Async<void> stopHoldingAfter(Continuation<void> allAsked) {
    try {
        co_await sleepFor(kQuestionsGoOutWithin);
    } catch (const CancellationError&) {
        co_return;
    }
    allAsked.resume();
}

// Starts every request in the group and returns once each has gone out (or failed), or once
// kQuestionsGoOutWithin has passed, or once the task is cancelled.
Async<void> sendQuestions(TaskGroup<RecommendationResult>& group, const std::vector<RecommendationRequest>& requests,
                          const ArtifactProjectSignature& signature,
                          const std::vector<ArtifactShellCandidate>& candidates, MainQueue& mainQueue) {
    auto kept = std::make_shared<std::optional<Continuation<void>>>();
    std::optional<TaskHandle<>> bound;
    std::function<void(Continuation<void>)> start = [&](Continuation<void> allAsked) {
        *kept = allAsked;
        auto left = std::make_shared<std::atomic<std::size_t>>(requests.size());
        for (const auto& request : requests) {
            auto once = std::make_shared<std::atomic<bool>>(false);
            std::function<void()> asked = [left, once, allAsked] {
                if (!once->exchange(true) && left->fetch_sub(1) == 1) allAsked.resume();
            };
            auto child = [request, signature, candidates, asked]() -> Async<RecommendationResult> {
                return askServer(request, signature, candidates, asked);
            };
            group.addTask(std::move(child));
        }
        bound = startTask(Executor(mainQueue.executor()), [allAsked] { return stopHoldingAfter(allAsked); });
    };
    std::function<void()> cancelled = [kept] {
        if (*kept) (*kept)->resume();
    };
    Async<void> waiting = withContinuation<void>(std::move(start), std::move(cancelled));
    co_await std::move(waiting);
    if (bound) bound->cancel();
}

Async<void> askServers(std::vector<RecommendationRequest> requests, ArtifactProjectSignature signature,
                       std::vector<ArtifactShellCandidate> candidates, Executor network, MainQueue& mainQueue,
                       std::function<bool(RecommendationResult)> store) {
    // The pause lets a burst of edits (typing in the destination field) make one question. It
    // is the share's own work, like the edit that asked, and so is sending the questions: once
    // the edits pause, the servers are asked about the draft as it is, before the steps a person
    // takes go on.
    try {
        co_await sleepFor(std::chrono::milliseconds(kRecommendationDelayMilliseconds));
    } catch (const CancellationError&) {
        co_return;
    }
    if (co_await isCancelled()) co_return;
    auto consume = [&](TaskGroup<RecommendationResult>& group) -> Async<void> {
        Async<void> sending = sendQuestions(group, requests, signature, candidates, mainQueue);
        co_await std::move(sending);
        // The answers only add to the screen: a server that is slow to give one (or never does)
        // holds neither the screen nor the steps a person takes.
        const MainQueue::OptionalWait optional(mainQueue);
        while (true) {
            std::optional<RecommendationResult> result = co_await group.next();
            if (!result) break;
            if (co_await isCancelled()) co_return;
            if (!result->response && !result->setAside) continue;
            // The part is gone: nothing is left to tell.
            if (!store(std::move(*result))) co_return;
        }
    };
    co_await withTaskGroup<RecommendationResult>(network, std::move(consume));
}

}  // namespace

void ProjectInsight::askRecommendations(std::vector<RecommendationQuestion> questions) {
    // A newer call replaces a pending one, even when it asks nothing: what the pending one would
    // bring answers questions that are no longer the screen's.
    cancelAndClear(recommendationTask_);
    if (!insight_.projectSignature || insight_.baseShellCandidates.empty()) return;
    const ArtifactProjectSignature signature = *insight_.projectSignature;
    std::vector<RecommendationRequest> requests;
    for (const auto& question : questions) {
        const std::string& id = question.server.id;
        const std::string key = recommendationRequestKey(signature, question.destFolder);
        const auto known = replyKeys_.find(id);
        if (known != replyKeys_.end() && known->second == key && replies_.count(id) != 0) continue;
        if (!world_.makeFileAPI) continue;
        std::optional<RemoteAPI> api = world_.makeFileAPI(question.server);
        if (!api) continue;
        requests.push_back({question.server, std::move(*api), recommendationDestination(question.destFolder), key});
    }
    if (requests.empty()) return;

    auto store = [weak = weak_from_this(), digest = signature.exactDigest](RecommendationResult result) {
        auto self = weak.lock();
        if (!self) return false;
        if (result.response) {
            self->storeReply(result.server.id, digest, result.key, std::move(*result.response));
        } else {
            self->setReplyAside(result.server, digest, std::move(*result.setAside));
        }
        return true;
    };
    recommendationTask_.emplace(startTask(
        mainExecutor(), [requests = std::move(requests), signature, candidates = insight_.baseShellCandidates,
                         network = world_.network, queue = &world_.mainQueue, store = std::move(store)]() mutable {
            return askServers(std::move(requests), std::move(signature), std::move(candidates), std::move(network),
                              *queue, std::move(store));
        }));
}

void ProjectInsight::storeReply(const std::string& serverID, const std::string& projectDigest, const std::string& key,
                                ArtifactRecommendationResponse reply) {
    // A reply about an earlier payload is not about this one.
    if (!insight_.projectSignature || insight_.projectSignature->exactDigest != projectDigest) return;
    const auto stored = replies_.find(serverID);
    // The same reply again leaves the shown insight, and its generation, as they are.
    if (stored == replies_.end() || !(stored->second == reply)) forgetShown(&serverID);
    replies_[serverID] = std::move(reply);
    replyKeys_[serverID] = key;
    setAside_.erase(serverID);
    tell(events_.recommendationArrived, serverID);
}

void ProjectInsight::setReplyAside(const ServerProfile& server, const std::string& projectDigest, std::string why) {
    if (!insight_.projectSignature || insight_.projectSignature->exactDigest != projectDigest) return;
    setAside_[server.id] = {server.displayLabel(), std::move(why)};
    tell(events_.replySetAside, server.id);
}

std::string ProjectInsight::proofLine() const { return projectProofLine(replies_); }

std::string ProjectInsight::setAsideLine() const {
    std::vector<std::pair<std::string, std::string>> labelAndReason;
    for (const auto& [id, aside] : setAside_) labelAndReason.push_back(aside);
    return setAsideRepliesLine(labelAndReason);
}

}  // namespace tarvo::share
