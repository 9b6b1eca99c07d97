// The multi-server dispatch: the single-server flow repeated per selected server, in list order.
#include "TarvoShareExtension/ShareViewController/Send/SendFlowText.h"
#include "TarvoShareExtension/ShareViewController/Screen/SendState.h"
#include "TarvoShareExtension/ShareViewController/Controller/ShareViewController.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/uikit/AlertChoice.h"

#include <set>
#include <string_view>

namespace tarvo {

using namespace platform;

std::vector<ServerProfile> ShareViewController::multiSendServers() const {
    // A server listed twice is one server: the screen counts it once, and it takes the share once.
    std::vector<ServerProfile> selected;
    std::set<std::string_view> seen;
    for (const auto& s : servers) {
        if (selectedServerIDs.count(s.id) != 0 && seen.insert(s.id).second) selected.push_back(s);
    }
    return selected;
}

Async<void> ShareViewController::runMultiSend(Draft currentDraft) {
    const std::vector<ServerProfile> selected = multiSendServers();
    if (selected.empty()) {
        setBusy(false, std::string(share::kSelectAtLeastOneServerText));
        clearFinishedSendProgress();
        co_return;
    }
    persistGlobalDraft(currentDraft);
    suppressShareCompletion = true;
    lastSendError.reset();

    serverRunStates.clear();
    for (const auto& s : selected) serverRunStates[s.id] = std::string(share::kRunStateWaiting);
    setNeedsUpdateProperties();

    const std::size_t total = selected.size();
    sendLedger.addressed = total;
    // Each server's own draft, as the dock counted them before Send.
    std::vector<Draft> drafts;
    drafts.reserve(total);
    for (const auto& server : selected) {
        drafts.push_back(server.id == currentDraft.serverId ? currentDraft : workingDraft(server, currentDraft));
    }
    // The servers that take an upload, for the overall progress: it runs over all of them, and a
    // skipped one leaves it.
    share::UploadServerSlot uploads{0, 0};
    for (const auto& d : drafts) {
        if (d.action != ShareAction::emit) ++uploads.of;
    }
    std::size_t successes = 0;
    std::vector<std::string> failures;
    for (std::size_t index = 0; index < total; ++index) {
        const ServerProfile& server = selected[index];
        if (co_await isCancelled()) break;

        const Draft& d = drafts[index];
        resolvedDraftsByServer[server.id] = d;
        persistDrafts({d});

        if (multiDispatchMode == MultiDispatchMode::oneByOne) {
            const bool deploy = co_await requestPerServerApproval(server, d, successes + 1, total);
            // The answer may come after the share was cancelled; nothing more runs then.
            if (co_await isCancelled()) break;
            if (!deploy) {
                serverRunStates[server.id] = std::string(share::kRunStateSkipped);
                if (d.action != ShareAction::emit && uploads.of > 0) --uploads.of;
                setNeedsUpdateProperties();
                continue;
            }
        }

        lastSendError.reset();
        serverRunStates[server.id] = std::string(share::kRunStateRunning);
        setBusy(true, share::multiServerStatus(server.displayLabel(), successes + 1, total));

        if (d.action == ShareAction::emit) {
            co_await runEmit(d, server);
        } else {
            co_await runUpload(d, server, uploads);
            ++uploads.before;
        }

        // A flow that ended because the send was cancelled did not succeed, whatever it left.
        std::optional<std::string> error = lastSendError;
        if ((!error || error->empty()) && co_await isCancelled()) error = std::string(share::kCancelledText);
        if (error && !error->empty()) {
            failures.push_back(server.displayLabel() + ": " + *error);
            serverRunStates[server.id] = share::failedRunState(*error);
        } else {
            ++successes;
            serverRunStates[server.id] = std::string(share::kRunStateSucceeded);
        }
        setNeedsUpdateProperties();
    }

    suppressShareCompletion = false;
    // What was done where, as it happened (a recipe that did not start is not claimed).
    share::MultiSendSummary summary = share::multiSendSummary(successes, failures, sendLedger.done);
    if (summary.completes) {
        co_await finishSuccessfulShare(std::move(summary.message));
    } else {
        setBusy(false, summary.message);
    }
}

Async<bool> ShareViewController::requestPerServerApproval(const ServerProfile& server, const Draft& d,
                                                          std::size_t ordinal, std::size_t total) {
    auto alert = UIAlertController::make(share::approvalTitle(ordinal, total),
                                         share::approvalMessage(server.displayLabel(), d, typeKey));
    alert->addAction(UIAlertAction::make(std::string(share::kSkipTitle), UIAlertAction::Style::cancel));
    alert->addAction(UIAlertAction::make(std::string(share::kDeployTitle), UIAlertAction::Style::defaultStyle));
    std::optional<std::string> choice = co_await presentAlertAndWaitForChoice(*this, alert, env_.mainQueue);
    co_return choice && *choice == share::kDeployTitle;
}

std::vector<std::string> ShareViewController::orderedSelectedServerIDsForCurrentMode() const {
    return share::orderedSelectedServerIDs(servers, selectedServerIDs, serverMode, draft.serverId);
}

}  // namespace tarvo
