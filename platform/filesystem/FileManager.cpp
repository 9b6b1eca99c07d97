#include "platform/filesystem/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/filesystem/FileHandle.h"
#include "platform/filesystem/FileSystemError.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Uuid.h"

namespace platform {
namespace {

std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

std::string FileManager::temporaryDirectory() const {
    {
        std::lock_guard lock(overrideMutex());
        if (temporaryOverride_) return *temporaryOverride_;
    }
    return paths::temporaryDirectory();
}

void FileManager::setTemporaryDirectoryForTesting(std::optional<std::string> dir) {
    std::lock_guard lock(overrideMutex());
    temporaryOverride_ = std::move(dir);
}

bool FileManager::fileExists(const std::string& path, bool* isDirectory) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (isDirectory) *isDirectory = false;
        return false;
    }
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

namespace {

// What a thing on disk that is neither a file nor a folder is, in words for a person.
std::optional<std::string> notAFileOrFolder(mode_t mode) {
    if (S_ISFIFO(mode)) return std::string("it is a named pipe (FIFO), not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return std::string("it is a device, not a file");
    if (S_ISSOCK(mode)) return std::string("it is a socket, not a file");
    if (!S_ISREG(mode) && !S_ISDIR(mode)) return std::string("it is not a file or folder");
    return std::nullopt;
}

// The copy's failure for a source that is no regular file.
FileSystemError notAFileError(mode_t mode, const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = "\"" + (slash == std::string::npos ? path : path.substr(slash + 1)) + "\"";
    const std::string why = notAFileOrFolder(mode).value_or("it is a folder, not a file");
    return FileSystemError(ErrorInfo{kCocoaErrorDomain, kFileReadUnknownError,
                                     "The file " + name + " couldn't be copied because " + why + "."},
                           EINVAL, path);
}

}  // namespace

std::optional<std::string> FileManager::unreadableReason(const std::string& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::string(std::strerror(errno));
    if (auto reason = notAFileOrFolder(st.st_mode)) return reason;
    if (::access(path.c_str(), S_ISDIR(st.st_mode) ? (R_OK | X_OK) : R_OK) != 0)
        return std::string(std::strerror(errno));
    return std::nullopt;
}

void FileManager::removeItem(const std::string& path) const {
    std::error_code ec;
    // remove_all never follows links: a link is removed, not what it points to.
    auto removed = std::filesystem::remove_all(path, ec);
    if (ec) throw fileWriteError(ec.value(), path);
    if (removed == 0) throw fileWriteError(ENOENT, path);
}

namespace {

std::function<void(const std::string&)>& copyOpenedHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::string folderHolding(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether what the open file is now differs from what it was when the copy opened it.
bool changedSince(const struct stat& opened, int fd) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return true;
    return now.st_size != opened.st_size || !sameTime(now.st_mtim, opened.st_mtim) ||
           !sameTime(now.st_ctim, opened.st_ctim);
}

bool isOutOfSpace(int err) { return err == ENOSPC || err == EDQUOT; }

// The bytes of in, at most limit of them, copied to out. Synthetic files (as in /proc) report
// size 0 yet have contents: with a limit of 0 the file is read to its end, as long as its size
// stays 0 (a real file that grows meanwhile has changed). Returns false when the file ended
// before limit bytes (it shrank).
bool copyBytes(FileHandle& in, FileHandle& out, const struct stat& opened, const std::string& from,
               const std::string& to) {
    const std::uint64_t limit = static_cast<std::uint64_t>(opened.st_size);
    std::uint64_t remaining = limit;
    // Let the kernel move the bytes when it can; fall back to a plain loop otherwise.
    bool kernelCopy = limit > 0;
    while (kernelCopy && remaining > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, std::uint64_t(1) << 30));
        const ssize_t n = ::copy_file_range(in.fileDescriptor(), nullptr, out.fileDescriptor(), nullptr, want, 0);
        if (n > 0) {
            remaining -= static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM) {
            kernelCopy = false;
            break;
        }
        if (isOutOfSpace(errno) || errno == EFBIG) throw fileWriteError(errno, to);
        throw fileReadError(errno, from);
    }
    std::vector<std::uint8_t> buffer(1 << 17);
    for (;;) {
        if (limit > 0 && remaining == 0) break;
        const std::size_t want =
            limit > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size())) : buffer.size();
        const std::size_t n = in.read(buffer.data(), want);
        if (n == 0) return limit == 0;
        out.write(buffer.data(), n);
        if (limit > 0) {
            remaining -= n;
        } else {
            struct stat now {};
            if (::fstat(in.fileDescriptor(), &now) != 0 || now.st_size != 0) throw FileChangedError(from);
        }
    }
    return true;
}

}  // namespace

void FileManager::copyItem(const std::string& from, const std::string& to, FileAccess access) const {
    FileHandle in = FileHandle::forReading(from);
    struct stat opened {};
    if (::fstat(in.fileDescriptor(), &opened) != 0) throw fileReadError(errno, from);
    if (!S_ISREG(opened.st_mode)) throw notAFileError(opened.st_mode, from);
    const auto needed = static_cast<std::uint64_t>(opened.st_size);
    const std::string folder = folderHolding(to);
    // A copy that cannot fit is refused before it fills the folder for nothing.
    if (const auto available = availableCapacity(folder); available && needed > *available) {
        throw OutOfSpaceError(ENOSPC, to, needed, available);
    }
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(overrideMutex());
        hook = copyOpenedHook();
    }
    if (hook) hook(from);
    FileHandle out = FileHandle::creatingForWriting(to, access);
    try {
        if (!copyBytes(in, out, opened, from, to) || changedSince(opened, in.fileDescriptor())) {
            throw FileChangedError(from);
        }
        out.close();
    } catch (const FileSystemError& e) {
        ::unlink(to.c_str());
        if (isOutOfSpace(e.posixCode()) && !dynamic_cast<const OutOfSpaceError*>(&e)) {
            throw OutOfSpaceError(e.posixCode(), to, needed, availableCapacity(folder));
        }
        throw;
    } catch (...) {
        ::unlink(to.c_str());
        throw;
    }
}

void FileManager::linkItem(const std::string& from, const std::string& to, FileAccess access) const {
    // Only a regular file: changing the bits of a link's name would change what it points to.
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) throw fileReadError(errno, from);
    if (!S_ISREG(st.st_mode)) throw fileReadError(EINVAL, from);
    if (::link(from.c_str(), to.c_str()) != 0) throw fileWriteError(errno, to);
    if (access == FileAccess::ownerOnly && ::chmod(to.c_str(), 0600) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        throw fileWriteError(err, to);
    }
}

std::optional<std::uint64_t> FileManager::availableCapacity(const std::string& dir) const {
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0) return std::nullopt;
    // Only the blocks anyone may write: the reserved ones may belong to another user or group,
    // and even root writes them only with the capability to, which a container often takes
    // away. Counting them would let a copy start that the file system then stops.
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

void FileManager::setCopyOpenedHookForTesting(std::function<void(const std::string& from)> hook) {
    std::lock_guard lock(overrideMutex());
    copyOpenedHook() = std::move(hook);
}

void FileManager::writeAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                  FileAccess access) const {
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string staging = dir + ".tarvo-write-" + makeUUIDString();
    try {
        FileHandle out = FileHandle::creatingForWriting(staging, access);
        out.write(bytes.data(), bytes.size());
        out.close();
    } catch (const FileSystemError& e) {
        ::unlink(staging.c_str());
        // Report the failure against the file the caller asked for.
        throw fileWriteError(e.posixCode(), path);
    }
    if (::rename(staging.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(staging.c_str());
        throw fileWriteError(err, path);
    }
}

void FileManager::writeAtomically(const std::string& path, std::string_view bytes, FileAccess access) const {
    writeAtomically(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), access);
}

void FileManager::createDirectory(const std::string& path, bool withIntermediateDirectories, FileAccess access) const {
    const mode_t mode = access == FileAccess::ownerOnly ? 0700 : 0755;
    if (withIntermediateDirectories) {
        std::error_code ec;
        const std::filesystem::path p(path);
        if (p.has_parent_path() && p.parent_path() != p) {
            std::filesystem::create_directories(p.parent_path(), ec);
            if (ec) throw fileWriteError(ec.value(), path);
        }
        if (::mkdir(path.c_str(), mode) != 0) {
            const int err = errno;
            bool isDirectory = false;
            if (err != EEXIST || !fileExists(path, &isDirectory) || !isDirectory) throw fileWriteError(err, path);
        }
        return;
    }
    if (::mkdir(path.c_str(), mode) != 0) throw fileWriteError(errno, path);
}

std::size_t FileManager::maximumFileNameLength(const std::string& dir) const {
    long n = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return n > 0 ? static_cast<std::size_t>(n) : 255;
}

std::string standardizedPath(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view piece = path.substr(i, j - i);
        if (piece.empty() || piece == ".") {
        } else if (piece == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(piece);
        } else {
            parts.push_back(piece);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    if (out.empty()) out = absolute ? "/" : ".";
    return out;
}

}  // namespace platform
