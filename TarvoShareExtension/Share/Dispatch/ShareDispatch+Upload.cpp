// The upload flow: the payload uploaded into a server's folder and verified, followed by its
// post-upload recipe, the observation the server learns from, the memory taught and the
// hand-off left for the app.
#include "TarvoShareExtension/Share/Dispatch/ShareDispatch.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include "TarvoShareExtension/Share/Dispatch/ArtifactObservation.h"
#include "TarvoShareExtension/Share/Dispatch/DestinationNames.h"
#include "TarvoShareExtension/Share/Dispatch/PostUploadRecipeLaunch.h"
#include "TarvoShareExtension/Share/Dispatch/ZipProgressState.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentApproval.h"
#include "TarvoShareExtension/Share/Model/DeepLinks.h"
#include "TarvoShareExtension/Share/Model/FailureText.h"
#include "TarvoShareExtension/Share/Model/FolderPathText.h"
#include "TarvoShareExtension/Share/Model/PostUploadJob.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/filesystem/FileAttributes.h"
#include "platform/foundation/ErrorInfo.h"

namespace tarvo::share {

using namespace platform;

namespace {

// a + b, or the largest value when that does not fit.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t n) {
    if (a == 0 || n == 0) return 0;
    return a > std::numeric_limits<std::uint64_t>::max() / n ? std::numeric_limits<std::uint64_t>::max() : a * n;
}

// Of an item's part of the send, what a report says has gone: work × done / total, rounded up so
// that the send's figure never falls below what the report showed.
std::uint64_t partSent(std::uint64_t work, const TransferProgress& p) {
    if (!p.totalBytes || *p.totalBytes <= 0 || p.doneBytes <= 0) return 0;
    const auto total = static_cast<unsigned __int128>(*p.totalBytes);
    const auto done = std::min(static_cast<unsigned __int128>(p.doneBytes), total);
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(work) * done + total - 1) / total);
}

// How a recipe's start failed, for what the person reads of it.
RecipeStartFailure recipeStartFailure(const std::exception& e) {
    if (isUnconfirmed(e)) return RecipeStartFailure::unconfirmed;
    const auto* command = dynamic_cast<const RemoteTransferError*>(&e);
    if (command && command->kind() == RemoteTransferError::Kind::commandFailed) return RecipeStartFailure::runFailed;
    return RecipeStartFailure::refused;
}

}  // namespace

Async<void> ShareDispatch::runUpload(const SendRequest& request, Draft d, ServerProfile server, UploadServerSlot slot) {
    lastError_.reset();
    std::optional<RemoteAPI> api;
    if (world_.makeFileAPI) api = world_.makeFileAPI(server);
    if (!api) {
        refuseBeforeSending(std::string(kInvalidServerURLOrTokenText));
        co_return;
    }
    // The folder the draft's text names, each name as the server has it (a name chosen in the
    // picker keeps its blanks); the memory keeps the text.
    const std::string folder = destinationFolderFromText(d.destFolder);
    const std::string folderText = folderPathText(folder);
    const ProviderList& items = request.items;
    const std::optional<std::size_t> primaryIndex = request.primaryIndex;
    const std::size_t count = items.size();
    const std::string serverLabel = server.displayLabel();

    showPreparingUpload(true);
    changed();

    // Progress arrives on the engine's executor; the state is built there and applied on the
    // main queue, as long as the part lives and this send is the one under way.
    auto enqueue = [weak = weak_from_this(), &queue = world_.mainQueue, generation = generation_](
                       UploadSendPosition at, std::optional<std::string> name,
                       std::optional<TransferProgress> progress) {
        UploadProgressRenderState state = makeUploadProgressState(at, name, progress);
        queue.post([weak, generation, state = std::move(state)] {
            if (auto self = weak.lock()) self->applyProgress(generation, state);
        });
    };

    // One failure line at most per item, kept in item order whichever step failed.
    std::vector<std::optional<std::string>> itemErrors(count);

    // ---- Every item made ready first: the send's overall figure weighs the items by their
    // sizes, which only the ready files tell (a folder's is its archive's).
    std::vector<std::optional<TempItem>> ready(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t ordinal = i + 1;
        if (co_await isCancelled()) co_return;
        setBusy(true, preparingItemStatus(ordinal, count));

        // The screen shows a shared folder's zip as it goes.
        FolderZipProgressCallback zipProgress = [weak = weak_from_this(), &queue = world_.mainQueue,
                                                 generation = generation_, i, count](const FolderZipProgress& p) {
            UploadProgressRenderState state =
                makeZipProgressState(static_cast<long long>(i), static_cast<long long>(count), p);
            queue.post([weak, generation, state = std::move(state)] {
                if (auto self = weak.lock()) self->applyProgress(generation, state);
            });
        };
        try {
            if (!world_.files) throw LocalizedError("The shared items cannot be read.");
            Async<TempItem> materializing = world_.files->materialize(items[i], std::move(zipProgress));
            ready[i] = co_await std::move(materializing);
        } catch (const std::exception& e) {
            itemErrors[i] = uploadErrorLine(ordinal, count, failureText(e, serverLabel));
        }
    }
    // Items whose names meet in the folder would overwrite each other there: each arrives under a
    // name of its own, the one the screen named before Send.
    {
        std::vector<std::string> filenames;
        for (const auto& item : ready) {
            if (item) filenames.push_back(item->filename);
        }
        std::vector<std::string> names = itemDestinationNames(filenames);
        std::size_t next = 0;
        for (auto& item : ready) {
            if (item) item->filename = std::move(names[next++]);
        }
    }
    // A recipe that cannot apply to the primary item is refused before anything is sent: that
    // refusal is the whole outcome.
    if (d.postUploadAction != PostUploadAction::none) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!ready[i] || !isPrimaryArtifact(i, count, primaryIndex)) continue;
            const std::string willBeAt = RemoteTransfer::remotePathFor(folder, ready[i]->filename);
            if (auto refusal = postUploadRecipeRefusal(d.postUploadAction, ready[i]->filename, willBeAt)) {
                lastError_ = *refusal;
                setBusy(false, *refusal);
                co_return;
            }
        }
    }
    std::vector<std::uint64_t> work(count, 0);
    std::uint64_t payload = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!ready[i]) continue;
        const std::int64_t size = fileSizeResourceValue(ready[i]->url).value_or(0);
        work[i] = static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
        payload = saturatingAdd(payload, work[i]);
    }
    if (payload == 0) {
        // Items without bytes: each counts as one part.
        for (std::size_t i = 0; i < count; ++i) work[i] = ready[i] ? 1 : 0;
        payload = static_cast<std::uint64_t>(std::count(work.begin(), work.end(), 1u));
    }
    const std::uint64_t sendWork = saturatingMul(payload, std::max<std::size_t>(slot.of, 1));
    std::uint64_t doneBefore = saturatingMul(payload, slot.before);

    // What a recipe gets besides the draft and the server.
    PostUploadRecipeContext context;
    context.insight = request.insight;
    if (world_.notificationDelivery) context.delivery = world_.notificationDelivery(server);
    context.returnResult = request.returnResult;
    if (request.interactionReply) context.interactionReply = interactionReplyJson(*request.interactionReply);

    std::optional<std::string> lastRemotePath;
    std::optional<std::string> lastFilename;
    std::optional<PostUploadRecipeLaunch> launch;
    bool recipeStarted = false;
    std::size_t uploaded = 0;
    // A recipe start the cancel cut short: the server may have taken it.
    bool recipeUnanswered = false;
    // The item whose upload the cancel cut short after its last bytes went out: the server may
    // have put it in place all the same.
    std::optional<std::size_t> cutShort;
    // Of an upload the cancel stops part-way, what is on the server stays there: named, unless
    // the server's delivery (its started recipe) already says it.
    auto noteInterrupted = [&] {
        if (cutShort) ledger_.unanswered.push_back(itemMayHaveArrivedText(*cutShort + 1, count, serverLabel));
        if (recipeStarted) {
            if (cutShort) changed();
            return;
        }
        if (uploaded > 0) ledger_.partial.push_back(itemsDoneText(uploaded, count, "uploaded to", serverLabel));
        if (recipeUnanswered) ledger_.unanswered.push_back(recipeMayHaveStartedText(serverLabel));
        changed();
    };

    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t ordinal = i + 1;
        if (co_await isCancelled()) {
            noteInterrupted();
            co_return;
        }
        if (!ready[i]) continue;
        const TempItem item = *ready[i];
        // Of this item, only what was verified counts as done; of one that failed before it, what
        // it had sent.
        const UploadSendPosition at{static_cast<long long>(i), static_cast<long long>(count), doneBefore, work[i],
                                    sendWork};
        enqueue(at, item.filename, std::nullopt);

        // The part of the item the reports have shown gone: an item that fails keeps it in the
        // send's figure, which never goes back. Set on the engine's executor.
        auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
        // Named before the co_await: GCC 12 mishandles lambda temporaries inside one.
        RemoteTransfer::ProgressCallback onProgress = [enqueue, at, sent,
                                                       name = item.filename](const TransferProgress& p) {
            const std::uint64_t part = partSent(at.itemWork, p);
            for (std::uint64_t seen = sent->load(); part > seen && !sent->compare_exchange_weak(seen, part);) {}
            enqueue(at, name, p);
        };
        // Set on the engine's executor, read here once the upload has ended.
        auto inputEnded = std::make_shared<std::atomic<bool>>(false);
        RemoteTransfer::InputEndedCallback onInputEnded = [inputEnded] { inputEnded->store(true); };
        const bool recipeDue =
            d.postUploadAction != PostUploadAction::none && isPrimaryArtifact(i, count, primaryIndex);
        std::string remotePath;
        bool failed = false;
        try {
            remotePath = co_await world_.remoteTransfer.uploadLocalFileStreaming(
                *api, item.url, folder, item.filename, item.contentType, onProgress, item.permissions, onInputEnded);
        } catch (const std::exception& e) {
            std::string text = failureText(e, serverLabel);
            // The whole file went, then the answer that would confirm it was lost (the writer's end,
            // the size check): it may be on the server all the same.
            if (inputEnded->load() && isUnconfirmed(e)) {
                text = mayHaveArrivedText(item.filename, serverLabel, recipeDue, text);
            }
            itemErrors[i] = uploadErrorLine(ordinal, count, text);
            noteServerOutput(e, uploadErrorLine(ordinal, count, serverLabel));
            failed = true;
        }
        if (failed) {
            doneBefore = saturatingAdd(doneBefore, std::min(sent->load(), work[i]));
            // Cut short by the cancel once the whole file had gone: it may be on the server.
            if (inputEnded->load() && co_await isCancelled()) cutShort = i;
            continue;
        }
        lastRemotePath = remotePath;
        lastFilename = item.filename;
        ++uploaded;
        doneBefore = saturatingAdd(doneBefore, work[i]);
        applyProgress(generation_, uploadCompletionState(at, static_cast<long long>(uploaded), item.filename));

        if (recipeDue) {
            setBusy(true, startingRecipeStatus(ordinal, count));
            bool startFailed = false;
            try {
                launch = co_await startSinglePostUploadRecipe(*api, server, d, remotePath, item.filename, context);
                recipeStarted = true;
                // Started is done: the server runs it whatever becomes of the rest of the send.
                recordDelivery(server, actionTitle(d), recipeLaunchOutcome(*launch));
            } catch (const std::exception& e) {
                // The file is on the server, verified, whatever became of its recipe.
                itemErrors[i] =
                    uploadErrorLine(ordinal, count,
                                    arrivedButRecipeFailedText(item.filename, serverLabel, recipeStartFailure(e),
                                                               failureText(e, serverLabel)));
                noteServerOutput(e, uploadErrorLine(ordinal, count, serverLabel));
                startFailed = true;
            }
            // A start the cancel cut short may have reached the server; one it refused did not.
            if (startFailed && co_await isCancelled()) recipeUnanswered = true;
        }
    }
    // What a cancel interrupted is no failure of the server's: the share says it was cancelled.
    if (co_await isCancelled()) {
        noteInterrupted();
        co_return;
    }
    std::vector<std::string> errors;
    for (auto& e : itemErrors) {
        if (e) errors.push_back(std::move(*e));
    }
    if (!errors.empty()) {
        fail(itemFailureSummary(errors));
        co_return;
    }
    // Every item is on the server, whether or not the send is cancelled now.
    if (!recipeStarted) recordDelivery(server, recipeActionTitle(PostUploadAction::none));
    // A cancelled send reports no success and leaves nothing for the app to open.
    if (co_await isCancelled()) co_return;

    if (recipeStarted) {
        const ShellCandidates selected = selectedArtifactCandidates(d, request.insight.shellCandidates);
        if (shouldReportObservation(lastRemotePath)) {
            // The folder the file went to, "" for the server root.
            if (auto body = artifactObservationPayload(server, d, folder, *lastRemotePath, lastFilename.value_or(""),
                                                       request.insight, selected)) {
                // Best effort: the server's answer changes nothing here.
                try {
                    co_await api->recordArtifactObservation(std::move(*body));
                } catch (const std::exception&) {}
            }
        }
        if (world_.learn) world_.learn(learnedRecipe(server.id, d, folderText, selected));
    }
    if (co_await isCancelled()) co_return;

    if (d.openOnNextLaunch && world_.saveHandoff) {
        const std::string path = uploadHandoffPath(folder, lastRemotePath);
        if (auto handoff = uploadLaunchHandoff(server, path)) world_.saveHandoff(*handoff);
    }
    std::string message = uploadCompletionMessage(launch, d.postUploadAction);
    co_await finishSuccessfulShare(std::move(message));
}

}  // namespace tarvo::share
