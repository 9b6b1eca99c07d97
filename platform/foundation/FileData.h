#pragma once
// Whole-file reads, the way the platform's data-from-contents-of-file call works: all or
// nothing; and whole-file writes that put a new file in place.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The bytes of the regular file at path, or nullopt when it is missing, is not a regular
// file (a directory, a FIFO, a device) or cannot be read completely.
std::optional<std::string> readFileContents(const std::string& path);

// Why a whole-file read failed, in a person's words: "there is no such file" (then missing is
// true), "it is a folder", "it is a named pipe (FIFO), not a file" (or a device, a socket, "it is
// not a regular file"), "it is larger than 1048576 bytes" (then tooLarge is true), or the
// system's reason ("Permission denied").
struct FileReadProblem {
    bool missing = false;
    bool tooLarge = false;
    std::string reason;
};

// The same read, telling why it failed.
std::optional<std::string> readFileContents(const std::string& path, FileReadProblem& problem);
// The same read of a file that may hold at most maxBytes: a larger one is refused before it is
// read, and one that grows past the bound while it is read is refused as soon as it does, so the
// bytes held never exceed maxBytes and a little more.
std::optional<std::string> readFileContents(const std::string& path, FileReadProblem& problem, std::size_t maxBytes);

// Standard input read to its end, or nullopt when it cannot be read; then problem says why
// ("standard input is closed", "standard input is a folder", or the system's reason). Past
// maxBytes the read stops, having read one byte more at most (a file given as standard input
// that is larger is refused before it is read), with tooLarge set and the reason "standard
// input is larger than N bytes".
std::optional<std::string> readStandardInput(FileReadProblem& problem,
                                             std::size_t maxBytes = static_cast<std::size_t>(-1));

// Writes bytes as the file at path: into a new file beside it, then moved into place, so that
// nobody reads half a file. A link at path is refused (linkInPlaceProblem), neither followed
// nor replaced: it is not the writer's (/dev/stdout is the system's). The new file gets the
// permission bits of the user's own file it replaces (replacingFileMode), whatever the umask,
// else the usual ones (0666 less the umask); it has them, or fewer, from the moment it is made,
// so a private file is never open to others while it is written. A path that is neither a
// file nor a link (a folder, a named pipe, a device, a socket) is refused as the reads name it
// ("it is a named pipe (FIFO), not a file"), never opened: a pipe nobody reads would block the
// writer for good. Nothing when written; else why not, and nothing is left behind.
std::optional<std::string> writeFileReplacing(const std::string& path, std::string_view bytes);

// Why writeFileReplacing refuses path for the link found there ("it is a link (to
// /proc/self/fd/1), not a file: ..."); nullopt when there is none. A program that writes a file
// at the end of its work asks first, so that nothing runs for a file that cannot be written.
std::optional<std::string> linkInPlaceProblem(const std::string& path);

// The permission bits of a file written in place of one with mode replacedMode: its read, write
// and execute bits, never a set-user-id, set-group-id or sticky bit (what is written is data).
unsigned replacingFileMode(unsigned replacedMode);

}  // namespace platform
