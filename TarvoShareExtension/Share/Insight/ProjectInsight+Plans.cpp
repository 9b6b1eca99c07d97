// The smart-share plans of the project, resolved off the main queue from a snapshot of the
// memory, and what the share teaches the memory.
#include "TarvoShareExtension/Share/Insight/ProjectInsight.h"

#include "TarvoShareExtension/Share/Insight/ProjectServerChoices.h"
#include "TarvoShareExtension/Share/Model/FolderPathText.h"
#include "TarvoShareExtension/Share/Model/LearnedRecipe.h"
#include "platform/concurrency/Concurrency.h"

namespace tarvo::share {

using namespace platform;

namespace {

// Runs resolveSmartPlans on the background executor over a read-only snapshot of the memory, then
// resumes in the calling task. If that task was cancelled meanwhile, adopt is never called, so a
// replaced resolution never reaches the insight.
Async<void> resolveOffMain(std::shared_ptr<const SmartSharePresetMemoryStore> memory,
                           ArtifactProjectSignature signature, std::vector<std::string> serverIDs,
                           std::uint64_t revision, Executor background,
                           std::function<void(SmartPlanResolution)> adopt) {
    // The work owns copies of the snapshot, signature and IDs, so the background queue reads no
    // ProjectInsight state.
    auto work = [memory, signature, serverIDs, revision]() -> Async<SmartPlanResolution> {
        co_return resolveSmartPlans(*memory, signature, serverIDs, revision);
    };
    SmartPlanResolution resolution = co_await runOn(background, std::move(work));
    if (co_await isCancelled()) co_return;
    adopt(std::move(resolution));
}

// Keeps the servers' order, which resolvePlans builds its key from.
std::vector<std::string> serverIDsOf(const std::vector<ServerProfile>& servers) {
    std::vector<std::string> ids;
    ids.reserve(servers.size());
    for (const auto& s : servers) ids.push_back(s.id);
    return ids;
}

}  // namespace

// The stored resolution counts only while it matches all three: the current project's digest, the
// memory's live revision and the server IDs resolvePlans last recorded. Anything the memory learns
// after the resolution makes it stale here.
bool ProjectInsight::resolutionIsCurrent() const {
    return resolution_ && insight_.projectSignature &&
           resolution_->projectDigest == insight_.projectSignature->exactDigest &&
           resolution_->memoryRevision == memory_->revision() && resolution_->serverIDs == resolutionServerIDs_;
}

void ProjectInsight::resolvePlans(const std::vector<ServerProfile>& servers) {
    // Plans are resolved only for a finished scan with a project signature.
    if (!insight_.state.is(ArtifactInsightState::Case::ready) || !insight_.projectSignature) return;
    const ArtifactProjectSignature& signature = *insight_.projectSignature;
    std::vector<std::string> ids = serverIDsOf(servers);
    const std::uint64_t revision = memory_->revision();
    // Key of the question asked. For example, digest "d1", memory revision 3 and servers a then b
    // give "d1#3#a#b". Server order is part of the key, so the same servers in another order start
    // a fresh resolution.
    std::string key = signature.exactDigest + "#" + std::to_string(revision);
    for (const auto& id : ids) key += "#" + id;
    // Recorded before resolutionIsCurrent, which compares the stored resolution against these IDs.
    resolutionServerIDs_ = ids;
    if (resolutionIsCurrent()) {
        // A resolution of other servers may still be under way: it is not the one asked for now.
        cancelAndClear(resolutionTask_);
        resolutionKey_ = key;
        return;
    }
    // A running task for the same key is left to finish rather than restarted.
    if (resolutionTask_ && !resolutionTask_->isDone() && resolutionKey_ == key) return;
    resolutionKey_ = key;
    // Runs on the main executor after the background work. It drops a result whose digest or
    // revision no longer matches, and does nothing once the insight is gone.
    auto adopt = [weak = weak_from_this()](SmartPlanResolution resolution) {
        auto self = weak.lock();
        if (!self || !self->insight_.projectSignature ||
            resolution.projectDigest != self->insight_.projectSignature->exactDigest ||
            resolution.memoryRevision != self->memory_->revision()) {
            return;
        }
        self->resolution_ = std::make_shared<const SmartPlanResolution>(std::move(resolution));
        tell(self->events_.plansResolved);
    };
    // The task starts on the main executor, and only the resolution itself hops to the background.
    replaceTask(resolutionTask_,
                startTask(mainExecutor(), [memory = memory_->snapshot(), signature, ids = std::move(ids), revision,
                                           background = world_.background, adopt = std::move(adopt)]() mutable {
                    return resolveOffMain(std::move(memory), std::move(signature), std::move(ids), revision,
                                          std::move(background), std::move(adopt));
                }));
}

// Unlike resolutionIsCurrent, this checks the project digest only. An older resolution for the
// same project is still served while a newer one is resolving.
std::shared_ptr<const SmartPlanResolution> ProjectInsight::plans() const {
    if (!resolution_ || !insight_.projectSignature ||
        resolution_->projectDigest != insight_.projectSignature->exactDigest) {
        return nullptr;
    }
    return resolution_;
}

std::optional<SmartShareResolvedPlan> ProjectInsight::planFor(const std::string& serverID,
                                                              const std::string& draftFolder) const {
    const std::shared_ptr<const SmartPlanResolution> resolution = plans();
    if (!resolution) return std::nullopt;
    const auto found = resolution->plans.find(serverID);
    if (found == resolution->plans.end()) return std::nullopt;
    // The server's resolved plan, with a fallback folder taken from the draft's folder.
    return planWithFallbackFolder(found->second, planFallbackFolder(draftFolder));
}

std::optional<SmartShareAutomaticConfiguration> ProjectInsight::automaticConfiguration() const {
    // When the stored resolution is stale, the configuration is resolved straight from the live
    // memory on the calling thread.
    if (resolutionIsCurrent()) return resolution_->automaticConfiguration;
    return memory_->resolveAutomaticConfiguration(insight_.projectSignature);
}

void ProjectInsight::learnFromStartedRecipe(SmartShareLearnedRecipe recipe) {
    // Learned as the folder the file went to: an upload to the root is learned as the root.
    std::optional<SmartShareResolvedPlan> plan = planFor(recipe.serverID, recipe.draftFolder);
    if (!plan) {
        plan = memory_->resolve(recipe.serverID, insight_.projectSignature, planFallbackFolder(recipe.draftFolder));
    }
    recipe.signature = insight_.projectSignature;
    recipe.score = plan->score;
    recipe.evidence = std::move(plan->evidence);
    // Whatever the memory reports back from learning goes to tellSetAside.
    world_.settings.tellSetAside(memory_->learn(recipe, world_.settings.store()));
}

void ProjectInsight::rememberAutomaticPreset(const std::string& serverID, const Draft& draft,
                                             const ShellCandidates& selected) {
    // Without a project signature, nothing is remembered.
    if (!insight_.projectSignature) return;
    // The folder the draft's file goes to, as learning records it: the root stays the root.
    const std::string folder = folderPathText(destinationFolderFromText(draft.destFolder));
    world_.settings.tellSetAside(memory_->setAutomaticPreset(
        serverID, folder, *insight_.projectSignature, std::string(rawValue(draft.postUploadAction)),
        std::string(rawValue(draft.deployWorkingDirectory)), draft.deployCustomWorkingDirectory, draft.deployCommand,
        recordedScriptPaths(selected), candidateFingerprints(selected), world_.settings.store(),
        SmartSharePresetMemoryStore::EmptyFolder::serverRoot));
}

void ProjectInsight::rememberAutomaticConfiguration(ServerMode mode, const std::vector<std::string>& serverIDs,
                                                    const std::string& activeServerID, MultiDispatchMode dispatch) {
    if (!insight_.projectSignature) return;
    // The active server recorded is the one automaticActiveServerID picks from the given IDs, not
    // necessarily activeServerID itself.
    world_.settings.tellSetAside(
        memory_->setAutomaticConfiguration(*insight_.projectSignature, std::string(rawValue(mode)), serverIDs,
                                           automaticActiveServerID(serverIDs, activeServerID),
                                           std::string(rawValue(dispatch)), true, world_.settings.store()));
    // Besides the memory, the mode and selection are also persisted in the settings for this
    // project.
    world_.settings.persistProjectServerModeAndSelection(mode, serverIDs, insight_.projectSignature);
}

}  // namespace tarvo::share
