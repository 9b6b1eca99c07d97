// What the sends need of the rest of the share: the copies of the shared items, the remote
// client of a server, and the memory learning the recipe that just started.
#include "TarvoShareExtension/ShareViewController/Controller/ShareViewController.h"

#include "TarvoShareExtension/ShareViewController/Smart/SmartSharePlan.h"

namespace tarvo {

using namespace platform;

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

std::optional<RemoteAPI> ShareViewController::makeFileAPI(const ServerProfile& server) const {
    if (!env_.makeFileAPI) return std::nullopt;
    return env_.makeFileAPI(server);
}

Async<TempItem> ShareViewController::materializeOffMain(ProviderPtr provider, FolderZipProgressCallback zipProgress) {
    // Named, not awaited as a temporary: g++ 12 mishandles temporaries around a co_await.
    Async<TempItem> materializing = files_->materialize(std::move(provider), std::move(zipProgress));
    TempItem item = co_await std::move(materializing);
    co_return item;
}

}  // namespace tarvo
