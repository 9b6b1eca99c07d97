#pragma once
// What a share does not carry of what was shared: a file or folder of a shared folder that its
// archive leaves out, or a shared item that could not be made into a file at all. Each comes
// with its reason in the words a person reads, so the screen and standard error can say what
// is missing before anything is sent.
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct LeftOutMember {
    // Relative to the shared folder ("/"-separated, as displayName() shows a name on disk), or
    // the shared item's own name; a folder's ends in "/".
    std::string name;
    std::string reason;
    bool operator==(const LeftOutMember&) const = default;
};

// The reasons. A link is never followed: it could carry files from outside the folder.
inline constexpr std::string_view kLeftOutLink = "a link";
inline constexpr std::string_view kLeftOutUnreadable = "cannot be read";
inline constexpr std::string_view kLeftOutNotAFile = "not a regular file";
// A name that, once "\" travels as "/", would have an empty, "." or ".." part (or start at
// the root) on the server: stored, it could land outside the folder it is unzipped into.
inline constexpr std::string_view kLeftOutUnsafeName = "a name unsafe in a zip";

// A name as it lies on disk, for a person to read: valid UTF-8 as it is, each byte of an
// invalid sequence and each control character as "\xNN", so that two names differing only
// there read differently and no name acts on the line that shows it.
std::string displayName(std::string_view onDisk);

// Whether error says that the person may not read what it is about.
bool isPermissionDenial(const std::exception& error);

// A shared item that could not be made into a file at all: its name, and kLeftOutUnreadable
// when the person may not read it, else the failure's own text.
LeftOutMember leftOutItem(std::string name, const std::exception& error);

// Adds to `into` what `more` holds and it does not, in order.
void mergeLeftOut(std::vector<LeftOutMember>& into, const std::vector<LeftOutMember>& more);

// How many there are, folders (names ending in "/") counted as folders: "1 file", "2 folders",
// "2 files and 1 folder".
std::string leftOutCount(const std::vector<LeftOutMember>& members);

// "2 files left out: config.env (a link), secret.txt (cannot be read)": the count, and the first
// `shown` members with their reasons, then ", and <n> more". "" when nothing was left out.
std::string leftOutSummary(const std::vector<LeftOutMember>& members, std::size_t shown = 3);

}  // namespace tarvo
