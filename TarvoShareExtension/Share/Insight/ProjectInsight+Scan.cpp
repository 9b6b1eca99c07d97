// The scan of the shared items and the tickets set aside at start-up: each item becomes a file,
// is inspected off the main queue, and the scan publishes which item is the project package
// while it is still the latest one.
#include "TarvoShareExtension/Share/Insight/ProjectInsight.h"

#include <exception>
#include <variant>

#include "TarvoShareExtension/Intake/PayloadKeys.h"
#include "TarvoShareExtension/Share/Insight/ArtifactInsightScan.h"
#include "TarvoShareExtension/Share/Linked/NVKSidecarDecoder.h"
#include "platform/concurrency/Concurrency.h"
#include "platform/extension/UTType.h"
#include "platform/foundation/ErrorInfo.h"
#include "platform/foundation/Uuid.h"

namespace tarvo::share {

using namespace platform;

namespace {

// What a finished scan found, in item order.
struct ScanFindings {
    ProviderList inspected;
    // Of each inspected item: the name it travels under, its place among the shared items.
    std::vector<std::string> filenames;
    std::vector<std::size_t> ordinals;
    std::vector<ArtifactInsight> results;
    std::vector<DecodedNVKSidecar> tickets;
    std::vector<std::string> failures;
    // The items of those lines, as left out.
    std::vector<LeftOutMember> failedItems;
    // What of the shared items the payload will not carry: an item that could not be read drops
    // out of the payload, and must not do so unsaid.
    std::vector<LeftOutMember> leftOut;
    // What of them travels under another name.
    std::vector<RenamedMember> renamed;
};

Async<void> scanItems(ProviderList snapshot, std::shared_ptr<SharedItemFiles> files, Executor background,
                      std::function<std::optional<DecodedNVKSidecar>(const TempItem&)> decodeTicket,
                      std::function<void(ScanFindings)> publish) {
    ScanFindings found;
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        if (co_await isCancelled()) co_return;
        std::optional<TempItem> item;
        try {
            // Named, not awaited as a temporary: g++ 12 mishandles temporaries around a co_await.
            Async<TempItem> materializing = files->materialize(snapshot[i]);
            item.emplace(co_await std::move(materializing));
        } catch (const CancellationError&) {
            co_return;
        } catch (const std::exception& e) {
            found.failures.push_back(std::to_string(i + 1) + ": " + describeError(e));
            const auto suggested = snapshot[i] ? snapshot[i]->suggestedName() : std::nullopt;
            std::string name = suggested && !suggested->empty() ? *suggested : "item " + std::to_string(i + 1);
            // A folder is named as one, and counted as one.
            if (snapshot[i] && snapshot[i]->hasItemConformingToTypeIdentifier(UTType::folder().identifier()) &&
                !name.ends_with('/')) {
                name += "/";
            }
            found.failedItems.push_back(leftOutItem(std::move(name), e));
            found.leftOut.push_back(found.failedItems.back());
            continue;
        }
        mergeLeftOut(found.leftOut, item->leftOut);
        mergeRenamed(found.renamed, item->renamed);
        if (auto ticket = decodeTicket(*item)) {
            found.tickets.push_back(std::move(*ticket));
            continue;
        }
        // Listing a large archive is file work: it stays off the main queue.
        auto inspect = [item = *item]() -> Async<ArtifactInsight> { co_return inspectArtifact(item); };
        ArtifactInsight insight = co_await runOn(background, std::move(inspect));
        found.inspected.push_back(snapshot[i]);
        found.filenames.push_back(item->filename);
        found.ordinals.push_back(i + 1);
        found.results.push_back(std::move(insight));
    }
    if (co_await isCancelled()) co_return;
    publish(std::move(found));
}

// The first of the tickets that decodes as the kind asked for; when none does, nothing, and why
// the first malformed one was refused.
Async<void> loadFirstTicket(ProviderList candidates, std::shared_ptr<SharedItemFiles> files,
                            std::function<NVKSidecarReading(const TempItem&)> readTicket, bool deployment,
                            std::function<void(std::optional<DecodedNVKSidecar>, std::optional<std::string>)> done) {
    std::optional<std::string> malformed;
    for (const auto& provider : candidates) {
        std::optional<TempItem> item;
        try {
            Async<TempItem> materializing = files->materializeTicket(provider);
            item.emplace(co_await std::move(materializing));
        } catch (const std::exception&) {
            item.reset();
        }
        if (co_await isCancelled()) co_return;
        if (!item) continue;  // the next one may still hold the ticket
        NVKSidecarReading reading = readTicket(*item);
        if (reading.ticket && std::holds_alternative<NVKLinkedDeployment>(*reading.ticket) == deployment) {
            done(std::move(reading.ticket), std::nullopt);
            co_return;
        }
        if (!malformed) malformed = std::move(reading.malformed);
    }
    if (co_await isCancelled()) co_return;
    done(std::nullopt, std::move(malformed));
}

}  // namespace

void ProjectInsight::startScan() {
    // Everything derived from the previous payload goes; a newer scan also silences an older one.
    cancelAndClear(scanTask_);
    cancelAndClear(recommendationTask_);
    cancelAndClear(resolutionTask_);
    replies_.clear();
    replyKeys_.clear();
    setAside_.clear();
    resolution_.reset();
    resolutionKey_.clear();
    resolutionServerIDs_.clear();
    primaryIndex_.reset();
    itemFilenames_.clear();
    itemOrdinals_.clear();
    forgetShown(nullptr);
    insight_ = ArtifactInsight{};
    if (items_.empty()) {
        insight_.state = ArtifactInsightState::unavailable(std::string(kNoSharedItemsMessage));
        return;
    }
    scanGeneration_ = makeUUIDString();
    insight_.state = ArtifactInsightState::scanning();
    insight_.filename = scanningDisplayName(suggestedNames());

    std::weak_ptr<ProjectInsight> weak = weak_from_this();
    auto decode = [weak](const TempItem& item) -> std::optional<DecodedNVKSidecar> {
        auto self = weak.lock();
        return self ? self->decodeTicket(item) : std::nullopt;
    };
    auto publish = [weak, generation = scanGeneration_](ScanFindings found) {
        auto self = weak.lock();
        if (!self || self->scanGeneration_ != generation) return;
        self->items_ = std::move(found.inspected);
        self->world_.files->replaceLeftOut(std::move(found.leftOut));
        self->world_.files->replaceRenamed(std::move(found.renamed));
        self->itemFilenames_ = std::move(found.filenames);
        self->itemOrdinals_ = std::move(found.ordinals);
        self->typeKey_ = fileTypeKey(self->items_);
        self->biasKey_ = makeBiasKey(self->typeKey_, self->sourceBundleID_);
        ScanPublication publication =
            decideScanPublication(found.results, found.tickets.size(), found.failures, found.failedItems);
        self->primaryIndex_ = publication.primaryIndex;
        self->insight_ = std::move(publication.insight);
        self->forgetShown(nullptr);
        tell(self->events_.scanPublished, std::move(found.tickets));
    };
    replaceTask(scanTask_,
                startTask(mainExecutor(), [snapshot = items_, files = world_.files, background = world_.background,
                                           decode = std::move(decode), publish = std::move(publish)]() mutable {
                    return scanItems(std::move(snapshot), std::move(files), std::move(background), std::move(decode),
                                     std::move(publish));
                }));
}

void ProjectInsight::cancelScan() {
    if (scanTask_) scanTask_->cancel();
}

bool ProjectInsight::isScanning() const { return scanTask_ && !scanTask_->isDone(); }

std::optional<DecodedNVKSidecar> ProjectInsight::decodeTicket(const TempItem& item) const {
    return decodeNVKSidecar(item, epochMilliseconds(world_.clock.now()));
}

NVKSidecarReading ProjectInsight::readTicket(const TempItem& item) const {
    return readNVKSidecar(item, epochMilliseconds(world_.clock.now()));
}

std::function<NVKSidecarReading(const TempItem&)> ProjectInsight::ticketDecoder() const {
    return [weak = weak_from_this()](const TempItem& item) -> NVKSidecarReading {
        auto self = weak.lock();
        return self ? self->readTicket(item) : NVKSidecarReading{};
    };
}

void ProjectInsight::loadLinkedDeploymentSidecar() {
    if (deploymentTickets_.empty()) return;
    std::weak_ptr<ProjectInsight> weak = weak_from_this();
    auto decode = ticketDecoder();
    auto done = [weak](std::optional<DecodedNVKSidecar> ticket, std::optional<std::string> malformed) {
        auto self = weak.lock();
        if (!self) return;
        if (ticket) {
            tell(self->events_.ticketLoaded, std::move(*ticket));
        } else {
            tell(self->events_.deploymentTicketUnreadable, std::move(malformed));
        }
    };
    // A copy: the person may choose the regular deploy while a ticket is being read.
    replaceTask(deploymentTicketTask_,
                startTask(mainExecutor(), [candidates = deploymentTickets_, files = world_.files,
                                           decode = std::move(decode), done = std::move(done)]() mutable {
                    return loadFirstTicket(std::move(candidates), std::move(files), std::move(decode), true,
                                           std::move(done));
                }));
}

void ProjectInsight::loadInteractionReplySidecar() {
    if (returnTickets_.empty()) return;
    std::weak_ptr<ProjectInsight> weak = weak_from_this();
    auto decode = ticketDecoder();
    auto done = [weak](std::optional<DecodedNVKSidecar> ticket, std::optional<std::string>) {
        auto self = weak.lock();
        if (self && ticket) tell(self->events_.ticketLoaded, std::move(*ticket));
    };
    replaceTask(
        replyTicketTask_, startTask(mainExecutor(), [candidates = returnTickets_, files = world_.files,
                                                     decode = std::move(decode), done = std::move(done)]() mutable {
            return loadFirstTicket(std::move(candidates), std::move(files), std::move(decode), false, std::move(done));
        }));
}

}  // namespace tarvo::share
