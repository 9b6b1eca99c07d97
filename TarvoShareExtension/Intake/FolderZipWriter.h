#pragma once
// A shared folder as one zip archive in the temporary directory: every regular file under
// it (hidden ones included, symbolic links never followed) and every folder (each an entry of its
// own, ahead of the files, so that it arrives with its own bits and an empty one arrives at all),
// stored uncompressed with its modification time (local time, as unzip restores it) and its own
// permission bits (never a set-id bit), with no data descriptors and no ZIP64, ordered the way a
// file browser orders names. A folder with nothing to archive travels as its own entry "./", so
// that the archive is never empty. Whether the archive fits the format's fields, and the
// temporary folder's free space, is decided from the listing, before any of it is written. Each
// member is read once: its checksum is taken as it is copied and written into its local header
// afterwards. A member that no longer has the size and
// modification time the listing saw once its copy is done (written to meanwhile) abandons the
// archive rather than travel torn.
//
// The folder is opened once and every member is opened through it, one folder at a time and
// never through a link, and must be the very file the listing saw: a subfolder swapped for a
// link (or anything moved in its place) while the archive is made fails it, and nothing from
// outside the folder gets in. What the archive leaves out (links, what cannot be read, names
// unsafe in a zip) is listed in the item's leftOut, and what travels under another name than
// it has on disk ("\" as "/", bytes that are not UTF-8 repaired, control characters as "_")
// in its renamed; two members whose names would meet in the archive fail it, since unzipping
// would keep only one of them.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "TarvoShareExtension/Intake/TempItem.h"
#include "platform/foundation/Url.h"

namespace tarvo {

// How far an archive has come. Its work is known once the folder is listed: every member read,
// and every byte of the archive written. doneBytes grows to totalBytes, which is about twice the
// archive's size; archiveBytes is the size the archive will have.
struct FolderZipProgress {
    std::uint64_t doneBytes = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t archiveBytes = 0;
};
using FolderZipProgressCallback = std::function<void(const FolderZipProgress&)>;

// What the classic zip fields can hold. Tests shrink the limits to reach each guard cheaply.
struct FolderZipOptions {
    std::uint64_t maxMemberSize = 0xFFFFFFFFull;  // bytes of one member
    std::size_t maxMemberCount = 65535;
    std::size_t maxNameLength = 65535;        // UTF-8 bytes of one member name
    std::uint64_t maxOffset = 0xFFFFFFFFull;  // any header offset and the archive's end
    // Run once the folder is listed, and once its members are ordered, before the first is
    // opened for the copy (tests change the folder there).
    std::function<void()> afterListing;
    std::function<void()> beforeCopying;
    // Looked at between each block of the work (at most 128 KiB read or written) and each
    // member: once a stop is requested the archive is abandoned, its file removed, and
    // FolderZipStopped thrown.
    std::stop_token stop;
    // Called on the writer's thread once the folder is listed (0 done), then after each further
    // progressStepBytes of work and once more at the end (all done), never for a failed archive.
    FolderZipProgressCallback progress;
    std::uint64_t progressStepBytes = std::uint64_t(1) << 20;
};

// Thrown when FolderZipOptions::stop was requested; nothing of the archive is left.
class FolderZipStopped : public std::exception {
public:
    const char* what() const noexcept override { return "The archive was stopped before it was complete."; }
};

// The name the archive travels under: displayName trimmed ("shared-folder" when blank),
// with ".zip" appended unless it already ends in ".zip" in any letter case.
std::string folderArchiveName(std::string_view displayName);

// Writes the archive of the folder at url into temporaryDirectory and returns it
// ("application/zip", travelling as folderArchiveName(displayName), with what it left out).
// Fails with the "ShareExtension" errors 21 to 29, 9 when the temporary folder has no room for
// it, or the file system's own errors; a failure leaves no archive file behind.
TempItem archiveDirectoryToTemp(const platform::URL& url, std::string_view displayName,
                                const std::string& temporaryDirectory, const FolderZipOptions& options = {});

// CRC-32 of a whole file, read with POSIX reads; a read failure throws the NSPOSIXErrorDomain
// error of its errno.
std::uint32_t crc32OfFile(const std::string& path);

}  // namespace tarvo
