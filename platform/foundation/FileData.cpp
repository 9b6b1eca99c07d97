#include "platform/foundation/FileData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>

namespace platform {

namespace {

// Reads fd to its end into bytes; the system's reason when a read fails. Stops, with
// tooLarge set, as soon as bytes holds more than maxBytes: no more than one byte past the
// bound is ever read, so what a pipe or a device sends beyond it stays unread.
std::optional<std::string> readToEnd(int fd, std::string& bytes, std::size_t maxBytes, bool& tooLarge) {
    char buf[65536];
    for (;;) {
        const std::size_t room = maxBytes - bytes.size();
        const std::size_t want = room >= sizeof buf ? sizeof buf : room + 1;
        const ssize_t n = ::read(fd, buf, want);
        if (n > 0) {
            bytes.append(buf, static_cast<std::size_t>(n));
            if (bytes.size() > maxBytes) {
                tooLarge = true;
                return std::nullopt;
            }
        } else if (n == 0) {
            return std::nullopt;
        } else if (errno != EINTR) {
            return std::string(std::strerror(errno));
        }
    }
}

// What stands at a path where a regular file was expected, as the share names it.
std::string notARegularFile(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a named pipe (FIFO), not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    return "it is not a regular file";
}

std::string largerThan(std::size_t maxBytes) { return "it is larger than " + std::to_string(maxBytes) + " bytes"; }

}  // namespace

std::optional<std::string> readFileContents(const std::string& path) {
    FileReadProblem ignored;
    return readFileContents(path, ignored);
}

std::optional<std::string> readFileContents(const std::string& path, FileReadProblem& problem) {
    return readFileContents(path, problem, static_cast<std::size_t>(-1));
}

std::optional<std::string> readFileContents(const std::string& path, FileReadProblem& problem, std::size_t maxBytes) {
    // O_NONBLOCK so that a FIFO put where a file is expected cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        problem.missing = error == ENOENT;
        problem.reason = error == ENOENT ? "there is no such file" : std::strerror(error);
        return std::nullopt;
    }
    std::optional<std::string> result;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem.reason = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem.reason = notARegularFile(st.st_mode);
    } else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        problem.tooLarge = true;
        problem.reason = largerThan(maxBytes);
    } else {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        bool tooLarge = false;
        if (auto failed = readToEnd(fd, bytes, maxBytes, tooLarge)) {
            problem.reason = std::move(*failed);
        } else if (tooLarge) {
            problem.tooLarge = true;
            problem.reason = largerThan(maxBytes);
        } else {
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string randomName() {
    static thread_local std::mt19937_64 engine(std::random_device{}());
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 10; ++i) s += kDigits[engine() % 36];
    return s;
}

}  // namespace

std::optional<std::string> readStandardInput(FileReadProblem& problem, std::size_t maxBytes) {
    problem = {};
    // A standard input the caller closed is held by /dev/null opened for writing only.
    const int flags = ::fcntl(0, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_WRONLY) {
        problem.reason = "standard input is closed";
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(0, &st) == 0 && S_ISDIR(st.st_mode)) {
        problem.reason = "standard input is a folder";
        return std::nullopt;
    }
    // A file given as standard input tells its size: one larger than the bound is refused
    // before it is read.
    if (S_ISREG(st.st_mode)) {
        const off_t at = ::lseek(0, 0, SEEK_CUR);
        if (at >= 0 && st.st_size > at && static_cast<std::uintmax_t>(st.st_size - at) > maxBytes) {
            problem.tooLarge = true;
            problem.reason = "standard input is larger than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
    }
    std::string bytes;
    bool tooLarge = false;
    if (auto failed = readToEnd(0, bytes, maxBytes, tooLarge)) {
        problem.reason = "standard input cannot be read: " + *failed;
        return std::nullopt;
    }
    if (tooLarge) {
        problem.tooLarge = true;
        problem.reason = "standard input is larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    return bytes;
}

unsigned replacingFileMode(unsigned replacedMode) { return replacedMode & 0777; }

std::optional<std::string> linkInPlaceProblem(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    const std::string to = n > 0 ? " (to " + target.substr(0, static_cast<std::size_t>(n)) + ")" : std::string();
    return "it is a link" + to + ", not a file: a link there is neither followed nor replaced";
}

std::optional<std::string> writeFileReplacing(const std::string& path, std::string_view bytes) {
    // A link there is someone's (/dev/stdout is the system's): written through, it could lead
    // anywhere; replaced, whatever used it would lose it.
    if (auto link = linkInPlaceProblem(path)) return link;
    struct stat existing {};
    const bool exists = ::lstat(path.c_str(), &existing) == 0;
    // A named pipe nobody reads (or a device that never takes its bytes) would hold the
    // program in its open or its writes, where nothing can stop it: only files are written.
    if (exists && !S_ISREG(existing.st_mode)) return notARegularFile(existing.st_mode);
    const std::filesystem::path target(path);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    const bool keepMode = exists && existing.st_uid == ::geteuid();
    const mode_t mode = keepMode ? static_cast<mode_t>(replacingFileMode(existing.st_mode)) : 0666;
    std::string fresh;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        fresh = folder + "/." + target.filename().string() + ".tarvo-" + randomName();
        // Made with its final mode, or less where the umask takes bits: a private file is never
        // open to others, not even while it is written.
        fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && (errno != EEXIST || attempt >= 16)) return std::string(std::strerror(errno));
    }
    // The mode it replaces is kept whatever the umask, before the first byte is written.
    bool ok = !keepMode || ::fchmod(fd, mode) == 0;
    int error = errno;
    if (ok) {
        ok = writeAll(fd, bytes);
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename() replaces the file at path and follows nothing.
    if (ok && ::rename(fresh.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(fresh.c_str());
        return std::string(std::strerror(error));
    }
    return std::nullopt;
}

}  // namespace platform
