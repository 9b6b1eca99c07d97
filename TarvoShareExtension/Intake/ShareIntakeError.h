#pragma once
// The share controller's user-facing failures: errors in the domain "ShareExtension" with a
// small integer code and a fixed text. Item intake uses 1 to 11, the folder archive 21 to 29.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "platform/foundation/ErrorInfo.h"

namespace tarvo {

inline constexpr const char* kShareExtensionErrorDomain = "ShareExtension";

enum class ShareIntakeErrorCode : std::int64_t {
    unsupportedItemType = 1,
    missingFileRepresentationURL = 2,
    expectedURLItem = 3,
    expectedStringItem = 4,
    textNotUTF8 = 5,
    missingDataRepresentation = 6,
    expectedImage = 7,
    jpegEncodingFailed = 8,
    temporaryFolderFull = 9,
    fileChangedWhileCopying = 10,
    temporaryFolderNotWritable = 11,
    folderNotEnumerable = 21,
    memberTooLarge = 22,
    tooManyMembers = 23,
    archiveTooLargeAtMember = 24,
    archiveTooLargeAtDirectory = 25,
    archiveTooLargeAtEnd = 26,
    memberChangedWhileArchiving = 27,
    memberMovedOrReplaced = 28,
    memberNamesMeet = 29,
};

// The fixed text of each code.
const char* shareIntakeErrorText(ShareIntakeErrorCode code);
// The "ShareExtension" error of that code, with its text as the localized description.
platform::NSError shareIntakeError(ShareIntakeErrorCode code);
// The same, its text naming what it is about: "<text without its final period>: <detail>.".
platform::NSError shareIntakeError(ShareIntakeErrorCode code, const std::string& detail);

// Code 9 with what the file needed and what the temporary folder had free, in whole megabytes
// (1,000,000 bytes; what is needed rounded up, what is free down): "...: 25 MB needed, 20 MB free.".
// What is free is left unsaid when it is not less than what is needed (the write failed for
// space all the same): "...: 25 MB needed.".
platform::NSError temporaryFolderFullError(std::uint64_t neededBytes, std::optional<std::uint64_t> availableBytes);

// A failure of the file system while an item was made into a file of the temporary folder, in
// the words of the share when the file system's own would name a file of ours or blame the
// wrong file: the folder out of space (9), a shared file written to while it was copied (10,
// named as on disk), the folder refusing a write (11, with the system's reason). Nothing for any
// other failure, whose own text already says what it was about.
std::optional<platform::NSError> temporaryFileFailure(const std::exception& error);

}  // namespace tarvo
