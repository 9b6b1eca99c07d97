#include "TarvoShareExtension/Intake/FolderZipWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "TarvoShareExtension/Intake/Crc32.h"
#include "TarvoShareExtension/Intake/ShareIntakeError.h"
#include "TarvoShareExtension/Intake/TemporaryFileName.h"
#include "platform/filesystem/DirectoryEnumerator.h"
#include "platform/filesystem/FileAttributes.h"
#include "platform/filesystem/FileHandle.h"
#include "platform/filesystem/FileManager.h"
#include "platform/filesystem/FileSystemError.h"
#include "platform/filesystem/FolderTree.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Text.h"

namespace tarvo {
namespace {

constexpr std::size_t kChunkSize = 131072;

// A member's modification time in the two 16-bit fields of the format (local time, two-second
// steps, years 1980 to 2107).
struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

struct Entry {
    std::string relativePath;         // below the folder, as on disk: what the member is opened by
    platform::FileIdentity identity;  // the file the listing saw
    std::string path;                 // the member's name: relative, "/"-separated, UTF-8; a folder's ends in "/"
    std::uint32_t size = 0;
    std::uint32_t crc32 = 0;
    DosDateTime modified;
    std::int64_t modifiedNanoseconds = 0;  // as the listing saw it, to the nanosecond
    std::uint32_t externalAttributes = 0;
    std::uint32_t localOffset = 0;  // where its local header went, once written
};

void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionMadeBy = 0x0314;  // Unix, format version 2.0
constexpr std::uint16_t kFlagUTF8 = 0x0800;
// A member's Unix mode in the high half, with its own permission bits: unzip restores them as
// they are, so a private file stays private on the server and a script still runs. Never a
// set-id or sticky bit.
constexpr std::uint32_t kRegularFileType = 0100000;  // S_IFREG
constexpr std::uint32_t kFolderType = 0040000;       // S_IFDIR
// A folder's low half holds the MS-DOS folder bit.
constexpr std::uint32_t kMsDosFolderBit = 0x10;  // FILE_ATTRIBUTE_DIRECTORY

std::uint32_t externalAttributes(std::uint32_t permissions) { return (kRegularFileType | (permissions & 0777)) << 16; }

// A folder keeps its bits for the group and others, but always gives its owner all of theirs:
// unzip sets a folder's bits once its files are in, and a folder the owner may not write (0555)
// could then not be emptied, so the next unzip of the project into the same place (which first
// removes the old copy) would fail on the server for good.
std::uint32_t folderAttributes(std::uint32_t permissions) {
    return ((kFolderType | (permissions & 0777) | 0700) << 16) | kMsDosFolderBit;
}

// The archive's own bits: the owner's read and write, and for the group and others only what
// the folder and every member grant them (read, write), so that the archive lying on the server
// shows no one a file they could not read in the folder.
std::uint32_t archivePermissions(std::uint32_t rootPermissions, const std::vector<Entry>& members,
                                 const std::vector<Entry>& folders) {
    std::uint32_t shared = rootPermissions & 0066;
    for (const Entry& member : members) shared &= (member.externalAttributes >> 16) & 0066;
    for (const Entry& folder : folders) shared &= (folder.externalAttributes >> 16) & 0066;
    return 0600 | shared;
}

// Outside the years the fields can hold, the nearest moment they can.
DosDateTime dosDateTime(std::int64_t epochSeconds) {
    const platform::LocalDateTime t = platform::localDateTime(epochSeconds);
    if (t.year < 1980) return DosDateTime{0, static_cast<std::uint16_t>((1 << 5) | 1)};
    if (t.year > 2107) {
        return DosDateTime{static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29),
                           static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31)};
    }
    const int second = t.second > 59 ? 59 : t.second;
    return DosDateTime{static_cast<std::uint16_t>((t.hour << 11) | (t.minute << 5) | (second / 2)),
                       static_cast<std::uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day)};
}

// Where the checksum lies in a local header: written once the member's bytes are out.
constexpr std::uint64_t kLocalHeaderCrcOffset = 14;

std::string localHeader(const std::string& name, std::uint32_t crc, std::uint32_t size, DosDateTime modified) {
    std::string h;
    h.reserve(30 + name.size());
    put32(h, 0x04034B50u);
    put16(h, kVersionNeeded);
    put16(h, kFlagUTF8);
    put16(h, 0);  // stored
    put16(h, modified.time);
    put16(h, modified.date);
    put32(h, crc);
    put32(h, size);
    put32(h, size);
    put16(h, static_cast<std::uint16_t>(name.size()));
    put16(h, 0);
    h += name;
    return h;
}

void appendCentralHeader(std::string& out, const Entry& e) {
    put32(out, 0x02014B50u);
    put16(out, kVersionMadeBy);
    put16(out, kVersionNeeded);
    put16(out, kFlagUTF8);
    put16(out, 0);  // stored
    put16(out, e.modified.time);
    put16(out, e.modified.date);
    put32(out, e.crc32);
    put32(out, e.size);
    put32(out, e.size);
    put16(out, static_cast<std::uint16_t>(e.path.size()));
    put16(out, 0);  // extra
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, e.externalAttributes);
    put32(out, e.localOffset);
    out += e.path;
}

std::string endRecord(std::size_t count, std::uint32_t directorySize, std::uint32_t directoryOffset) {
    std::string r;
    put32(r, 0x06054B50u);
    put16(r, 0);
    put16(r, 0);
    put16(r, static_cast<std::uint16_t>(count));
    put16(r, static_cast<std::uint16_t>(count));
    put32(r, directorySize);
    put32(r, directoryOffset);
    put16(r, 0);
    return r;
}

// One name of a path on disk as it travels in the archive: as any shared name travels
// (travellingName: names travel flagged as UTF-8, and unzip would drop a control character), and
// "\" as "/": zip tools on Windows read it as one, so it is one wherever the archive is unzipped.
std::string memberPieceName(std::string_view onDisk) {
    std::string name(onDisk);
    std::replace(name.begin(), name.end(), '\\', '/');
    return travellingName(name);
}

// Calls f(piece, last) for each name of a "/"-separated path, in order.
template <class F>
void forEachPiece(std::string_view path, F f) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            f(path.substr(start), true);
            return;
        }
        f(path.substr(start, end - start), false);
        start = end + 1;
    }
}

// The member name for a path below the root as it lies on disk, or nullopt when its name is
// unsafe in a zip.
std::optional<std::string> memberName(std::string_view rel) {
    std::string name;
    forEachPiece(rel, [&](std::string_view piece, bool last) {
        name += memberPieceName(piece);
        if (!last) name += '/';
    });
    if (name.empty() || name.front() == '/') return std::nullopt;
    bool safe = true;
    forEachPiece(name, [&](std::string_view piece, bool) {
        if (piece.empty() || piece == "." || piece == "..") safe = false;
    });
    if (!safe) return std::nullopt;
    return name;
}

// Each step of a member's path whose name changes on the way, with the name it will have: a
// folder once for everything it holds (seen keeps the steps already named), then whatever below
// it changes too.
void noteRenamed(std::string_view rel, bool isFolder, std::vector<RenamedMember>& renamed,
                 std::unordered_set<std::string>& seen) {
    std::string onDisk;
    std::string travelling;
    forEachPiece(rel, [&](std::string_view piece, bool last) {
        const std::string name = memberPieceName(piece);
        onDisk += piece;
        travelling += name;
        if (name != piece) {
            const char* end = last && !isFolder ? "" : "/";
            if (seen.insert(onDisk + end).second) renamed.push_back({displayName(onDisk) + end, travelling + end});
        }
        onDisk += '/';
        travelling += '/';
    });
}

// Whether folder a comes before folder b: name by name, as a file browser orders names, a
// folder before the folders it holds.
bool folderBefore(std::string_view a, std::string_view b) {
    for (;;) {
        const std::size_t aEnd = a.find('/');
        const std::size_t bEnd = b.find('/');
        const std::string_view aName = a.substr(0, aEnd);
        const std::string_view bName = b.substr(0, bEnd);
        if (const int order = platform::text::localizedStandardCompare(aName, bName); order != 0) return order < 0;
        if (aName != bName) return aName < bName;
        if (aEnd == std::string_view::npos || bEnd == std::string_view::npos) {
            return aEnd == std::string_view::npos && bEnd != std::string_view::npos;
        }
        a.remove_prefix(aEnd + 1);
        b.remove_prefix(bEnd + 1);
        if (a.empty() || b.empty()) return a.empty() && !b.empty();
    }
}

// Every listed folder once (two that travel under one name are one folder on the server), each
// before the folders it holds. Each gets an entry of its own ahead of every file: unzip gives a
// folder the permission bits of its entry only when that entry makes the folder, before anything
// is put in it, so that a private folder stays private on the server; and an empty one arrives
// at all. Folders hold their names with the ending "/".
std::vector<Entry> folderEntries(const std::vector<Entry>& folders) {
    std::vector<Entry> ordered = folders;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Entry& a, const Entry& b) { return folderBefore(a.path, b.path); });
    ordered.erase(
        std::unique(ordered.begin(), ordered.end(), [](const Entry& a, const Entry& b) { return a.path == b.path; }),
        ordered.end());
    return ordered;
}

std::uint64_t archiveShare(const Entry& entry) { return 30 + 46 + 2 * std::uint64_t(entry.path.size()) + entry.size; }

// Counts the archive's work and reports it in steps, so that a folder of many small files does
// not wake the listener once per file.
class ProgressMeter {
public:
    ProgressMeter(const FolderZipProgressCallback& report, std::uint64_t step) : report_(report), step_(step) {}

    void start(std::uint64_t total, std::uint64_t archiveBytes) {
        total_ = total;
        archiveBytes_ = archiveBytes;
        if (report_) report_(FolderZipProgress{0, total_, archiveBytes_});
    }
    void add(std::uint64_t bytes) {
        done_ += bytes;
        if (report_ && done_ - reported_ >= step_ && done_ < total_) {
            reported_ = done_;
            report_(FolderZipProgress{done_, total_, archiveBytes_});
        }
    }
    void finish() {
        if (report_) report_(FolderZipProgress{total_, total_, archiveBytes_});
    }
    // Entries found to be needed once the work was counted.
    void addToArchive(std::uint64_t archiveBytes) {
        total_ += archiveBytes;
        archiveBytes_ += archiveBytes;
    }
    // A member left out once the work was counted: neither read again nor written.
    void leaveOut(std::uint64_t work, std::uint64_t archiveBytes) {
        total_ -= std::min(total_, work);
        archiveBytes_ -= std::min(archiveBytes_, archiveBytes);
    }

private:
    const FolderZipProgressCallback& report_;
    const std::uint64_t step_;
    std::uint64_t total_ = 0;
    std::uint64_t archiveBytes_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t reported_ = 0;
};

void stopIfRequested(const std::stop_token& stop) {
    if (stop.stop_requested()) throw FolderZipStopped();
}

std::uint32_t crc32OfHandle(platform::FileHandle& handle, std::vector<std::uint8_t>& buffer) {
    Crc32 crc;
    for (;;) {
        std::size_t n = platform::posixRead(handle.fileDescriptor(), buffer.data(), buffer.size(), handle.path());
        if (n == 0) break;
        crc.update(buffer.data(), n);
    }
    try {
        handle.close();
    } catch (...) {
        // Nothing was written through it; a failed close changes nothing about the bytes read.
    }
    return crc.value();
}

bool isPermissionError(const platform::FileSystemError& e) { return e.posixCode() == EACCES || e.posixCode() == EPERM; }

// The member opened through the folder tree, proven to be the file the listing saw. A step that
// is now a link, or anything else in the member's place, fails the archive with 28; running out
// of descriptors and the permission errors are thrown as they are (the copy leaves an
// unreadable member out).
platform::FileHandle openMember(platform::FolderTree& tree, const Entry& entry) {
    std::optional<platform::FileHandle> handle;
    try {
        handle.emplace(tree.openFile(entry.relativePath));
    } catch (const platform::FileSystemError& e) {
        if (platform::isResourceExhaustion(e) || isPermissionError(e)) throw;
        throw shareIntakeError(ShareIntakeErrorCode::memberMovedOrReplaced, displayName(entry.relativePath));
    }
    if (platform::identityOf(*handle) != entry.identity)
        throw shareIntakeError(ShareIntakeErrorCode::memberMovedOrReplaced, displayName(entry.relativePath));
    return std::move(*handle);
}

// Copies exactly entry.size bytes of the member into out and returns their checksum, taken on
// the way: each member is read once. The member must still be what the listing saw once its last
// byte is read, with the size and modification time that its headers carry: one that shrank,
// grew or was written to meanwhile would be stored torn, so the archive is abandoned instead.
std::uint32_t copyMember(platform::FileHandle& in, const Entry& entry, platform::FileHandle& out,
                         std::vector<std::uint8_t>& buffer, ProgressMeter& meter, const std::stop_token& stop) {
    Crc32 crc;
    std::uint64_t remaining = entry.size;
    while (remaining > 0) {
        stopIfRequested(stop);
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
        std::size_t n = in.read(buffer.data(), want);
        if (n == 0) {  // shrank
            throw shareIntakeError(ShareIntakeErrorCode::memberChangedWhileArchiving, displayName(entry.relativePath));
        }
        crc.update(buffer.data(), n);
        out.write(buffer.data(), n);
        remaining -= n;
        meter.add(2 * std::uint64_t(n));  // read and written
    }
    const platform::FileAttributes now = platform::attributesOf(in);
    if (now.size != std::int64_t(entry.size) || now.modificationNanoseconds != entry.modifiedNanoseconds)
        throw shareIntakeError(ShareIntakeErrorCode::memberChangedWhileArchiving, displayName(entry.relativePath));
    in.close();
    return crc.value();
}

// A member name longer than its field holds: the archive cannot be written as it is, as when an
// offset does not fit.
platform::NSError nameTooLong(const Entry&) { return shareIntakeError(ShareIntakeErrorCode::archiveTooLargeAtMember); }

// Whether the archive fits its fields is known from the listing, which has every size: the
// checks the writing makes, on the members in the order they will go in, before a byte of the
// archive is written (a folder of many gigabytes is refused at once, not after gigabytes).
void refuseWhatCannotFit(const std::vector<Entry>& members, const std::vector<Entry>& folders,
                         const FolderZipOptions& limits) {
    std::uint64_t offset = 0;
    std::uint64_t directory = 0;
    auto place = [&](const Entry& entry) {
        if (entry.path.size() > limits.maxNameLength) throw nameTooLong(entry);
        if (offset > limits.maxOffset) throw shareIntakeError(ShareIntakeErrorCode::archiveTooLargeAtMember);
        offset += 30 + entry.path.size() + std::uint64_t(entry.size);
        directory += 46 + entry.path.size();
    };
    for (const Entry& folder : folders) place(folder);
    for (const Entry& member : members) place(member);
    if (offset > limits.maxOffset) throw shareIntakeError(ShareIntakeErrorCode::archiveTooLargeAtDirectory);
    if (offset + directory > limits.maxOffset) throw shareIntakeError(ShareIntakeErrorCode::archiveTooLargeAtEnd);
}

// An archive without a single entry is one unzip refuses ("zipfile is empty"), so the server's
// recipe would fail on a folder that is merely empty: such a folder travels as its own entry,
// "./", which unzips into the very folder it is unzipped into.
void addRootWhenEmpty(std::vector<Entry>& folders, const std::vector<Entry>& members, const Entry& root) {
    if (members.empty() && folders.empty()) folders.push_back(root);
}

}  // namespace

std::string folderArchiveName(std::string_view displayName) {
    std::string name = travellingName(displayName);
    if (platform::text::trimmed(displayName).empty()) name = "shared-folder";
    if (!platform::text::hasSuffix(platform::text::lowercased(name), ".zip")) name += ".zip";
    return name;
}

std::uint32_t crc32OfFile(const std::string& path) {
    std::vector<std::uint8_t> buffer(kChunkSize, 0);
    platform::FileHandle handle = platform::FileHandle::forReading(path, false);
    return crc32OfHandle(handle, buffer);
}

TempItem archiveDirectoryToTemp(const platform::URL& url, std::string_view displayName,
                                const std::string& temporaryDirectory, const FolderZipOptions& options) {
    const FolderZipOptions& limits = options;
    const std::string root = platform::standardizedPath(url.path());
    const std::stop_token& stop = options.stop;

    // The folder is held open from here on: it is the folder walked and read, whatever its
    // path names meanwhile.
    std::optional<platform::FolderTree> tree;
    try {
        tree.emplace(platform::FolderTree::open(root));
    } catch (const platform::FileSystemError&) {
        throw shareIntakeError(ShareIntakeErrorCode::folderNotEnumerable);
    }
    const std::string rootPrefix = tree->path() == "/" ? tree->path() : tree->path() + "/";
    Entry rootEntry;  // the folder itself, as the entry of a folder that holds nothing to archive
    rootEntry.path = "./";
    std::uint32_t rootPermissions = 0700;
    try {
        const platform::FileAttributes attributes = platform::attributesOfItemFollowingLinks(tree->path());
        rootPermissions = attributes.permissions;
        rootEntry.modified = dosDateTime(attributes.modificationNanoseconds / 1000000000);
    } catch (const std::exception&) {}
    rootEntry.externalAttributes = folderAttributes(rootPermissions);

    // Collect the members. What the walk cannot read (no permission) is left out and said;
    // what vanished since its folder was read is no longer part of it. Running out of
    // descriptors or memory is not a property of the tree, and passing over what it hid would
    // send an incomplete archive as if it were whole.
    std::vector<LeftOutMember> leftOut;
    std::unordered_set<std::string> unreadableFolders;  // as on disk
    bool walkFailed = false;
    auto onWalkError = [&](const std::string& path, const platform::NSError& error) {
        if (platform::isResourceExhaustion(error)) {
            walkFailed = true;
            return false;
        }
        const auto* fsError = dynamic_cast<const platform::FileSystemError*>(&error);
        if (fsError && fsError->posixCode() == ENOENT) return true;
        const std::string name =
            path.compare(0, rootPrefix.size(), rootPrefix) == 0 ? path.substr(rootPrefix.size()) : path;
        bool folder = false;
        try {
            folder = platform::attributesOfItem(path).type == platform::FileAttributes::Type::directory;
        } catch (const std::exception&) {}
        if (folder) unreadableFolders.insert(name);
        leftOut.push_back({tarvo::displayName(name) + (folder ? "/" : ""), std::string(kLeftOutUnreadable)});
        return true;
    };
    auto enumerator = platform::DirectoryEnumerator::make(*tree, onWalkError);
    if (!enumerator) throw shareIntakeError(ShareIntakeErrorCode::folderNotEnumerable);

    std::vector<std::uint8_t> buffer(kChunkSize, 0);
    std::vector<Entry> entries;
    // Every folder, so that one that holds no member still arrives as a folder; and those that
    // hold anything at all on disk, so that a folder whose name cannot travel is named when
    // nothing below it is.
    std::vector<Entry> folders;
    std::vector<std::string> unsafeFolders;
    std::unordered_set<std::string> holdingSomething;
    while (auto item = enumerator->nextObject()) {
        stopIfRequested(stop);
        if (const auto slash = item->relativePath.rfind('/'); slash != std::string::npos) {
            holdingSomething.insert(item->relativePath.substr(0, slash));
        }
        if (item->isDirectory) {
            if (auto name = memberName(item->relativePath)) {
                Entry folder;
                folder.relativePath = item->relativePath;
                folder.identity = item->identity;
                folder.path = std::move(*name) + "/";
                folder.modified = dosDateTime(item->modificationSeconds);
                folder.externalAttributes = folderAttributes(item->permissions);
                folders.push_back(std::move(folder));
            } else {
                unsafeFolders.push_back(item->relativePath);
            }
            continue;
        }
        // A link is never followed: it could carry files from outside the folder.
        if (item->isSymbolicLink) {
            leftOut.push_back({tarvo::displayName(item->relativePath), std::string(kLeftOutLink)});
            continue;
        }
        if (!item->isRegularFile) {
            leftOut.push_back({tarvo::displayName(item->relativePath), std::string(kLeftOutNotAFile)});
            continue;
        }
        auto name = memberName(item->relativePath);
        if (!name) {
            leftOut.push_back({tarvo::displayName(item->relativePath), std::string(kLeftOutUnsafeName)});
            continue;
        }
        if (item->fileSize > limits.maxMemberSize) {
            throw shareIntakeError(ShareIntakeErrorCode::memberTooLarge);
        }
        // Stop at the first member over the count: a huge tree is refused without reading
        // every file in it or holding all of its entries.
        if (entries.size() >= limits.maxMemberCount) throw shareIntakeError(ShareIntakeErrorCode::tooManyMembers);
        Entry entry;
        entry.relativePath = item->relativePath;
        entry.identity = item->identity;
        entry.path = std::move(*name);
        entry.size = static_cast<std::uint32_t>(item->fileSize);
        entry.modified = dosDateTime(item->modificationSeconds);
        entry.modifiedNanoseconds = item->modificationSeconds * 1000000000 + item->modificationNanoseconds;
        entry.externalAttributes = externalAttributes(item->permissions);
        entries.push_back(std::move(entry));
    }
    if (walkFailed) throw shareIntakeError(ShareIntakeErrorCode::folderNotEnumerable);
    enumerator.reset();
    for (const std::string& folder : unsafeFolders) {
        if (holdingSomething.count(folder) == 0) {
            leftOut.push_back({tarvo::displayName(folder) + "/", std::string(kLeftOutUnsafeName)});
        }
    }
    std::erase_if(folders, [&](const Entry& folder) { return unreadableFolders.count(folder.relativePath) != 0; });
    std::vector<Entry> folderMembers = folderEntries(folders);
    if (entries.size() + folderMembers.size() > limits.maxMemberCount) {
        throw shareIntakeError(ShareIntakeErrorCode::tooManyMembers);
    }
    addRootWhenEmpty(folderMembers, entries, rootEntry);

    // Unzipping keeps one file per name: two members whose names meet (conf\app.ini beside
    // conf/app.ini, two names repaired to the same text) or a file where another member needs a
    // folder would lose one of them without a word.
    {
        std::unordered_map<std::string_view, std::size_t> byName;
        byName.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto [at, inserted] = byName.emplace(entries[i].path, i);
            if (!inserted) {
                throw shareIntakeError(ShareIntakeErrorCode::memberNamesMeet,
                                       tarvo::displayName(entries[at->second].relativePath) + " and " +
                                           tarvo::displayName(entries[i].relativePath));
            }
        }
        auto named = [](const Entry& entry) {
            const bool folder = entry.path.ends_with('/');
            return tarvo::displayName(entry.relativePath) + (folder ? "/" : "");
        };
        // A file where a member needs a folder: the folders members lie in, and the empty
        // folders themselves.
        auto needsFolders = [&](const Entry& entry, std::string_view name) {
            for (std::size_t slash = name.find('/'); slash != std::string_view::npos;
                 slash = name.find('/', slash + 1)) {
                if (auto at = byName.find(name.substr(0, slash)); at != byName.end()) {
                    throw shareIntakeError(ShareIntakeErrorCode::memberNamesMeet,
                                           named(entries[at->second]) + " and " + named(entry));
                }
            }
        };
        for (const Entry& entry : entries) needsFolders(entry, entry.path);
        for (const Entry& folder : folderMembers) needsFolders(folder, folder.path);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return platform::text::localizedStandardCompare(a.path, b.path) < 0;
    });
    refuseWhatCannotFit(entries, folderMembers, limits);
    if (limits.afterListing) limits.afterListing();
    stopIfRequested(stop);

    // The listing gives the whole work: each member read, and the archive (headers, names and
    // members) written.
    std::uint64_t memberBytes = 0;
    std::uint64_t archiveBytes = 22;
    for (const Entry& entry : entries) {
        memberBytes += entry.size;
        archiveBytes += archiveShare(entry);
    }
    for (const Entry& folder : folderMembers) archiveBytes += archiveShare(folder);
    ProgressMeter meter(options.progress, options.progressStepBytes);
    meter.start(memberBytes + archiveBytes, archiveBytes);

    if (limits.beforeCopying) limits.beforeCopying();
    stopIfRequested(stop);
    // An archive that cannot fit the temporary folder is refused before it fills the folder
    // for nothing.
    auto& fileManager = platform::FileManager::defaultManager();
    if (const auto available = fileManager.availableCapacity(temporaryDirectory);
        available && archiveBytes > *available) {
        throw temporaryFolderFullError(archiveBytes, available);
    }

    // Write the archive: the folders' entries first, then the files'. Each file's local header
    // goes out before its bytes, with its checksum written into it once the copy has taken it.
    const std::string archiveName = folderArchiveName(displayName);
    const std::string archivePath = makeTemporaryFilePath(temporaryDirectory, "_", archiveName);
    platform::FileHandle out = platform::FileHandle::creatingForWriting(archivePath, platform::FileAccess::ownerOnly);
    std::vector<Entry> archived;  // the members that made it in, each moved here from the listing
    archived.reserve(entries.size());
    try {
        std::uint64_t offset = 0;
        auto writeFolder = [&](Entry& folder) {
            if (folder.path.size() > limits.maxNameLength) throw nameTooLong(folder);
            if (offset > limits.maxOffset) throw shareIntakeError(ShareIntakeErrorCode::archiveTooLargeAtMember);
            const std::string header = localHeader(folder.path, 0, 0, folder.modified);
            folder.localOffset = static_cast<std::uint32_t>(offset);
            out.write(header.data(), header.size());
            meter.add(header.size());
            offset += header.size();
        };
        for (Entry& folder : folderMembers) writeFolder(folder);
        for (Entry& entry : entries) {
            std::optional<platform::FileHandle> in;
            try {
                in.emplace(openMember(*tree, entry));
            } catch (const platform::FileSystemError& e) {
                if (!isPermissionError(e)) throw;
                // A file the person cannot read is left out, like a folder they cannot read.
                leftOut.push_back({tarvo::displayName(entry.relativePath), std::string(kLeftOutUnreadable)});
                meter.leaveOut(entry.size + archiveShare(entry), archiveShare(entry));
                continue;
            }
            if (entry.path.size() > limits.maxNameLength) throw nameTooLong(entry);
            if (offset > limits.maxOffset) throw shareIntakeError(ShareIntakeErrorCode::archiveTooLargeAtMember);
            const std::string header = localHeader(entry.path, 0, entry.size, entry.modified);
            entry.localOffset = static_cast<std::uint32_t>(offset);
            out.write(header.data(), header.size());
            meter.add(header.size());
            entry.crc32 = copyMember(*in, entry, out, buffer, meter, stop);
            std::string crc;
            put32(crc, entry.crc32);
            out.writeAt(offset + kLocalHeaderCrcOffset, crc.data(), crc.size());
            offset += header.size() + entry.size;
            archived.push_back(std::move(entry));
        }
        // A folder whose files were all left out once listed still arrives, as its own entry.
        if (archived.empty() && folderMembers.empty()) {
            folderMembers.push_back(rootEntry);
            meter.addToArchive(archiveShare(rootEntry));
            writeFolder(folderMembers.back());
        }
        const std::uint64_t directoryStart = offset;
        if (directoryStart > limits.maxOffset) throw shareIntakeError(ShareIntakeErrorCode::archiveTooLargeAtDirectory);
        std::string directory;
        for (const Entry& folder : folderMembers) appendCentralHeader(directory, folder);
        for (const Entry& entry : archived) appendCentralHeader(directory, entry);
        out.write(directory.data(), directory.size());
        meter.add(directory.size());
        const std::uint64_t endOffset = directoryStart + directory.size();
        if (endOffset > limits.maxOffset) throw shareIntakeError(ShareIntakeErrorCode::archiveTooLargeAtEnd);
        const std::string end =
            endRecord(archived.size() + folderMembers.size(), static_cast<std::uint32_t>(endOffset - directoryStart),
                      static_cast<std::uint32_t>(directoryStart));
        out.write(end.data(), end.size());
        out.close();
        meter.finish();
    } catch (...) {
        // An archive that is not whole must not be mistaken for one.
        try {
            out.close();
        } catch (...) {}
        try {
            fileManager.removeItem(archivePath);
        } catch (...) {}
        // Out of space all the same (something else filled the folder meanwhile): said with what
        // the archive needed and what the folder has free now that it is gone.
        try {
            throw;
        } catch (const platform::FileSystemError& e) {
            if (e.posixCode() == ENOSPC || e.posixCode() == EDQUOT) {
                throw temporaryFolderFullError(archiveBytes, fileManager.availableCapacity(temporaryDirectory));
            }
        } catch (...) {}
        throw;
    }
    std::stable_sort(leftOut.begin(), leftOut.end(),
                     [](const LeftOutMember& a, const LeftOutMember& b) { return a.name < b.name; });
    // What arrives under another name: the members, and the folders (every folder that could be
    // read arrives, with what it holds or as an entry of its own).
    std::vector<RenamedMember> renamed;
    std::unordered_set<std::string> seen;
    for (const Entry& entry : archived) noteRenamed(entry.relativePath, false, renamed, seen);
    for (const Entry& folder : folders) noteRenamed(folder.relativePath, true, renamed, seen);
    std::stable_sort(renamed.begin(), renamed.end(),
                     [](const RenamedMember& a, const RenamedMember& b) { return a.name < b.name; });
    // And the folder's own name, first, when the archive's does not carry it as it stands.
    if (travellingName(displayName) != displayName && !platform::text::trimmed(displayName).empty()) {
        renamed.insert(renamed.begin(), RenamedMember{tarvo::displayName(displayName) + "/", archiveName});
    }
    const std::uint32_t permissions = archivePermissions(rootPermissions, archived, folders);
    return TempItem{platform::URL::fileURL(archivePath),
                    archiveName,
                    "application/zip",
                    std::move(leftOut),
                    std::move(renamed),
                    permissions};
}

}  // namespace tarvo
