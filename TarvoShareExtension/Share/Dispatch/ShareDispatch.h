#pragma once
// The send: what Send carries out, from a request frozen when it was tapped. A single server's
// emit (the payload posted to its receptionist) or upload (each item uploaded into the draft's
// folder over the command stream and verified, the recipe started on the primary item, the
// observation reported, the memory taught, the hand-off stored); a multi-server send (the same,
// server by server in list order, each with its own draft, all at once or one by one after a
// Deploy/Skip question); a linked deployment (the approved targets posted to the ticket's
// capability URL). It owns the send's task and what the screen shows of it: the busy state and
// status, the upload progress, each server's run state, what was done where.
//
// It never touches the screen: each change of its state is reported (Events::changed) and the
// coordinator draws it. What it needs of the rest of the share comes in its World.
//
// Main queue only. Made by make(); its task holds it weakly until it starts and keeps it while
// it runs (a send under way ends as it would with the screen gone), and the destructor cancels
// a task that has not started.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Shared/ServerProfile.h"
#include "Shared/ShareLaunchHandoff.h"
#include "Shared/ShareRunContract.h"
#include "TarvoShareExtension/Intake/ItemLoaders.h"
#include "TarvoShareExtension/Intake/PayloadKeys.h"
#include "TarvoShareExtension/Intake/SharedItemFiles.h"
#include "TarvoShareExtension/Remote/RemoteAPI.h"
#include "TarvoShareExtension/Remote/RemoteTransfer.h"
#include "TarvoShareExtension/Share/Dispatch/SendFlowText.h"
#include "TarvoShareExtension/Share/Dispatch/UploadProgressRenderState.h"
#include "TarvoShareExtension/Share/Linked/NVKSidecarTickets.h"
#include "TarvoShareExtension/Share/Model/ArtifactInsight.h"
#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Model/LearnedRecipe.h"
#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/Task.h"
#include "platform/net/URLSession.h"

namespace tarvo::share {

// One server's part of a send: the server and the draft it gets.
struct ServerSend {
    ServerProfile server;
    Draft draft;
};

// What a send carries out, frozen when Send is tapped: nothing the person changes afterwards,
// and nothing a scan publishes meanwhile, reaches it.
struct SendRequest {
    enum class Kind { single, multi, linked };
    Kind kind = Kind::single;
    MultiDispatchMode dispatchMode = MultiDispatchMode::all;
    // The action of the draft on the screen: an upload shows its progress from the tap, in multi
    // mode too, whatever the selected servers' own drafts do.
    ShareAction screenAction = ShareAction::emit;
    // single: the server of the screen's draft (else the app group's active server), nothing
    // when there is none; multi: the selected servers in list order, each id once, each with
    // its own draft (the screen's for the server on the screen); linked: none.
    std::vector<ServerSend> servers;
    // The payload as it is at the tap.
    ProviderList items;
    std::optional<std::size_t> primaryIndex;  // the item a recipe runs against
    ArtifactInsight insight;                  // as the screen shows it (its candidates, signature, reply)
    std::string typeKey = "file";
    std::string biasKey = "file";
    std::optional<std::string> sourceBundleID;
    // Why it must not go at all (a recipe that cannot apply to what is shared), said in place of
    // a send: nothing is sent then.
    std::optional<std::string> refusal;
    // linked: the ticket and the targets the person approved.
    std::optional<NVKLinkedDeployment> linkedDeployment;
    std::set<std::string> selectedLinkedTargetIDs;
    // The reply ticket, and whether the result goes back to it (the return-result switch).
    std::optional<NVKInteractionReplyTicket> interactionReply;
    bool returnResult = false;
};

// What the screen shows of a send.
struct UploadProgressShown {
    bool shown = false;
    float fraction = 0;
    std::string detail;
    bool operator==(const UploadProgressShown&) const = default;
};

class ShareDispatch : public std::enable_shared_from_this<ShareDispatch> {
public:
    struct World {
        platform::MainQueue& mainQueue;
        // The one upload engine.
        RemoteTransfer& remoteTransfer;
        // The session of the receptionist's emit.
        std::shared_ptr<platform::URLSession> urlSession;
        std::shared_ptr<SharedItemFiles> files;
        // The remote client of a server for one send; nothing when it has no usable URL or token.
        std::function<std::optional<RemoteAPI>(const ServerProfile&)> makeFileAPI;
        // Where a server's run notifications go, read when its recipe starts.
        std::function<ShareRunNotificationDelivery(const ServerProfile&)> notificationDelivery;
        // The Deploy/Skip question before one server or one linked target: true for Deploy.
        // False when no question could be asked.
        std::function<platform::Async<bool>(std::string title, std::string message)> askToDeploy;
        // A server's draft is about to be sent (multi send): the share keeps and stores it.
        std::function<void(const Draft&)> sending;
        // The memory learns the recipe that just started on the server (learnedRecipe).
        std::function<void(const SmartShareLearnedRecipe&)> learn;
        std::function<void(const ShareLaunchHandoff&)> saveHandoff;
        // The share request: completed after a successful send; whether the person cancelled it.
        std::function<void()> completeRequest;
        std::function<bool()> requestCancelled;
    };

    struct Events {
        // Any state below changed.
        std::function<void()> changed;
        // The send ended without completing the share (a failure, a refusal, a server that could
        // not be reached): status() says why. Not called after Cancel, nor once the share request
        // was cancelled elsewhere.
        std::function<void()> endedWithoutCompleting;
    };

    static std::shared_ptr<ShareDispatch> make(World world, Events events = {});
    ShareDispatch(World world, Events events);  // use make()
    ~ShareDispatch();
    ShareDispatch(const ShareDispatch&) = delete;
    ShareDispatch& operator=(const ShareDispatch&) = delete;

    void setEvents(Events events) { events_ = std::move(events); }

    // Starts the send (a running one is cancelled first, and the new one goes once it has
    // ended): busy at once, with kPreparingText (kAuthorizingLinkedDeploymentText for a linked
    // deployment) and the upload progress shown for an upload ("Preparing upload…"), hidden
    // otherwise. What was done where starts empty. After cancel() nothing starts: the share has
    // ended.
    void start(SendRequest request);
    // Cancel: the send stops between two steps, nothing it did counts as its failure, nothing is
    // busy any more, and the status reads kCancelledText from now on.
    void cancel();
    // The share ends with nobody left to answer: the Deploy/Skip question the send waits on (the
    // caller answers it Skip) and every one it would still ask are answered Skip, and the send's
    // end names the servers or targets skipped so (skippedUnansweredText).
    void skipUnansweredQuestions();

    // ---- What the screen shows.
    // A send is under way: from start() until it ends, fails, completes the share or is
    // cancelled. A completed share is not busy but takes no more changes (completed()).
    bool isBusy() const { return busy_; }
    // The status the send last gave: while busy, what it is doing; after it, its outcome.
    const std::string& status() const { return status_; }
    // The share completed: the send succeeded and nothing more can be sent.
    bool completed() const { return completed_; }
    bool cancelled() const { return cancelled_; }
    bool isRunning() const;
    // The upload progress of the send under way, or of the last one until clearFinishedProgress().
    const UploadProgressShown& progress() const { return progress_; }
    // Hides the upload progress of a send that has ended (nothing while one runs): it tells of
    // that send, not of the next one the screen sets up.
    void clearFinishedProgress();
    // Each server's state in the last multi-server send: Waiting, Running, Skipped, Succeeded,
    // what is known of the run its recipe started ("Run accepted · <run> · <job>", "Run finished
    // · exit 0"), or "Failed · <why>".
    const std::map<std::string, std::string>& runStates() const { return runStates_; }
    // What the send has done where.
    const SendLedger& ledger() const { return ledger_; }
    // "Cancelled after 1 of 2 targets dispatched: …" when a cancelled send had done something,
    // or may have (an answer the cancel cut off).
    std::optional<std::string> cancelledAfterText() const;
    // The last send ran and failed (a server refused or could not be reached, an item could not
    // be sent): status() says how. Not for a send refused before anything went anywhere, nor
    // one whose every server or target the person skipped.
    bool failed() const { return failed_; }
    // What servers printed as they failed, beyond the line the failure's text quotes, oldest
    // first, for every send of the share: "2/3: Alpha printed:" and the output on the lines
    // after it.
    const std::vector<std::string>& serverOutputs() const { return serverOutputs_; }

private:
    // The send's task: once the send it replaces has ended, the request carried out.
    platform::Async<void> runTask(SendRequest request, std::optional<platform::TaskHandle<>> previous);
    platform::Async<void> runSend(SendRequest request);
    platform::Async<void> runEmit(const SendRequest& request, Draft draft, ServerProfile server);
    platform::Async<void> runUpload(const SendRequest& request, Draft draft, ServerProfile server,
                                    UploadServerSlot slot);
    platform::Async<void> runMultiSend(const SendRequest& request);
    // One by one: the Deploy/Skip question before a server (its ordinal among the servers that
    // succeeded so far, of total) and before a linked target. True for Deploy; false for Skip and
    // when no question can be asked.
    platform::Async<bool> requestPerServerApproval(const ServerProfile& server, const Draft& draft, std::size_t ordinal,
                                                   std::size_t total, const std::string& typeKey);
    platform::Async<bool> requestLinkedTargetApproval(const NVKLinkedTarget& target, std::size_t ordinal,
                                                      std::size_t total);
    // The question put to the person, answered Skip without them once the share ends.
    platform::Async<bool> askToDeploy(std::string title, std::string message, std::string label);
    // An end text followed by the servers or targets skipped for want of an answer, if any.
    std::string withSkippedUnanswered(std::string text) const;
    platform::Async<void> runLinkedDeployment(const SendRequest& request);
    platform::Async<void> approveLinkedDeployment(const SendRequest& request, std::vector<std::string> targetIDs);
    platform::Async<void> finishSuccessfulShare(std::string message);
    // The state a send starts from (start(), and again once the send it replaced has ended).
    void begin(const SendRequest& request);
    void setBusy(bool busy, std::string message);
    // The send ends with its failure: lastError_, failed() and the status.
    void fail(std::string text);
    // A server's part ends before anything went to it (its address or token unusable): the
    // status and lastError_ say why, but nothing ran to fail (failed() stays false).
    void refuseBeforeSending(std::string text);
    // Keeps what the server printed as it failed (see serverOutputs()), headed by `who`.
    void noteServerOutput(const std::exception& failure, const std::string& who);
    void setStatus(std::string status);
    // A report of the send `generation`: applied while that send is the one under way.
    void applyProgress(std::uint64_t generation, const UploadProgressRenderState& state);
    void showPreparingUpload(bool shown);
    void recordDelivery(const ServerProfile& server, std::string actionTitle, std::string outcome = {});
    void changed();

    World world_;
    Events events_;
    std::optional<platform::TaskHandle<>> task_;
    // Counts the sends started: progress reported by an earlier one changes nothing.
    std::uint64_t generation_ = 0;
    bool busy_ = false;
    std::string status_;
    bool completed_ = false;
    bool cancelled_ = false;
    bool suppressCompletion_ = false;
    bool failed_ = false;
    bool skipQuestions_ = false;
    std::vector<std::string> skippedUnanswered_;
    std::vector<std::string> serverOutputs_;
    std::optional<std::string> lastError_;
    UploadProgressShown progress_;
    std::map<std::string, std::string> runStates_;
    SendLedger ledger_;
};

}  // namespace tarvo::share
