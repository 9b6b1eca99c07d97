#pragma once
// Whole-file reads, the way the platform's data-from-contents-of-file call works: all or
// nothing.
#include <optional>
#include <string>

namespace platform {

// The bytes of the regular file at path, or nullopt when it is missing, is not a regular
// file (a directory, a FIFO, a device) or cannot be read completely.
std::optional<std::string> readFileContents(const std::string& path);

// Why a whole-file read failed, in a person's words: "there is no such file" (then missing is
// true), "it is a folder", "it is not a regular file", or the system's reason ("Permission
// denied").
struct FileReadProblem {
    bool missing = false;
    std::string reason;
};

// The same read, telling why it failed.
std::optional<std::string> readFileContents(const std::string& path, FileReadProblem& problem);

}  // namespace platform
