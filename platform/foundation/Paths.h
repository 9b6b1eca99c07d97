#pragma once
// Where things live. One root, $TARVO_HOME (default $XDG_DATA_HOME/tarvo, else
// ~/.local/share/tarvo), holding:
//   defaults/<suite>.sqlite              app-group suites
//   defaults/standard/<program>.sqlite   each program's standard store
//   containers/<group id>/               app-group containers
// Every folder made here is the user's alone (0700), and so is every store. The home and the
// folders in it hold the servers' tokens: one that belongs to another user, or that others may
// write in, is refused rather than used.
#include <optional>
#include <string>
#include <string_view>

namespace platform::paths {

std::string tarvoHome();
// Why the home cannot be used, nullopt when it can: TARVO_HOME, or XDG_DATA_HOME where it
// decides, that is not an absolute path (the same settings whatever the working directory), a
// home that is there but is not a folder, or one below a folder that others may write in and
// that is not sticky, or that another user than root owns, or reached through a link (the home
// itself among them) that another user than root owns (as the path is written, and where its
// links lead).
std::optional<std::string> tarvoHomeProblem();

// A step on the way to a path that another user could change, and so lead the path elsewhere.
struct UnsafeStep {
    enum class Kind {
        openFolder,    // a folder passed through that others may write in, and it is not sticky
        othersFolder,  // a folder passed through that belongs to another user than root
        othersLink,    // a link on the way that belongs to another user than root
    };
    Kind kind;
    std::string path;  // the folder or the link, as reached
    unsigned owner = 0;
};
// The first unsafe step on the way to path, followed as the system follows it: every folder
// passed through (the path's last step is the caller's to judge when it is a folder) and every
// link, the last step included, wherever its links lead. A folder that others may write in lets
// them move what is in it unless it is sticky; its owner may move anything in it whatever its
// mode; a link is judged by its owner alone (its own mode means nothing), who may replace it in
// a sticky folder too. Root's steps and the user's are safe. Steps not there yet (made later for
// the user alone), and those that cannot be looked at, end the walk: nullopt.
std::optional<UnsafeStep> unsafeStepOnTheWay(const std::string& path);
std::string suiteDatabasePath(std::string_view suiteName);  // does not validate
std::string standardDatabasePath(std::string_view programName);
// The container directory of an app group when there is one; nullopt for an empty or unsafe
// group id, or when the folder does not exist. Looking never creates it. When the container may
// be there but cannot be looked for (a folder on the way that cannot be searched, or that is
// refused like the home's folders), problem says why.
std::optional<std::string> appGroupContainer(std::string_view groupId, std::string* problem = nullptr);
// Makes dir and the folders above it that are missing, each readable by the user alone (0700,
// whatever the umask). Folders of the home that exist are checked (folderProblem) on the way.
// False when dir is not a usable folder afterwards; then problem says why.
bool createPrivateDirectories(const std::string& dir, std::string* problem = nullptr);

// Why a folder of the home may not hold settings, nullopt when it may (or is not there): it is a
// link or no folder, belongs to another user, or others may write in it. A folder of the user's
// that others may only read or enter is closed to them.
std::optional<std::string> folderProblem(const std::string& dir);
// The same for a settings file (a store, the files its database keeps beside it): a link, no
// regular file, another user's, or others may write it; one others may only read is closed to
// them.
std::optional<std::string> privateFileProblem(const std::string& path);
// Why a settings file at path may not be used: the home's problem when it lies in the home, and
// the problem of each folder from the home down to the file's own (of its own folder alone when
// it lies elsewhere); nullopt when it may.
std::optional<std::string> settingsLocationProblem(const std::string& path);

// The running program's short name (set by the host's main; default "tarvo").
std::string programName();
void setProgramName(std::string_view name);
// The directory of the running executable.
std::string executableDirectory();
// The program run's private temporary folder (runTemporaryFolder(), RunTemporaryFolder.h),
// made on the first call; throws NSError when the user's folder there is refused.
std::string temporaryDirectory();

// A safe single file-name component: true when it has no "/", no NUL and is not "." or "..".
bool isSafeFileName(std::string_view name);

}  // namespace platform::paths
