// The upload flow: the payload uploaded into a server's folder, followed by its post-upload
// recipe; and the remote client of a server for one send.
#include "TarvoShareExtension/Intake/ItemMaterializer.h"
#include "TarvoShareExtension/ShareViewController/Send/ArtifactObservation.h"
#include "TarvoShareExtension/ShareViewController/Rules/DeepLinks.h"
#include "TarvoShareExtension/ShareViewController/Screen/DraftResolution.h"
#include "TarvoShareExtension/ShareViewController/Recipe/PostUploadRecipeLaunch.h"
#include "TarvoShareExtension/ShareViewController/Send/SendFlowText.h"
#include "TarvoShareExtension/ShareViewController/Controller/ShareViewController.h"
#include "TarvoShareExtension/ShareViewController/Rules/FailureText.h"
#include "TarvoShareExtension/ShareViewController/Rules/FolderPathText.h"
#include "TarvoShareExtension/ShareViewController/Rules/PostUploadJob.h"
#include "TarvoShareExtension/ShareViewController/Rules/UploadProgressRenderState.h"
#include "TarvoShareExtension/ShareViewController/ZipProgress/ZipProgressState.h"
#include "TarvoShareExtension/ShareViewController/Presentation/SharePresentation.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/filesystem/FileAttributes.h"
#include "platform/foundation/ErrorInfo.h"

#include <algorithm>
#include <limits>

namespace tarvo {

using namespace platform;

namespace {

void applyProgress(ShareViewController& c, const share::UploadProgressRenderState& state) {
    // A report that arrives after the share was cancelled changes nothing on screen.
    if (c.shareCancelled) return;
    c.progressShown = {.shown = true, .fraction = state.fraction, .detail = state.detail, .animated = true};
    c.sendStatus = state.status;
    c.setNeedsUpdateProperties();
}

// a + b, or the largest value when that does not fit.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t n) {
    if (a == 0 || n == 0) return 0;
    return a > std::numeric_limits<std::uint64_t>::max() / n ? std::numeric_limits<std::uint64_t>::max() : a * n;
}

}  // namespace

Async<void> ShareViewController::runUpload(Draft d, ServerProfile server, share::UploadServerSlot slot) {
    lastSendError.reset();
    std::optional<RemoteAPI> api = makeFileAPI(server);
    if (!api) {
        lastSendError = std::string(share::kInvalidServerURLOrTokenText);
        setBusy(false, *lastSendError);
        co_return;
    }
    // The folder the draft's text names, each name as the server has it (a name chosen in the
    // picker keeps its blanks); the memory keeps the text.
    const std::string folder = share::folderPathFromText(d.destFolder);
    const std::string folderText = share::folderPathText(folder);
    // The items and the primary artifact are taken together, once: a scan that publishes a new
    // list while this run goes on cannot move the recipe onto another item.
    const ProviderList items = providers;
    const std::optional<std::size_t> primaryIndex = primaryArtifactProviderIndex;
    const std::size_t count = items.size();
    const std::string serverLabel = server.displayLabel();

    progressShown = {.shown = true, .detail = std::string(share::kPreparingUploadDetail)};
    setNeedsUpdateProperties();

    // Progress arrives on the engine's executor; the state is built there and applied on the
    // main queue, as long as the controller lives.
    auto enqueue = [weak = weakSelf(), &queue = env_.mainQueue](share::UploadSendPosition at,
                                                                std::optional<std::string> name,
                                                                std::optional<TransferProgress> progress) {
        share::UploadProgressRenderState state = share::makeUploadProgressState(at, name, progress);
        queue.post([weak, state = std::move(state)] {
            if (auto self = weak.lock()) applyProgress(*self, state);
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
        setBusy(true, share::preparingItemStatus(ordinal, count));

        // The screen shows a shared folder's zip as it goes.
        auto zipProgress = [weak = weakSelf(), &queue = env_.mainQueue, i, count](const FolderZipProgress& p) {
            share::UploadProgressRenderState state =
                share::makeZipProgressState(static_cast<long long>(i), static_cast<long long>(count), p);
            queue.post([weak, state = std::move(state)] {
                if (auto self = weak.lock()) applyProgress(*self, state);
            });
        };
        try {
            ready[i] = co_await materializeOffMain(items[i], std::move(zipProgress));
        } catch (const std::exception& e) {
            itemErrors[i] = share::uploadErrorLine(ordinal, count, share::failureText(e, serverLabel));
        }
    }
    // A recipe that cannot apply to the primary item is refused before anything is sent: that
    // refusal is the whole outcome.
    if (d.postUploadAction != PostUploadAction::none) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!ready[i] || !share::isPrimaryArtifact(i, count, primaryIndex)) continue;
            const std::string willBeAt = RemoteTransfer::remotePathFor(folder, ready[i]->filename);
            if (auto refusal = share::postUploadRecipeRefusal(d.postUploadAction, ready[i]->filename, willBeAt)) {
                lastSendError = *refusal;
                setBusy(false, *refusal);
                co_return;
            }
        }
    }
    std::vector<std::uint64_t> work(count, 0);
    std::uint64_t payload = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!ready[i]) continue;
        const std::int64_t size = platform::fileSizeResourceValue(ready[i]->url).value_or(0);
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

    std::optional<std::string> lastRemotePath;
    std::optional<std::string> lastFilename;
    std::optional<share::PostUploadRecipeLaunch> launch;
    bool recipeStarted = false;

    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t ordinal = i + 1;
        if (co_await isCancelled()) co_return;
        if (!ready[i]) continue;
        const TempItem item = *ready[i];
        const share::UploadSendPosition at{serverLabel,
                                           static_cast<long long>(i),
                                           static_cast<long long>(count),
                                           doneBefore,
                                           work[i],
                                           sendWork};
        doneBefore = saturatingAdd(doneBefore, work[i]);
        enqueue(at, item.filename, std::nullopt);

        // Named before the co_await: GCC 12 mishandles lambda temporaries inside one.
        RemoteTransfer::ProgressCallback onProgress = [enqueue, at, name = item.filename](const TransferProgress& p) {
            enqueue(at, name, p);
        };
        std::string remotePath;
        try {
            remotePath = co_await env_.remoteTransfer.uploadLocalFileStreaming(*api, item.url, folder, item.filename,
                                                                               item.contentType, onProgress);
        } catch (const std::exception& e) {
            itemErrors[i] = share::uploadErrorLine(ordinal, count, share::failureText(e, serverLabel));
            continue;
        }
        lastRemotePath = remotePath;
        lastFilename = item.filename;
        applyProgress(*this, share::uploadCompletionState(at, item.filename));

        if (d.postUploadAction != PostUploadAction::none && share::isPrimaryArtifact(i, count, primaryIndex)) {
            setBusy(true, share::startingRecipeStatus(ordinal, count, serverLabel));
            try {
                launch = co_await share::startSinglePostUploadRecipe(*api, server, d, remotePath, item.filename,
                                                                     postUploadRecipeContext(server));
                recipeStarted = true;
                // Started is done: the server runs it whatever becomes of the rest of the send.
                recordDelivery(server, share::actionTitle(d));
            } catch (const std::exception& e) {
                itemErrors[i] = share::uploadErrorLine(ordinal, count, share::failureText(e, serverLabel));
            }
        }
    }
    // What a cancel interrupted is no failure of the server's: the share says it was cancelled.
    if (co_await isCancelled()) co_return;
    std::vector<std::string> errors;
    for (auto& e : itemErrors) {
        if (e) errors.push_back(std::move(*e));
    }
    if (!errors.empty()) {
        lastSendError = share::itemFailureSummary(errors);
        setBusy(false, *lastSendError);
        co_return;
    }
    // Every item is on the server, whether or not the send is cancelled now.
    if (!recipeStarted) recordDelivery(server, share::recipeActionTitle(PostUploadAction::none));
    // A cancelled send reports no success and leaves nothing for the app to open.
    if (co_await isCancelled()) co_return;

    if (recipeStarted) {
        const auto selected = selectedArtifactCandidates(d);
        if (share::shouldReportObservation(lastRemotePath)) {
            // The folder the file went to, "" for the server root.
            if (auto body = share::artifactObservationPayload(server, d, folder, *lastRemotePath,
                                                              lastFilename.value_or(""), artifactInsight, selected)) {
                // Best effort: the server's answer changes nothing here.
                try {
                    co_await api->recordArtifactObservation(std::move(*body));
                } catch (const std::exception&) {
                }
            }
        }
        learnFromStartedRecipe(server, d, folderText, selected);
    }
    if (co_await isCancelled()) co_return;

    if (d.openOnNextLaunch) {
        const std::string path = share::uploadHandoffPath(folder, lastRemotePath);
        if (auto handoff = share::uploadLaunchHandoff(server, path)) ShareLaunchHandoff::save(*handoff, *defaults);
    }
    std::string message = share::uploadCompletionMessage(launch, d.postUploadAction);
    co_await finishSuccessfulShare(std::move(message));
}

void ShareViewController::learnFromStartedRecipe(const ServerProfile& server, const Draft& d, const std::string& folder,
                                                 const std::vector<ArtifactShellCandidate>& selected) {
    if (!smartShareMemory) return;
    const auto found = smartSharePlansByServer.find(server.id);
    const SmartShareResolvedPlan plan = found != smartSharePlansByServer.end()
                                            ? found->second
                                            : smartShareMemory->resolve(server.id, artifactInsight.projectSignature,
                                                                        share::planFallbackFolder(folder));
    std::vector<std::string> paths;
    std::vector<std::string> fingerprints;
    for (const auto& c : selected) {
        paths.push_back(c.relativePath.empty() ? c.path : c.relativePath);
        if (c.fingerprint) fingerprints.push_back(*c.fingerprint);
    }
    std::optional<std::string> firstPath;
    std::optional<std::string> firstFingerprint;
    if (!selected.empty()) {
        firstPath = selected.front().relativePath;
        firstFingerprint = selected.front().fingerprint;
    }
    // Learned as the folder the file went to: an upload to the root is learned as the root.
    tellSetAside(smartShareMemory->learn(server.id, folder, artifactInsight.projectSignature,
                                         std::string(share::rawValue(d.postUploadAction)),
                                         std::string(share::rawValue(d.deployWorkingDirectory)),
                                         d.deployCustomWorkingDirectory, d.deployCommand, firstPath, firstFingerprint,
                                         paths, fingerprints, plan.score, plan.evidence, *defaults));
}

share::PostUploadRecipeContext ShareViewController::postUploadRecipeContext(const ServerProfile& server) const {
    share::PostUploadRecipeContext context;
    context.insight = artifactInsight;
    context.delivery = notificationDelivery(server);
    context.returnResult = returnResultSwitch->on;
    context.interactionReply = interactionReplyObject();
    return context;
}

std::optional<RemoteAPI> ShareViewController::makeFileAPI(const ServerProfile& server) const {
    if (!env_.makeFileAPI) return std::nullopt;
    return env_.makeFileAPI(server);
}

Async<TempItem> ShareViewController::materializeOffMain(ProviderPtr provider, FolderZipProgressCallback zipProgress) {
    MaterializeOptions options;
    options.fileWork = Executor(env_.backgroundQueue.executor());
    options.zipProgress = std::move(zipProgress);
    options.zip = env_.folderZip;
    // Named, not awaited as a temporary: g++ 12 mishandles temporaries around a co_await.
    Async<TempItem> materializing =
        materializedItems.materialize(std::move(provider), env_.temporaryDirectory, std::move(options), mainExecutor());
    TempItem item = co_await std::move(materializing);
    mergeLeftOut(leftOutMembers, item.leftOut);
    co_return item;
}

}  // namespace tarvo
