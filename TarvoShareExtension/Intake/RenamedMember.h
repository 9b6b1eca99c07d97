#pragma once
// What a share carries under another name than the one it has: a file or folder of a shared
// folder whose name cannot travel in a zip as it stands (a "\" that unzips as a folder, bytes
// that are not UTF-8, control characters that unzip drops), or a shared item whose name meets
// another's in the folder it goes to. Each comes with the name it will have, so the screen and
// standard error can say so before anything is sent.
#include <cstddef>
#include <string>
#include <vector>

namespace tarvo {

struct RenamedMember {
    // As a person reads it: displayName() of the name on disk (relative to the shared folder,
    // a folder's ending in "/"), or the shared item's own name.
    std::string name;
    // The name it arrives under.
    std::string arrivesAs;
    bool operator==(const RenamedMember&) const = default;
};

// Adds to `into` what `more` holds and it does not, in order.
void mergeRenamed(std::vector<RenamedMember>& into, const std::vector<RenamedMember>& more);

// "2 names change on the way: win\path.txt arrives as win/path.txt, notes/ arrives as …": the
// count, and the first `shown` with the names they will have, then ", and <n> more". "" when
// every name arrives as it stands.
std::string renamedSummary(const std::vector<RenamedMember>& members, std::size_t shown = 3);

}  // namespace tarvo
