/*
 * Starts a server as a child process with posix_spawn, with its standard input and output on
 * close-on-exec pipes, and waits for the first line it prints. stop() closes the input pipe and
 * reaps the child, either waiting or sending signals depending on the Ending chosen at
 * construction. start() calls stop() first, so the same object can restart a server without
 * leaving the previous child behind.
 */
#include "tests/peer/ServerProcess.h"

#include "tests/support/ChildEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace peer {
namespace {

// Reads one line from fd within the time limit; what came so far when it ends or runs out.
std::string readLine(int fd, std::chrono::milliseconds limit) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // The timeout is at least 1 ms, so a remainder that rounds down to 0 (say 0.4 ms left)
        // still polls once instead of turning into a non-blocking poll.
        const int r = ::poll(&p, 1, static_cast<int>(std::max<long>(1, left.count())));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char c;
        // End of file or a read error stops early, and the partial line is returned as it is.
        if (::read(fd, &c, 1) <= 0) break;
        if (c == '\n') return line;
        line.push_back(c);
    }
    return line;
}

}  // namespace

std::string ServerProcess::start(std::vector<std::string> argv, const std::string& errorPath,
                                 std::chrono::milliseconds limit) {
    stop();
    int out[2];
    int in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("pipe2 failed");
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!errorPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        ::close(in[1]);
        throw std::runtime_error("could not start " + argv[0] + ": " + std::strerror(rc));
    }
    pid_ = pid;
    stdinWrite_ = in[1];
    const std::string line = readLine(out[0], limit);
    ::close(out[0]);
    return line;
}

void ServerProcess::stop() {
    if (stdinWrite_ >= 0) {
        ::close(stdinWrite_);
        stdinWrite_ = -1;
    }
    if (pid_ <= 0) return;
    int status = 0;
    if (ending_ == Ending::onEndOfInput) {
        // Under onEndOfInput, the closed pipe is the only stop signal, so this blocks until the
        // child exits, retrying when a signal interrupts the wait.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        return;
    }
    ::kill(pid_, SIGTERM);
    // SIGKILL is sent only if SIGTERM has not ended the child within two seconds; the waitpid that
    // follows reaps it either way.
    if (!tarvo_test::childEndsWithin(pid_, std::chrono::seconds(2))) ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
}

}  // namespace peer
