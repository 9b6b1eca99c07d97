#pragma once
// A folder held open, and the files below it opened through it. Each step of a relative path
// is opened from the folder before it, never following a link, so a file opened here lies in
// this folder's tree as it was opened: renaming the folder, or swapping one of its subfolders
// for a link to somewhere else, cannot lead an open outside it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filesystem/FileHandle.h"

namespace platform {

// Which file an open descriptor or a walked entry is: two names of the same file (hard links)
// share it, and a file put in another's place does not.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

class FolderTree {
public:
    // Opens the folder at path; a link as the folder itself is followed, like opening a folder
    // by its URL. Throws FileSystemError (ENOTDIR when it is not a folder).
    static FolderTree open(const std::string& path);
    ~FolderTree();
    FolderTree(FolderTree&& other) noexcept;
    FolderTree& operator=(FolderTree&&) = delete;
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    // The path it was opened by, without trailing "/".
    const std::string& path() const noexcept { return path_; }
    int fileDescriptor() const noexcept { return fd_; }

    // The regular file at relativePath ("/"-separated names as they are on disk) opened for
    // reading. Throws FileSystemError naming path() + "/" + relativePath: ELOOP when a step is a
    // link, ENOTDIR when a folder on the way is not one, EINVAL for an empty, "." or ".." step
    // and for something that is not a regular file, and the open's own errno otherwise. The
    // folders of the last file's path stay open, so the files of one folder, opened one after
    // another, cost one call each.
    FileHandle openFile(std::string_view relativePath);

private:
    FolderTree(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    struct Level {
        std::string name;
        int fd = -1;
    };
    void closeLevelsFrom(std::size_t depth);

    int fd_ = -1;
    std::string path_;
    std::vector<Level> open_;  // the folders of the last path, outermost first
};

// The identity of an open file.
FileIdentity identityOf(const FileHandle& handle);

}  // namespace platform
