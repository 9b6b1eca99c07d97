// The project insight's life, its shared items and the insight as each server's row shows it.
#include "TarvoShareExtension/Share/Insight/ProjectInsight.h"

#include "TarvoShareExtension/Intake/PayloadKeys.h"
#include "platform/foundation/Uuid.h"

namespace tarvo::share {

ShownInsight::ShownInsight(ArtifactInsight insight, std::uint64_t generation)
    : insight_(std::move(insight)),
      selector_(insight_.shellCandidates),
      baseMatcher_(insight_.baseShellCandidates),
      generation_(generation) {}

// The shown insights built so far. A server without a reply shows the scan's own; a server with
// one shares the insight of another server whose reply merges into the same one, so equal lists
// keep one generation.
struct ProjectInsight::ShownCache {
    std::uint64_t lastGeneration = 0;
    std::shared_ptr<const ShownInsight> scanned;
    std::map<std::string, std::shared_ptr<const ShownInsight>> byServer;

    void clear() {
        scanned.reset();
        byServer.clear();
    }
};

std::shared_ptr<ProjectInsight> ProjectInsight::make(World world, Events events) {
    return std::make_shared<ProjectInsight>(std::move(world), std::move(events));
}

ProjectInsight::ProjectInsight(World world, Events events)
    : world_(std::move(world)), events_(std::move(events)), shown_(std::make_unique<ShownCache>()) {
    // A memory in a form this share cannot read is kept aside, never replaced by what it learns.
    world_.settings.tellSetAside(SmartSharePresetMemoryStore::setAsideUnreadable(world_.settings.store()));
    memory_ = std::make_shared<SmartSharePresetMemoryStore>(world_.settings.store(), world_.clock);
    scanGeneration_ = platform::makeUUIDString();
}

ProjectInsight::~ProjectInsight() {
    // A plan resolved on the background queue, a listing or a reply for an insight that is gone
    // would be work for nothing.
    for (auto* task : {&scanTask_, &deploymentTicketTask_, &replyTicketTask_, &recommendationTask_, &resolutionTask_}) {
        platform::cancelAndClear(*task);
    }
}

platform::Executor ProjectInsight::mainExecutor() const { return world_.mainQueue.executor(); }

void ProjectInsight::setItems(SharedItems items, std::optional<std::string> sourceBundleID) {
    items_ = std::move(items.items);
    itemFilenames_.clear();
    itemOrdinals_.clear();
    deploymentTickets_ = std::move(items.deploymentSidecars);
    returnTickets_ = std::move(items.returnSidecars);
    sourceBundleID_ = std::move(sourceBundleID);
    typeKey_ = fileTypeKey(items_);
    biasKey_ = makeBiasKey(typeKey_, sourceBundleID_);
}

std::vector<std::optional<std::string>> ProjectInsight::suggestedNames() const {
    std::vector<std::optional<std::string>> names;
    names.reserve(items_.size());
    for (const auto& item : items_) names.push_back(item ? item->suggestedName() : std::nullopt);
    return names;
}

const ShownInsight& ProjectInsight::shownFor(const std::string& serverID) const {
    ShownCache& cache = *shown_;
    const auto reply = replies_.find(serverID);
    if (reply == replies_.end()) {
        if (!cache.scanned) cache.scanned = std::make_shared<const ShownInsight>(insight_, ++cache.lastGeneration);
        return *cache.scanned;
    }
    std::shared_ptr<const ShownInsight>& entry = cache.byServer[serverID];
    if (entry) return *entry;
    ArtifactInsight merged = insight_;
    merged.recommendation = reply->second;
    merged.shellCandidates = ArtifactCandidateRanker::merge(insight_.baseShellCandidates, reply->second);
    for (const auto& [id, other] : cache.byServer) {
        if (other && other->insight() == merged) {
            entry = other;
            return *entry;
        }
    }
    entry = std::make_shared<const ShownInsight>(std::move(merged), ++cache.lastGeneration);
    return *entry;
}

void ProjectInsight::forgetShown(const std::string* serverID) {
    if (serverID) {
        shown_->byServer.erase(*serverID);
    } else {
        shown_->clear();
    }
}

const ArtifactRecommendationResponse* ProjectInsight::recommendationFor(const std::string& serverID) const {
    const auto found = replies_.find(serverID);
    return found == replies_.end() ? nullptr : &found->second;
}

}  // namespace tarvo::share
