/*
 * Builds the platform's file errors. posixError, fileReadError and fileWriteError turn an errno
 * into an NSError in the POSIX or Cocoa domain, with a message naming the path's last component,
 * and keep the errno and full path on the FileSystemError. OutOfSpaceError reuses the write
 * error's code and text, while FileChangedError carries errno 0. isResourceExhaustion then sorts
 * any NSError by the errno a FileSystemError holds.
 */
#include "platform/filesystem/FileSystemError.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::string errnoText(int err) {
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    // A null result falls back to "Unknown error " followed by the number.
    return text ? std::string(text) : std::string("Unknown error ") + std::to_string(err);
}

// Trailing slashes are skipped, so "/a/b//" gives "b". A path made only of slashes, or an empty
// one, comes back unchanged.
std::string lastComponent(const std::string& path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) return path;
    auto start = path.find_last_of('/', end);
    // With no slash before the name, the name starts at 0, so "b/" gives "b".
    return path.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

}  // namespace

FileSystemError::FileSystemError(ErrorInfo info, int posixCode, std::string filePath)
    : NSError(std::move(info)), posixCode_(posixCode), filePath_(std::move(filePath)) {}

FileSystemError posixError(int err, const std::string& path) {
    return FileSystemError(ErrorInfo{kPOSIXErrorDomain, err, "The operation couldn't be completed. " + errnoText(err)},
                           err, path);
}

FileSystemError fileReadError(int err, const std::string& path) {
    const std::string name = "\"" + lastComponent(path) + "\"";
    int code = kFileReadUnknownError;
    std::string text;
    // Any errno not listed keeps code 256 and appends the system's text in parentheses.
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            code = kFileReadNoSuchFileError;
            text = "The file " + name + " couldn't be opened because there is no such file.";
            break;
        case EACCES:
        case EPERM:
            code = kFileReadNoPermissionError;
            text = "The file " + name + " couldn't be opened because you don't have permission to view it.";
            break;
        case ENAMETOOLONG:
            code = kFileReadInvalidFileNameError;
            text = "The file name " + name + " is invalid.";
            break;
        default: text = "The file " + name + " couldn't be opened. (" + errnoText(err) + ")";
    }
    return FileSystemError(ErrorInfo{kCocoaErrorDomain, code, text}, err, path);
}

FileSystemError fileWriteError(int err, const std::string& path) {
    const std::string name = "\"" + lastComponent(path) + "\"";
    int code = kFileWriteUnknownError;
    std::string text;
    // EROFS counts as a permission failure. ENOSPC and EDQUOT give code 640, which OutOfSpaceError
    // inherits.
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            code = kFileNoSuchFileError;
            text = "The folder for " + name + " doesn't exist.";
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            code = kFileWriteNoPermissionError;
            text = "You don't have permission to save the file " + name + ".";
            break;
        case EEXIST:
            code = kFileWriteFileExistsError;
            text = "The file " + name + " couldn't be saved because a file with the same name already exists.";
            break;
        case ENOSPC:
        case EDQUOT:
            code = kFileWriteOutOfSpaceError;
            text = "The file " + name + " couldn't be saved because there isn't enough space.";
            break;
        case ENAMETOOLONG:
            code = kFileWriteInvalidFileNameError;
            text = "The file name " + name + " is invalid.";
            break;
        default: text = "The file " + name + " couldn't be saved. (" + errnoText(err) + ")";
    }
    return FileSystemError(ErrorInfo{kCocoaErrorDomain, code, text}, err, path);
}

// The base is the write error of err, so its code is 640 only when err is ENOSPC or EDQUOT; any
// other err keeps its own write code.
OutOfSpaceError::OutOfSpaceError(int err, const std::string& path, std::uint64_t neededBytes,
                                 std::optional<std::uint64_t> availableBytes)
    : FileSystemError(fileWriteError(err, path)), neededBytes_(neededBytes), availableBytes_(availableBytes) {}

// posixCode is 0, so neither isResourceExhaustion nor an errno-based out-of-space check ever
// matches this error.
FileChangedError::FileChangedError(const std::string& path)
    : FileSystemError(ErrorInfo{kCocoaErrorDomain, kFileReadUnknownError,
                                "The file \"" + lastComponent(path) + "\" changed while it was being copied."},
                      0, path) {}

bool isResourceExhaustion(const NSError& error) {
    // Any NSError that is not a FileSystemError carries no errno and counts as no exhaustion.
    const auto* fsError = dynamic_cast<const FileSystemError*>(&error);
    if (!fsError) return false;
    const int err = fsError->posixCode();
    return err == EMFILE || err == ENFILE || err == ENOMEM;
}

}  // namespace platform
