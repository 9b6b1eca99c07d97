#include "TarvoShareExtension/Intake/ShareIntakeError.h"

#include <cstring>

#include "TarvoShareExtension/Intake/LeftOutMember.h"
#include "platform/filesystem/FileSystemError.h"

namespace tarvo {

const char* shareIntakeErrorText(ShareIntakeErrorCode code) {
    switch (code) {
        case ShareIntakeErrorCode::unsupportedItemType: return "Unsupported item type.";
        case ShareIntakeErrorCode::missingFileRepresentationURL: return "Missing file representation URL.";
        case ShareIntakeErrorCode::expectedURLItem: return "Expected URL item.";
        case ShareIntakeErrorCode::expectedStringItem: return "Expected String item.";
        case ShareIntakeErrorCode::textNotUTF8: return "Failed to encode text as UTF-8.";
        case ShareIntakeErrorCode::missingDataRepresentation: return "Missing data representation.";
        case ShareIntakeErrorCode::expectedImage: return "Expected UIImage.";
        case ShareIntakeErrorCode::jpegEncodingFailed: return "Failed to encode JPEG.";
        case ShareIntakeErrorCode::temporaryFolderFull: return "Not enough space in the temporary folder.";
        case ShareIntakeErrorCode::fileChangedWhileCopying: return "The shared file changed while it was being copied.";
        case ShareIntakeErrorCode::temporaryFolderNotWritable: return "The temporary folder cannot be written.";
        case ShareIntakeErrorCode::folderNotEnumerable: return "The shared folder could not be enumerated.";
        case ShareIntakeErrorCode::memberTooLarge:
            return "A file in the shared folder is too large for this ZIP transport.";
        case ShareIntakeErrorCode::tooManyMembers:
            return "The shared folder contains too many files for this ZIP transport.";
        case ShareIntakeErrorCode::archiveTooLargeAtMember:
        case ShareIntakeErrorCode::archiveTooLargeAtDirectory:
        case ShareIntakeErrorCode::archiveTooLargeAtEnd:
            return "The generated ZIP exceeds the supported transport size.";
        case ShareIntakeErrorCode::memberChangedWhileArchiving:
            return "A file in the shared folder changed while it was being archived.";
        case ShareIntakeErrorCode::memberMovedOrReplaced:
            return "A file in the shared folder was moved or replaced while it was being archived.";
        case ShareIntakeErrorCode::memberNamesMeet:
            return "Two files in the shared folder would have the same name in the ZIP.";
    }
    return "Unsupported item type.";
}

platform::NSError shareIntakeError(ShareIntakeErrorCode code) {
    return platform::NSError(kShareExtensionErrorDomain, static_cast<std::int64_t>(code), shareIntakeErrorText(code));
}

platform::NSError shareIntakeError(ShareIntakeErrorCode code, const std::string& detail) {
    std::string text = shareIntakeErrorText(code);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return platform::NSError(kShareExtensionErrorDomain, static_cast<std::int64_t>(code), text + ": " + detail + ".");
}

platform::NSError temporaryFolderFullError(std::uint64_t neededBytes, std::optional<std::uint64_t> availableBytes) {
    constexpr std::uint64_t kMegabyte = 1000000;
    std::string detail = std::to_string(neededBytes / kMegabyte + (neededBytes % kMegabyte != 0)) + " MB needed";
    // What is free is said only where it shows why the item did not fit. A write the file system
    // stopped for space (a quota, blocks kept for others, another writer that has since let go)
    // may leave more free than the item needs, and "40 MB needed, 167807 MB free" would
    // contradict the very failure it explains. Needed rounds up and free down, so the two figures
    // never read as equal when the bytes do not fit.
    if (availableBytes && *availableBytes < neededBytes) {
        detail += ", " + std::to_string(*availableBytes / kMegabyte) + " MB free";
    }
    return shareIntakeError(ShareIntakeErrorCode::temporaryFolderFull, detail);
}

std::optional<platform::NSError> temporaryFileFailure(const std::exception& error) {
    if (const auto* full = dynamic_cast<const platform::OutOfSpaceError*>(&error)) {
        return temporaryFolderFullError(full->neededBytes(), full->availableBytes());
    }
    if (const auto* changed = dynamic_cast<const platform::FileChangedError*>(&error)) {
        const std::string& path = changed->filePath();
        const auto slash = path.find_last_of('/');
        return shareIntakeError(ShareIntakeErrorCode::fileChangedWhileCopying,
                                displayName(slash == std::string::npos ? path : path.substr(slash + 1)));
    }
    // Only what the share writes is written: a write that fails is the temporary folder's.
    const auto* fs = dynamic_cast<const platform::FileSystemError*>(&error);
    if (!fs || fs->domain() != platform::kCocoaErrorDomain) return std::nullopt;
    switch (fs->code()) {
        case platform::kFileNoSuchFileError:
        case platform::kFileWriteUnknownError:
        case platform::kFileWriteNoPermissionError:
        case platform::kFileWriteInvalidFileNameError:
        case platform::kFileWriteFileExistsError:
        case platform::kFileWriteOutOfSpaceError: break;
        default: return std::nullopt;
    }
    if (fs->code() == platform::kFileWriteOutOfSpaceError) {
        return shareIntakeError(ShareIntakeErrorCode::temporaryFolderFull);
    }
    char buffer[256];
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* reason = strerror_r(fs->posixCode(), buffer, sizeof buffer);
    return shareIntakeError(ShareIntakeErrorCode::temporaryFolderNotWritable, reason ? reason : "unknown error");
}

}  // namespace tarvo
