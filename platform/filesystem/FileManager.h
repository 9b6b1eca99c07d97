#pragma once
// The file operations the programs need, on paths. Failures throw FileSystemError
// (NSCocoaErrorDomain file codes, with the errno and the path).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/filesystem/FileHandle.h"

namespace platform {

class FileManager {
public:
    static FileManager& defaultManager();

    // The program's temporary directory (created). Tests may point it elsewhere; nullopt
    // restores the default (paths::temporaryDirectory()).
    std::string temporaryDirectory() const;
    void setTemporaryDirectoryForTesting(std::optional<std::string> dir);

    // Follows symbolic links, like asking by URL. isDirectory receives the target's kind.
    bool fileExists(const std::string& path, bool* isDirectory = nullptr) const;
    // Why the file or folder at path (a link is followed) cannot be read as a whole, in words
    // for a person ("it is a named pipe (FIFO), not a file", "Permission denied", ...); nullopt
    // when it can be read.
    std::optional<std::string> unreadableReason(const std::string& path) const;
    // Removes a file, a link (not its target) or a whole folder tree.
    void removeItem(const std::string& path) const;
    // Copies the contents of the file at from (a link is followed) into a new file at to.
    // Fails when something exists at to, or when from is not a regular file. What is copied is
    // the file as it was opened, never more than the size it had then: a file written to
    // meanwhile (its size, modification time or change time differ once the bytes are copied)
    // fails with FileChangedError, since the copy would be torn; one larger than the free space
    // at to fails with OutOfSpaceError before a byte is written, as does a copy that runs out of
    // space. A failed copy leaves nothing at to.
    void copyItem(const std::string& from, const std::string& to, FileAccess access = FileAccess::standard) const;
    // Gives the regular file at from (a link is refused, not followed) a second name, to, on the same file
    // system: the one file under both names, no byte copied. With ownerOnly the file becomes the
    // owner's alone (under both names). Fails when something exists at to, or when the file
    // system cannot (to on another one: EXDEV).
    void linkItem(const std::string& from, const std::string& to, FileAccess access = FileAccess::standard) const;
    // The bytes a write by this process can still take on the file system of the folder at dir:
    // those anyone may write, never the blocks it keeps for root or another user, whoever runs
    // it; nothing when that cannot be told.
    std::optional<std::uint64_t> availableCapacity(const std::string& dir) const;
    // Tests step in here: called with the source's path once a copy has opened it and taken its
    // size, before a byte is copied, on the copying thread. Empty: nothing is called.
    void setCopyOpenedHookForTesting(std::function<void(const std::string& from)> hook);
    // Writes bytes to a sibling temporary file and renames it over path.
    void writeAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         FileAccess access = FileAccess::standard) const;
    void writeAtomically(const std::string& path, std::string_view bytes,
                         FileAccess access = FileAccess::standard) const;
    // The last folder of path gets the permissions of access; intermediate ones the standard.
    void createDirectory(const std::string& path, bool withIntermediateDirectories,
                         FileAccess access = FileAccess::standard) const;

    // The longest file name, in bytes, that the file system of dir accepts (255 when unknown).
    std::size_t maximumFileNameLength(const std::string& dir) const;

private:
    FileManager() = default;
    std::optional<std::string> temporaryOverride_;
};

// "/a/./b//c/../d/" -> "/a/b/d": removes ".", empty pieces and resolves ".." lexically
// (never above the root). A relative path stays relative.
std::string standardizedPath(std::string_view path);

}  // namespace platform
