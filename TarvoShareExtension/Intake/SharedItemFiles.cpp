/*
 * Turns a shared item's provider into a file of the temporary directory through the share's
 * MaterializedItemCache, waiting on the main queue. materialize passes the file work, zip hooks
 * and progress, then adds what the copy left out or renamed to the share's lists;
 * materializeTicket uses default options and records nothing.
 */
#include "TarvoShareExtension/Intake/SharedItemFiles.h"

namespace tarvo {

platform::Async<TempItem> SharedItemFiles::materialize(ProviderPtr provider, FolderZipProgressCallback zipProgress) {
    MaterializeOptions options;
    options.fileWork = world_.fileWork;
    options.zipProgress = std::move(zipProgress);
    options.zip = world_.folderZip;
    // Named, not awaited as a temporary: g++ 12 mishandles temporaries around a co_await.
    platform::Async<TempItem> materializing =
        cache_.materialize(std::move(provider), world_.temporaryDirectory, std::move(options), world_.mainQueue);
    TempItem item = co_await std::move(materializing);
    // The merge runs after the copy's await, so both lists change only once a copy has finished.
    mergeLeftOut(leftOut_, item.leftOut);
    mergeRenamed(renamed_, item.renamed);
    co_return item;
}

platform::Async<TempItem> SharedItemFiles::materializeTicket(ProviderPtr provider) {
    platform::Async<TempItem> materializing =
        cache_.materialize(std::move(provider), world_.temporaryDirectory, MaterializeOptions{}, world_.mainQueue);
    co_return co_await std::move(materializing);
}

}  // namespace tarvo
