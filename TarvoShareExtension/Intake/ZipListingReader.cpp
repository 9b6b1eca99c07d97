/*
 * Reads a zip archive's file list from its central directory alone. findDirectory finds the end
 * record near the tail and reads where the directory starts and how many records it claims;
 * walkRecords steps from record to record, decoding each name; fileEntryPath drops directories and
 * names that clean up to nothing. listZipEntries stops after `limit` file entries, while
 * summarizeZipArchive walks on to count every file and its bytes, keeping the shallowest `limit`
 * in a heap. All reads go through the bounded little-endian readers, so short or malformed data
 * ends a walk early.
 */
#include "TarvoShareExtension/Intake/ZipListingReader.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "platform/filesystem/MappedFile.h"
#include "platform/foundation/Text.h"

namespace tarvo {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50u;
constexpr std::uint32_t kCentralSignature = 0x02014B50u;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
// Reaches back over the 22-byte end record plus the longest comment a 16-bit length gives: 22 +
// 65535 = 65557 bytes fit within it.
constexpr std::size_t kSearchWindow = 66000;

// Each byte becomes one character. A byte of 0x80 or more becomes two bytes: 0xE9 gives 0xC3 0xA9.
// The output is therefore at most twice the input, as reserved.
std::string latin1ToUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::uint16_t readUInt16LE(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Comparing offset with the size first keeps the subtraction from wrapping. With size 10 and
    // offset 9, only 1 byte is left, so the result is 0.
    if (offset > bytes.size() || bytes.size() - offset < 2) return 0;
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t readUInt32LE(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

std::string normalizeZipEntryPath(std::string_view path) {
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    s = platform::text::trimmed(s);
    std::string out;
    std::size_t start = 0;
    // The <= lets the piece after the final slash, or the whole string, be taken; start then ends
    // one past the size.
    while (start <= s.size()) {
        std::size_t end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        std::string_view piece(s.data() + start, end - start);
        start = end + 1;
        // Pieces are dropped, not resolved: ./a\b/../__MACOSX/c becomes a/b/c, so ".." never
        // climbs above the root. Any piece beginning with __MACOSX is dropped.
        if (piece.empty() || piece == "." || piece == ".." || piece.substr(0, 8) == "__MACOSX") continue;
        if (!out.empty()) out += '/';
        out += piece;
    }
    return out;
}

namespace {

// Where the central directory starts and how many records the end record counts (0: unknown);
// nothing when no usable end record is found.
struct DirectoryStart {
    std::size_t offset = 0;
    std::uint16_t total = 0;
};

std::optional<DirectoryStart> findDirectory(std::span<const std::uint8_t> data) {
    const std::size_t length = data.size();
    if (length < kEndRecordSize) return std::nullopt;
    // The end record nearest the end of the file, within the window a maximal comment allows.
    const std::size_t window = std::min<std::size_t>(length, kSearchWindow);
    std::size_t end = length;  // "not found"
    // Scans backwards from the last offset where four bytes fit, down to the window's start. The
    // match nearest the end is taken, and no earlier one is tried.
    for (std::size_t candidate = length - 4;; --candidate) {
        if (readUInt32LE(data, candidate) == kEndSignature) {
            end = candidate;
            break;
        }
        if (candidate == length - window) break;
    }
    // If that nearest signature leaves fewer than 22 bytes for its record, nothing is found.
    if (end == length || length - end < kEndRecordSize) return std::nullopt;
    const std::uint32_t directoryOffset = readUInt32LE(data, end + 16);
    // Refusing an offset at or past the end keeps length - offset from wrapping in walkRecords.
    if (directoryOffset >= length) return std::nullopt;
    return DirectoryStart{directoryOffset, readUInt16LE(data, end + 10)};
}

// Walks the central directory's records from offset until a structure problem or until visit
// (decoded name, CRC-32, uncompressed size) returns false.
template <class Visit>
void walkRecords(std::span<const std::uint8_t> data, std::size_t offset, Visit visit) {
    const std::size_t length = data.size();
    // Each turn needs a whole fixed header that begins with the record signature. Anything else
    // ends the walk quietly, including reaching the end record.
    while (length - offset >= kCentralHeaderSize && readUInt32LE(data, offset) == kCentralSignature) {
        const std::uint32_t crc = readUInt32LE(data, offset + 16);
        const std::uint32_t size = readUInt32LE(data, offset + 24);
        const std::size_t nameLength = readUInt16LE(data, offset + 28);
        const std::size_t extraLength = readUInt16LE(data, offset + 30);
        const std::size_t commentLength = readUInt16LE(data, offset + 32);
        const std::size_t nameStart = offset + kCentralHeaderSize;
        if (nameLength > length - nameStart) break;

        std::string_view raw(reinterpret_cast<const char*>(data.data() + nameStart), nameLength);
        // A name that is not valid UTF-8 is read one byte per character, so every name handed on
        // is UTF-8.
        const std::string name = platform::text::isValidUTF8(raw) ? std::string(raw) : latin1ToUTF8(raw);
        if (!visit(name, crc, size)) break;
        // The next record follows the name, extra field and comment. A sum past the data stops the
        // walk, which keeps offset at most length.
        const std::size_t next = nameStart + nameLength + extraLength + commentLength;
        if (next > length) break;  // the walk would leave the file: nothing more to read
        offset = next;
    }
}

// The file entry a record's name stands for: nothing for a directory or a name that cleans up
// to nothing.
std::optional<std::string> fileEntryPath(const std::string& name) {
    // The trailing slash is checked before cleaning, because cleaning would strip it.
    if (!name.empty() && name.back() == '/') return std::nullopt;
    std::string path = normalizeZipEntryPath(name);
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace

std::vector<ArtifactArchiveEntry> listZipEntries(std::span<const std::uint8_t> data, std::size_t limit) {
    std::vector<ArtifactArchiveEntry> entries;
    const std::optional<DirectoryStart> directory = findDirectory(data);
    if (!directory) return entries;
    // A count of 0 means no count, so only limit caps the listing. For example, a total of 3 with
    // a limit of 10 gives a cap of 3, and a limit of 0 returns before any walk.
    const std::size_t cap = directory->total == 0 ? limit : std::min<std::size_t>(directory->total, limit);
    if (cap == 0) return entries;
    walkRecords(data, directory->offset, [&](const std::string& name, std::uint32_t crc, std::uint32_t size) {
        if (auto path = fileEntryPath(name)) entries.push_back({std::move(*path), crc, size});
        return entries.size() < cap;
    });
    return entries;
}

std::vector<ArtifactArchiveEntry> listZipEntries(const platform::URL& url, std::size_t limit) {
    const platform::MappedFile file = platform::MappedFile::open(url.path());
    return listZipEntries(file.bytes(), limit);
}

ZipArchiveSummary summarizeZipArchive(std::span<const std::uint8_t> data, std::size_t limit,
                                      const ZipRecordNameVisitor& eachName) {
    ZipArchiveSummary summary;
    const std::optional<DirectoryStart> directory = findDirectory(data);
    if (!directory) return summary;

    // The listing kept so far as a heap whose top is the entry to give up first: the deepest,
    // the latest among equals. Each is (depth, index, entry).
    struct Kept {
        std::size_t depth;
        std::uint64_t index;
        ArtifactArchiveEntry entry;
    };
    // Ordering by (depth, index) puts the deepest entry, the latest among equals, on top of the
    // max-heap. Example with limit 2: a/b/c (3, 0) and x/y (2, 1) are kept; r (1, 2) is less than
    // the top a/b/c, which is replaced, leaving x/y and r.
    auto givenUpFirst = [](const Kept& a, const Kept& b) {
        return std::tie(a.depth, a.index) < std::tie(b.depth, b.index);
    };
    std::vector<Kept> kept;
    walkRecords(data, directory->offset, [&](const std::string& name, std::uint32_t crc, std::uint32_t size) {
        if (eachName) eachName(name);
        auto path = fileEntryPath(name);
        if (!path) return true;
        const std::uint64_t index = summary.fileCount++;
        // The total saturates: when adding size would carry past UINT64_MAX, it stays at
        // UINT64_MAX.
        summary.totalBytes = size > UINT64_MAX - summary.totalBytes ? UINT64_MAX : summary.totalBytes + size;
        const std::size_t depth = static_cast<std::size_t>(std::count(path->begin(), path->end(), '/')) + 1;
        Kept next{depth, index, {std::move(*path), crc, size}};
        if (kept.size() < limit) {
            kept.push_back(std::move(next));
            std::push_heap(kept.begin(), kept.end(), givenUpFirst);
        } else if (!kept.empty() && givenUpFirst(next, kept.front())) {
            std::pop_heap(kept.begin(), kept.end(), givenUpFirst);
            kept.back() = std::move(next);
            std::push_heap(kept.begin(), kept.end(), givenUpFirst);
        }
        // With a count, the walk stops after that many file entries, since directory records are
        // not counted in fileCount.
        return directory->total == 0 || summary.fileCount < directory->total;
    });
    // Sorting by index restores central-directory order, which the heap lost.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.index < b.index; });
    summary.listing.reserve(kept.size());
    for (Kept& k : kept) summary.listing.push_back(std::move(k.entry));
    return summary;
}

ZipArchiveSummary summarizeZipArchive(const platform::URL& url, std::size_t limit,
                                      const ZipRecordNameVisitor& eachName) {
    const platform::MappedFile file = platform::MappedFile::open(url.path());
    return summarizeZipArchive(file.bytes(), limit, eachName);
}

}  // namespace tarvo
