// What the sends need of the rest of the share: the copies of the shared items, the remote
// client of a server, and the memory learning the recipe that just started.
#include "TarvoShareExtension/ShareViewController/Controller/ShareViewController.h"

#include "TarvoShareExtension/ShareViewController/Smart/SmartSharePlan.h"

namespace tarvo {

using namespace platform;

void ShareViewController::learnFromStartedRecipe(const ServerProfile& server, const Draft& d, const std::string& folder,
                                                 const std::vector<ArtifactShellCandidate>& selected) {
    insight_->learnFromStartedRecipe(server, d, folder, selected);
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
