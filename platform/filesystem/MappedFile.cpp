/*
 * Gives a file's bytes read-only in one of two ways. A regular, non-empty file is mapped privately
 * into memory. Anything else, or a file whose mapping fails, is read to its end into a heap
 * buffer. bytes() returns whichever of the two holds the data. The moves hand the mapping over and
 * clear the source, so only one object ever unmaps it.
 */
#include "platform/filesystem/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/filesystem/FileHandle.h"
#include "platform/filesystem/FileSystemError.h"

namespace platform {

MappedFile MappedFile::open(const std::string& path) {
    FileHandle handle = FileHandle::forReading(path);
    struct stat st {};
    if (::fstat(handle.fileDescriptor(), &st) != 0) throw fileReadError(errno, path);

    MappedFile file;
    // An empty or non-regular file skips mapping and falls through to reading, since its size says
    // nothing.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        void* p =
            ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, handle.fileDescriptor(), 0);
        if (p != MAP_FAILED) {
            file.map_ = p;
            file.mapLength_ = static_cast<std::size_t>(st.st_size);
            return file;
        }
    }
    // Not mappable (empty, special or synthetic files): read until the end.
    std::vector<std::uint8_t> buffer;
    std::size_t used = 0;
    for (;;) {
        // Keeps at least 64 KiB of room past used: from empty the buffer becomes 65536, and after
        // 65536 bytes it grows to 131072.
        if (buffer.size() - used < 65536) buffer.resize(used + 65536);
        std::size_t n = handle.read(buffer.data() + used, buffer.size() - used);
        // A read of zero bytes ends the loop as the end of the file.
        if (n == 0) break;
        used += n;
    }
    // Drops the unused room so heap_ holds exactly the bytes read.
    buffer.resize(used);
    file.heap_ = std::move(buffer);
    return file;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : map_(other.map_), mapLength_(other.mapLength_), heap_(std::move(other.heap_)) {
    // Cleared so the moved-from object's destructor does not unmap what this one now owns.
    other.map_ = nullptr;
    other.mapLength_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // Unmaps any mapping this object held before taking over the other's.
        release();
        map_ = other.map_;
        mapLength_ = other.mapLength_;
        heap_ = std::move(other.heap_);
        other.map_ = nullptr;
        other.mapLength_ = 0;
    }
    return *this;
}

MappedFile::~MappedFile() { release(); }

// Only the mapping needs freeing here; heap_ frees itself.
void MappedFile::release() noexcept {
    if (map_) ::munmap(map_, mapLength_);
    map_ = nullptr;
    mapLength_ = 0;
}

std::span<const std::uint8_t> MappedFile::bytes() const noexcept {
    // A mapping wins over heap_; an empty file has neither and gives an empty span.
    if (map_) return {static_cast<const std::uint8_t*>(map_), mapLength_};
    return {heap_.data(), heap_.size()};
}

}  // namespace platform
