#include "platform/foundation/Paths.h"

#include "platform/foundation/RunTemporaryFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::paths {
namespace {

namespace fs = std::filesystem;

std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string homeDirectory() {
    std::string home = envOr("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::mutex& nameMutex() {
    static std::mutex m;
    return m;
}

std::string& nameStorage() {
    static std::string name = "tarvo";
    return name;
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The folders above the home, its parent first, up to "/": those of the path as written and,
// where a link on the way leads elsewhere, those of the path it leads to.
std::vector<std::string> foldersAbove(const std::string& home) {
    std::vector<std::string> above;
    auto addParentsOf = [&](fs::path path) {
        while (path.has_relative_path()) {
            path = path.parent_path();
            const std::string folder = path.string();
            if (std::find(above.begin(), above.end(), folder) == above.end()) above.push_back(folder);
        }
    };
    const fs::path written = fs::path(withoutTrailingSlashes(home)).lexically_normal();
    addParentsOf(written);
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(written, ec);
    if (!ec) addParentsOf(fs::path(withoutTrailingSlashes(resolved.string())));
    return above;
}

// Who may write in a folder above the home may move the home away and put another folder, or a
// link to one, in its place; a sticky folder (/tmp) lets each user move only what is theirs. The
// folder's owner is the exception: sticky or not, open or not, they may open it to themselves and
// move anything in it, so a folder of another user's is as open as one anybody may write in. Root
// owns the system's folders, /tmp among them, and could take the home in any case.
std::optional<std::string> openFolderAboveProblem(const std::string& home) {
    for (const std::string& folder : foldersAbove(home)) {
        struct stat st {};
        // A folder not there yet is made for the user alone.
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
            return "other users may write in the folder " + folder + " above the home " + home +
                   ", and it is not sticky: they could move the home away and put another in its place";
        }
        if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
            return "the folder " + folder + " above the home " + home + " belongs to another user (uid " +
                   std::to_string(st.st_uid) + "): they could move the home away and put another in its place";
        }
    }
    return std::nullopt;
}

}  // namespace

std::string tarvoHome() {
    std::string home = envOr("TARVO_HOME");
    if (!home.empty()) return home;
    std::string xdg = envOr("XDG_DATA_HOME");
    if (!xdg.empty()) return xdg + "/tarvo";
    return homeDirectory() + "/.local/share/tarvo";
}

std::optional<std::string> tarvoHomeProblem() {
    // Taken from the working directory, a relative home would be another home in another folder.
    if (const std::string home = envOr("TARVO_HOME"); !home.empty()) {
        if (home.front() != '/') return "TARVO_HOME (" + home + ") is not an absolute path";
    } else if (const std::string xdg = envOr("XDG_DATA_HOME"); !xdg.empty() && xdg.front() != '/') {
        return "XDG_DATA_HOME (" + xdg + ") is not an absolute path";
    }
    const std::string home = tarvoHome();
    struct stat st {};
    if (::stat(home.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return "the home " + home + " is not a folder";
    } else if (errno == ENOTDIR) {
        return "the home " + home + " lies under a file, not a folder";
    }
    return openFolderAboveProblem(home);
}

std::string suiteDatabasePath(std::string_view suiteName) {
    return tarvoHome() + "/defaults/" + std::string(suiteName) + ".sqlite";
}

std::string standardDatabasePath(std::string_view programName) {
    return tarvoHome() + "/defaults/standard/" + std::string(programName) + ".sqlite";
}

namespace {

// The folders from the home down to dir, the home first, when dir is the home or lies in it;
// nothing otherwise.
std::vector<std::string> homeFoldersDownTo(const std::string& dir) {
    const fs::path home = fs::path(withoutTrailingSlashes(tarvoHome())).lexically_normal();
    const fs::path target = fs::path(withoutTrailingSlashes(dir)).lexically_normal();
    const fs::path relative = target.lexically_relative(home);
    if (relative.empty() || *relative.begin() == "..") return {};
    std::vector<std::string> folders{home.string()};
    fs::path at = home;
    for (const auto& part : relative) {
        if (part == ".") continue;
        at /= part;
        folders.push_back(at.string());
    }
    return folders;
}

bool liesInHome(const std::string& dir) { return !homeFoldersDownTo(dir).empty(); }

}  // namespace

std::optional<std::string> folderProblem(const std::string& dir) {
    struct stat st {};
    // A link to a folder stands for that folder (the home may well be one): its target is judged.
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return "the folder " + dir + " cannot be looked at: " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return dir + " is not a folder";
    if (st.st_uid != ::geteuid()) {
        return "the folder " + dir + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write in the folder " + dir;
    // Ours, and open to others only to look: closed (a folder made before folders were private).
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), st.st_mode & 07700) != 0) {
        return "the folder " + dir + " is open to other users and cannot be made private: " + std::strerror(errno);
    }
    return std::nullopt;
}

std::optional<std::string> privateFileProblem(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return path + " cannot be looked at: " + std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) return path + " is a link";
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    if (st.st_uid != ::geteuid()) return path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write " + path;
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 07700) != 0) {
        return path + " is open to other users and cannot be made private: " + std::strerror(errno);
    }
    return std::nullopt;
}

std::optional<std::string> settingsLocationProblem(const std::string& path) {
    const std::string parent = fs::path(path).parent_path().string();
    const std::vector<std::string> folders = homeFoldersDownTo(parent);
    if (folders.empty()) return parent.empty() ? std::nullopt : folderProblem(parent);
    if (auto problem = tarvoHomeProblem()) return problem;
    for (const auto& folder : folders) {
        if (auto problem = folderProblem(folder)) return problem;
    }
    return std::nullopt;
}

std::optional<std::string> appGroupContainer(std::string_view groupId, std::string* problem) {
    if (!isSafeFileName(groupId)) return std::nullopt;
    auto tell = [&](std::string why) {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    if (auto why = tarvoHomeProblem()) return tell(*why);
    const std::string dir = tarvoHome() + "/containers/" + std::string(groupId);
    std::string searched;
    for (const auto& folder : homeFoldersDownTo(dir)) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) {
            const int error = errno;
            if (error == ENOENT) return std::nullopt;
            if (error == EACCES && !searched.empty()) {
                return tell("the folder " + searched + " cannot be searched: " + std::strerror(error));
            }
            return tell(folder + " cannot be looked at: " + std::strerror(error));
        }
        if (auto why = folderProblem(folder)) return tell(*why);
        searched = folder;
    }
    return dir;
}

bool createPrivateDirectories(const std::string& dir, std::string* problem) {
    auto tell = [&](std::string why) {
        if (problem) *problem = std::move(why);
        return false;
    };
    if (dir.empty()) return tell("no folder is named");
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return tell(dir + " is not a folder");
        if (liesInHome(dir)) {
            if (auto why = folderProblem(dir)) return tell(*why);
        }
        return true;
    }
    if (errno != ENOENT) return tell("the folder " + dir + " cannot be looked at: " + std::strerror(errno));
    const fs::path path(dir);
    if (path.has_parent_path() && path.parent_path() != path &&
        !createPrivateDirectories(path.parent_path().string(), problem)) {
        return false;
    }
    if (::mkdir(dir.c_str(), 0700) == 0) {
        // The umask may have taken the owner's bits too.
        ::chmod(dir.c_str(), 0700);
        return true;
    }
    const int error = errno;
    // Another process may have made it in the meantime.
    if (error == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (liesInHome(dir)) {
            if (auto why = folderProblem(dir)) return tell(*why);
        }
        return true;
    }
    return tell("the folder " + dir + " cannot be made: " + std::strerror(error));
}

std::string programName() {
    std::lock_guard lock(nameMutex());
    return nameStorage();
}

void setProgramName(std::string_view name) {
    std::lock_guard lock(nameMutex());
    nameStorage() = std::string(name);
}

std::string executableDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

std::string temporaryDirectory() { return runTemporaryFolder(); }

bool isSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    for (char c : name)
        if (c == '/' || c == '\0') return false;
    return true;
}

}  // namespace platform::paths
