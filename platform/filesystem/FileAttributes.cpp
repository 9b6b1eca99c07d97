/*
 * Turns a stat result into FileAttributes for a path, with or without following a final link, or
 * for an open handle, and throws a read error naming the path when stat fails.
 */
#include "platform/filesystem/FileAttributes.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/filesystem/FileHandle.h"
#include "platform/filesystem/FileSystemError.h"

namespace platform {

namespace {

FileAttributes fromStat(const struct stat& st) {
    FileAttributes a;
    // Named pipes, sockets and devices keep the default type, other.
    if (S_ISREG(st.st_mode)) {
        a.type = FileAttributes::Type::regular;
    } else if (S_ISDIR(st.st_mode)) {
        a.type = FileAttributes::Type::directory;
    } else if (S_ISLNK(st.st_mode)) {
        a.type = FileAttributes::Type::symbolicLink;
    }
    a.size = static_cast<std::int64_t>(st.st_size);
    // Example: 1 s and 500000000 ns give 1.5 here and 1500000000 below. For present-day dates the
    // double loses nanoseconds, while the integer does not.
    a.modificationDate = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    a.modificationNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    a.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
    return a;
}

}  // namespace

FileAttributes attributesOfItem(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) throw fileReadError(errno, path);
    return fromStat(st);
}

FileAttributes attributesOfItemFollowingLinks(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw fileReadError(errno, path);
    return fromStat(st);
}

FileAttributes attributesOf(const FileHandle& handle) {
    struct stat st {};
    if (::fstat(handle.fileDescriptor(), &st) != 0) throw fileReadError(errno, handle.path());
    return fromStat(st);
}

std::optional<std::int64_t> fileSizeResourceValue(const URL& fileURL) {
    if (!fileURL.isFileURL()) return std::nullopt;
    struct stat st {};
    // A failing stat gives no value rather than an error, and so do folders.
    if (::stat(fileURL.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

}  // namespace platform
