#pragma once
// What a share carries under another name than the one it has: a file or folder of a shared
// folder whose name cannot travel in a zip as it stands (a "\" that unzips as a folder, bytes
// that are not UTF-8, control characters that unzip drops), or a shared item whose name meets
// another's in the folder it goes to. Each comes with the name it will have, so the screen and
// standard error can say so before anything is sent.
#include <cstddef>
#include <string>
#include <string_view>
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

// A name as it travels to a server, the same for a member of a folder's archive and for a
// shared item's own: blanks and all, bytes that are not UTF-8 repaired the way the platform
// decodes file names (each bad sequence becomes U+FFFD), and each control character as "_"
// (unzip drops them, and a line break or a tab in a name is one no listing shows as it is).
std::string travellingName(std::string_view onDisk);

// The name a shared item travels under for its name on disk, and in `renamed` that change when
// the name changes on the way.
std::string travellingItemName(std::string_view onDisk, std::vector<RenamedMember>& renamed);

// Adds to `into` what `more` holds and it does not, in order.
void mergeRenamed(std::vector<RenamedMember>& into, const std::vector<RenamedMember>& more);

// "2 names change on the way: win\path.txt arrives as win/path.txt, notes/ arrives as …": the
// count, and the first `shown` with the names they will have, then ", and <n> more". "" when
// every name arrives as it stands.
std::string renamedSummary(const std::vector<RenamedMember>& members, std::size_t shown = 3);

}  // namespace tarvo
