/*
 * Opens files beneath one folder descriptor without following a symbolic link at any step. open
 * takes the root, and openFile walks a relative path one component at a time with openat and
 * O_NOFOLLOW. The intermediate folders stay open in open_, so a later call sharing leading folders
 * reuses their descriptors. Each result is a blocking FileHandle on a regular file, and identityOf
 * gives its device and inode.
 */
#include "platform/filesystem/FolderTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/filesystem/FileSystemError.h"

namespace platform {

namespace {

// Only EINTR is retried; any other failure returns -1 with errno left for the caller.
int openRetrying(int at, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(at, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

FolderTree FolderTree::open(const std::string& path) {
    const int fd = openRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw fileReadError(errno, path);
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return FolderTree(fd, std::move(p));
}

FolderTree::~FolderTree() {
    // Cached levels are closed deepest first, then the root. A moved-from tree has fd -1 and no
    // levels, so it closes nothing.
    closeLevelsFrom(0);
    if (fd_ >= 0) ::close(fd_);
}

FolderTree::FolderTree(FolderTree&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), open_(std::move(other.open_)) {
    other.fd_ = -1;
    other.open_.clear();
}

void FolderTree::closeLevelsFrom(std::size_t depth) {
    while (open_.size() > depth) {
        ::close(open_.back().fd);
        open_.pop_back();
    }
}

FileHandle FolderTree::openFile(std::string_view relativePath) {
    const std::string fullPath = path_ + "/" + std::string(relativePath);
    std::vector<std::string_view> steps;
    for (std::size_t start = 0;;) {
        const std::size_t end = relativePath.find('/', start);
        // "a/b/c.txt" gives the steps "a", "b", "c.txt". A trailing or doubled slash yields an
        // empty step and is refused below, as are "." and "..", which keeps every open inside the
        // tree.
        steps.push_back(
            relativePath.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    for (std::string_view step : steps) {
        if (step.empty() || step == "." || step == "..") throw fileReadError(EINVAL, fullPath);
    }

    // The folders this path shares with the last one stay; the rest are opened step by step.
    std::size_t depth = 0;
    while (depth < open_.size() && depth + 1 < steps.size() && open_[depth].name == steps[depth]) ++depth;
    // With a and b cached from "a/b/x", the call for "a/c/y" keeps depth 1, closes b and opens
    // only c. The file name itself is never matched against the cache.
    closeLevelsFrom(depth);
    for (; depth + 1 < steps.size(); ++depth) {
        const int at = depth == 0 ? fd_ : open_[depth - 1].fd;
        const std::string name(steps[depth]);
        const int fd = openRetrying(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // A link opened without following it as a folder reports ENOTDIR on some systems.
            int err = errno;
            struct stat st {};
            if (err == ENOTDIR && ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                // Reporting ELOOP makes a link in the folder chain fail the same way on every
                // system.
                err = ELOOP;
            }
            throw fileReadError(err, fullPath);
        }
        // A level is recorded only after its open succeeds, so open_ always mirrors a prefix of
        // the steps.
        open_.push_back(Level{name, fd});
    }

    const int at = open_.empty() ? fd_ : open_.back().fd;
    const std::string name(steps.back());
    // O_NONBLOCK for the open alone: something put in the file's place (a named pipe) must not
    // hold the caller until a writer comes.
    const int fd = openRetrying(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw fileReadError(errno, fullPath);
    // The handle owns fd from here, so each throw below closes it.
    FileHandle handle(fd, fullPath, false);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw fileReadError(errno, fullPath);
    if (!S_ISREG(st.st_mode)) throw fileReadError(EINVAL, fullPath);
    const int flags = ::fcntl(fd, F_GETFL);
    // Clearing O_NONBLOCK makes later reads wait for data as on any regular file.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) throw fileReadError(errno, fullPath);
    return handle;
}

// The identity comes from the open descriptor, so it names what was opened even if the path now
// holds something else.
FileIdentity identityOf(const FileHandle& handle) {
    struct stat st {};
    if (::fstat(handle.fileDescriptor(), &st) != 0) throw fileReadError(errno, handle.path());
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace platform
