#include "platform/foundation/StandardStreams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

void holdClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free number, which is fd: the streams below it are open.
        const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) ::close(held);
    }
    ::signal(SIGPIPE, SIG_IGN);
}

std::optional<std::string> standardOutputProblem() {
    // The first flush that fails tells why; the buffer it could not write is gone after it.
    errno = 0;
    std::cout.flush();
    int error = errno;
    const bool flushed = std::fflush(stdout) == 0;
    if (error == 0) error = errno;
    if (flushed && std::cout && !std::ferror(stdout)) return std::nullopt;
    const int flags = ::fcntl(1, F_GETFL);
    if (error == EBADF || flags == -1 || (flags & O_ACCMODE) == O_RDONLY) {
        return std::string("standard output is closed");
    }
    if (error != 0) return std::string("standard output could not be written: ") + std::strerror(error);
    return std::string("standard output could not be written");
}

}  // namespace platform
