#pragma once
// The share's copies of its items, made once for the whole share: the insight scan, the tickets
// and every send use the same copy (MaterializedItemCache). A shared file's copy or a shared
// folder's zip runs off the main queue, so the screen keeps turning however large it is. What
// a copy left out (a folder's links, a file that cannot be read) is kept here, so the screen
// can name it before anything is sent.
//
// One per share; used from the share's main queue only.
#include <string>
#include <vector>

#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/Intake/ItemLoaders.h"
#include "TarvoShareExtension/Intake/LeftOutMember.h"
#include "TarvoShareExtension/Intake/MaterializedItemCache.h"
#include "TarvoShareExtension/Intake/RenamedMember.h"
#include "TarvoShareExtension/Intake/TempItem.h"
#include "platform/concurrency/Async.h"

namespace tarvo {

class SharedItemFiles {
public:
    struct World {
        platform::Executor mainQueue;  // where the callers run and the copies' tasks live
        platform::Executor fileWork;   // where a copy or a zip runs
        std::string temporaryDirectory;
        FolderZipOptions folderZip;  // a shared folder's zip limits and hooks
    };
    explicit SharedItemFiles(World world) : world_(std::move(world)) {}

    // The item's file; zipProgress, when set, follows a folder's zip still under way. What the
    // copy left out joins leftOut(), what it renamed joins renamed().
    platform::Async<TempItem> materialize(ProviderPtr provider, FolderZipProgressCallback zipProgress = {});
    // A ticket's file: small, made right here on the main queue.
    platform::Async<TempItem> materializeTicket(ProviderPtr provider);

    // What the share does not carry of what was shared, in the order it was found.
    const std::vector<LeftOutMember>& leftOut() const { return leftOut_; }
    // The insight scan's findings in place of what was known: every item, in order.
    void replaceLeftOut(std::vector<LeftOutMember> members) { leftOut_ = std::move(members); }
    // What the share carries under another name than it has on disk, in the order it was found.
    const std::vector<RenamedMember>& renamed() const { return renamed_; }
    void replaceRenamed(std::vector<RenamedMember> members) { renamed_ = std::move(members); }

    // How many copies were started, in all.
    std::size_t copiesStarted() const { return cache_.copiesStarted(); }

private:
    World world_;
    MaterializedItemCache cache_;
    std::vector<LeftOutMember> leftOut_;
    std::vector<RenamedMember> renamed_;
};

}  // namespace tarvo
