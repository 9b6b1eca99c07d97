#include "platform/foundation/FileData.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> readFileContents(const std::string& path) {
    FileReadProblem ignored;
    return readFileContents(path, ignored);
}

std::optional<std::string> readFileContents(const std::string& path, FileReadProblem& problem) {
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
    } else if (S_ISDIR(st.st_mode)) {
        problem.reason = "it is a folder";
    } else if (!S_ISREG(st.st_mode)) {
        problem.reason = "it is not a regular file";
    } else {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                bytes.append(buf, static_cast<std::size_t>(n));
            } else if (n == 0) {
                result = std::move(bytes);
                break;
            } else if (errno != EINTR) {
                problem.reason = std::strerror(errno);
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

}  // namespace platform
