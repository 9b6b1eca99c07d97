/*
 * Keeps a stack of open folders, one per level of the walk. Each level lists and sorts its
 * folder's names when pushed, then keeps only its descriptor for fstatat and openat. nextObject
 * takes the next name of the top level and, for a subfolder, pushes its level before returning the
 * entry, so a folder comes before its contents. A level is popped and its descriptor closed once
 * its names are used up, and stopped_ ends the walk early.
 */
#include "platform/filesystem/DirectoryEnumerator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/filesystem/FileSystemError.h"

namespace platform {

std::unique_ptr<DirectoryEnumerator> DirectoryEnumerator::make(const std::string& root, ErrorHandler errorHandler) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Trailing slashes are trimmed so child paths join as "root/name"; "/" itself stays.
    std::string path = root;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return start(fd, std::move(path), std::move(errorHandler));
}

std::unique_ptr<DirectoryEnumerator> DirectoryEnumerator::make(const FolderTree& root, ErrorHandler errorHandler) {
    // A descriptor of its own for the same folder (not a duplicate, which would share the
    // position of the folder's reading with every other walk of it).
    const int fd = ::openat(root.fileDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return start(fd, root.path(), std::move(errorHandler));
}

std::unique_ptr<DirectoryEnumerator> DirectoryEnumerator::start(int fd, std::string path, ErrorHandler errorHandler) {
    std::unique_ptr<DirectoryEnumerator> e(new DirectoryEnumerator(std::move(errorHandler)));
    // If the root cannot be listed, the enumerator still exists but yields nothing.
    if (!e->pushLevel(fd, std::move(path), "")) e->stopped_ = true;
    return e;
}

DirectoryEnumerator::~DirectoryEnumerator() {
    while (!stack_.empty()) popLevel();
}

// With no handler, every failure is skipped and the walk goes on.
bool DirectoryEnumerator::report(const std::string& path, int err) {
    if (!errorHandler_) return true;
    return errorHandler_(path, fileReadError(err, path));
}

void DirectoryEnumerator::popLevel() {
    if (stack_.back().fd >= 0) ::close(stack_.back().fd);
    stack_.pop_back();
}

bool DirectoryEnumerator::pushLevel(int fd, std::string path, std::string relativePath) {
    // fdopendir takes the descriptor; keep our own duplicate for the *at() calls below.
    int listFd = ::dup(fd);
    // On any failure both descriptors are closed and the handler's answer is returned. The
    // folder's contents are skipped either way, and false ends the walk.
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        int err = errno;
        if (listFd >= 0) ::close(listFd);
        ::close(fd);
        return report(path, err);
    }
    Level level;
    level.fd = fd;
    level.path = std::move(path);
    level.relativePath = std::move(relativePath);
    for (;;) {
        // errno is cleared because readdir returns null both at the end and on error; only errno
        // tells the two apart.
        errno = 0;
        struct dirent* ent = ::readdir(dir);
        if (!ent) {
            if (errno != 0) {
                int err = errno;
                ::closedir(dir);
                ::close(fd);
                return report(level.path, err);
            }
            break;
        }
        if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
        level.names.emplace_back(ent->d_name);
    }
    ::closedir(dir);
    // std::string compares bytes as unsigned char, so "B" sorts before "a".
    std::sort(level.names.begin(), level.names.end());
    stack_.push_back(std::move(level));
    return true;
}

std::optional<DirectoryEntry> DirectoryEnumerator::nextObject() {
    while (!stopped_ && !stack_.empty()) {
        Level& level = stack_.back();
        if (level.next >= level.names.size()) {
            popLevel();
            continue;
        }
        const std::string name = level.names[level.next++];
        // Avoids "//name" when the root is "/".
        const std::string path = level.path == "/" ? "/" + name : level.path + "/" + name;
        struct stat st {};
        // A name that vanished since the listing fails here; it is reported and skipped.
        if (::fstatat(level.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!report(path, errno)) stopped_ = true;
            continue;
        }
        DirectoryEntry entry;
        entry.path = path;
        entry.relativePath = level.relativePath.empty() ? name : level.relativePath + "/" + name;
        entry.identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        entry.isRegularFile = S_ISREG(st.st_mode);
        entry.isDirectory = S_ISDIR(st.st_mode);
        entry.isSymbolicLink = S_ISLNK(st.st_mode);
        // A negative size is reported as 0.
        entry.fileSize = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        entry.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
        entry.modificationSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
        entry.modificationNanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
        // Pushed before the entry is returned, so the next call yields the folder's first child. A
        // folder that cannot be opened is still returned, with its contents skipped.
        if (entry.isDirectory) {
            // O_NOFOLLOW: if the folder was swapped for a link since lstat, do not enter it.
            int fd = ::openat(level.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                if (!report(path, errno)) stopped_ = true;
            } else if (!pushLevel(fd, path, entry.relativePath)) {
                stopped_ = true;
            }
        }
        return entry;
    }
    return std::nullopt;
}

}  // namespace platform
