#pragma once
// Each run of a program gets a temporary folder of its own, private to the user:
//
//   <$TMPDIR or /tmp>/tarvo-<uid>/             the user's folder, 0700, owned by the user
//                                              (a relative $TMPDIR from the working directory)
//   <$TMPDIR or /tmp>/tarvo-<uid>/run-<pid>-<random>/   this run's folder, 0700, made fresh
//
// A folder that another user owns, or a link where a folder should be, is refused with an
// error instead of being used: someone who made it first could read or swap what we copy
// there. So is a way there that another user could change (paths::unsafeStepOnTheWay): a
// folder on it that others may write in without its sticky bit, or that another user than root
// owns, and a link on it (TMPDIR itself among them) that another user than root owns. Each run folder holds a record of
// the process that made it ("owner": pid and start time), so that a later run of the same user can remove the folders
// of runs that were killed before they could clean up, and leave those of runs still going.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The record's file name inside a run folder.
inline constexpr const char* kRunFolderOwnerRecord = "owner";

// Removes the run folders in userFolder that belong to owner and whose recorded process is
// gone (or is another process with the same pid). Returns how many were removed. Never throws:
// a folder it cannot judge or remove is left.
std::size_t sweepStaleRunFolders(const std::string& userFolder, std::uint32_t owner);

// A new run folder for this process in the user folder for owner under base: the stale folders
// are swept first, then a fresh folder is made (never one that already existed) with this
// process's record in it. A relative base is taken from the working directory, and the path
// returned is absolute. Throws NSError when the user folder is refused or nothing can be made.
std::string makeRunTemporaryFolder(const std::string& base, std::uint32_t owner);

// The process's run folder under $TMPDIR (or /tmp) for the effective user, made on the first
// call and removed at normal process exit. Throws NSError when it is refused.
std::string runTemporaryFolder();

// Removes the process's run folder and everything in it, now; a later runTemporaryFolder()
// makes a new one. Safe to call at any time, from any thread, more than once, and when no folder
// was made: the end of a share (completed, cancelled, failed or closed), a program's exit path
// and its quick exit on a signal call it. A call made while another removes the folder returns
// once the folder is gone.
void removeRunTemporaryFolder();

// The current run folder, if one was made and not yet removed.
std::optional<std::string> currentRunTemporaryFolder();

// The effective user id of this process.
std::uint32_t currentUserID();

}  // namespace platform
