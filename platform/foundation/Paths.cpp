#include "platform/foundation/Paths.h"

#include "platform/foundation/RunTemporaryFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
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

// Who may write in a folder above the home may move the home away and put another folder, or a
// link to one, in its place; a sticky folder (/tmp) lets each user move only what is theirs. The
// folder's owner is the exception: sticky or not, open or not, they may open it to themselves and
// move anything in it, so a folder of another user's is as open as one anybody may write in. Root
// owns the system's folders, /tmp among them, and could take the home in any case. A link on the
// way is the same: whoever owns it may replace it, in /tmp too, and lead the home elsewhere.
std::optional<std::string> openFolderAboveProblem(const std::string& home) {
    const auto step = unsafeStepOnTheWay(home);
    if (!step) return std::nullopt;
    const std::string owner = "(uid " + std::to_string(step->owner) + ")";
    switch (step->kind) {
        case UnsafeStep::Kind::openFolder:
            return "other users may write in the folder " + step->path + " above the home " + home +
                   ", and it is not sticky: they could move the home away and put another in its place";
        case UnsafeStep::Kind::othersFolder:
            return "the folder " + step->path + " above the home " + home + " belongs to another user " + owner +
                   ": they could move the home away and put another in its place";
        case UnsafeStep::Kind::othersLink:
            if (step->path == withoutTrailingSlashes(fs::path(home).lexically_normal().string())) {
                return "the home " + home + " is a link that belongs to another user " + owner +
                       ": they could point it at another folder";
            }
            return "the link " + step->path + " on the way to the home " + home + " belongs to another user " + owner +
                   ": they could point it at another folder";
    }
    return std::nullopt;
}

// A path's steps, in order: its names without the empty ones and ".".
void prependSteps(std::deque<std::string>& steps, const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        std::string name = path.substr(start, slash - start);
        if (!name.empty() && name != ".") names.push_back(std::move(name));
        start = slash + 1;
    }
    steps.insert(steps.begin(), names.begin(), names.end());
}

// The target of the link at path, nullopt when it cannot be read.
std::optional<std::string> linkTarget(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        if (target.size() >= 65536) return std::nullopt;
        target.resize(target.size() * 2);
    }
}

}  // namespace

std::optional<UnsafeStep> unsafeStepOnTheWay(const std::string& path) {
    // As the system resolves a path: name by name from "/", a link's target in its place (from
    // "/" again when it is absolute), ".." to the folder above the one reached.
    std::deque<std::string> steps;
    prependSteps(steps, path);
    std::string at = "/";
    int linksFollowed = 0;
    const uid_t me = ::geteuid();
    auto safeOwner = [me](uid_t uid) { return uid == 0 || uid == me; };
    while (!steps.empty()) {
        const std::string name = std::move(steps.front());
        steps.pop_front();
        if (name == "..") {
            at = fs::path(at).parent_path().string();
            continue;
        }
        const std::string next = at == "/" ? "/" + name : at + "/" + name;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) return std::nullopt;
        if (S_ISLNK(st.st_mode)) {
            if (!safeOwner(st.st_uid)) return UnsafeStep{UnsafeStep::Kind::othersLink, next, st.st_uid};
            // The system gives up after as many; so does the walk, and opening the path says why.
            const std::optional<std::string> target = linkTarget(next);
            if (++linksFollowed > 40 || !target) return std::nullopt;
            if (!target->empty() && target->front() == '/') at = "/";
            prependSteps(steps, *target);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) return std::nullopt;
        if (!steps.empty()) {
            if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
                return UnsafeStep{UnsafeStep::Kind::openFolder, next, st.st_uid};
            }
            if (!safeOwner(st.st_uid)) return UnsafeStep{UnsafeStep::Kind::othersFolder, next, st.st_uid};
        }
        at = next;
    }
    return std::nullopt;
}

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
