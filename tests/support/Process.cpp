/*
 * Runs child programs for tests over three pipes. runProgram spawns, feeds standard input and
 * drains both outputs in one poll loop until they close, then reaps the child. RunningProgram
 * keeps the pipes open so a test can write, wait for text and finish later, and it kills the child
 * on destruction. runProgramLosingOutput and StalledReader start the program through /bin/sh to
 * send its output to /dev/full, to nothing, or into a FIFO the test fills. SIGPIPE is blocked
 * around writes and any one raised is consumed, so a child that stops reading never kills the
 * test.
 */
#include "tests/support/Process.h"

#include "tests/support/ChildEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// The process's own environment, the base every child's environment is merged into.
extern char** environ;

namespace tarvo_test {
namespace {

// Both ends close-on-exec: only the child's dup2'd copies survive exec, so no other child ever
// holds one of these ends open and end of file always arrives.
struct Pipe {
    int read = -1;
    int write = -1;
    // On failure both ends stay -1, which ok() reports.
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    bool ok() const { return read >= 0; }
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// Keeps each inherited NAME=value whose name is not overridden and appends the overrides, so with
// HOME=/d given, the parent's HOME is dropped and HOME=/d comes last.
std::vector<std::string> mergedEnvironment(const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> merged;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // Matching on the name plus "=" keeps PATHX when only PATH is overridden.
        for (const auto& variable : env) replaced = replaced || entry.rfind(variable.first + "=", 0) == 0;
        if (!replaced) merged.push_back(entry);
    }
    for (const auto& [name, value] : env) merged.push_back(name + "=" + value);
    return merged;
}

// The pointers borrow the strings' buffers, so the strings must outlive the spawn call; the
// trailing null ends the array as exec requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts program with the pipes' far ends as its standard input, output and error, args after
// its name and env merged into this process's environment; the child's ends are closed here
// whatever happened. 0 or the error number of the failed start.
int spawnWithPipes(pid_t& pid, const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& env, Pipe& in, Pipe& out, Pipe& err,
                   const posix_spawnattr_t& attributes) {
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = mergedEnvironment(env);
    std::vector<char*> argv = pointers(argvStrings);
    std::vector<char*> envp = pointers(envStrings);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; while it held a write end itself, its reads would never
    // see end of file.
    in.closeRead();
    out.closeWrite();
    err.closeWrite();
    return rc;
}

// Moves bytes until the child has closed both output pipes.
void exchange(Pipe& in, Pipe& out, Pipe& err, const std::string& input, ProcessResult& result) {
    std::size_t written = 0;
    // With nothing to send, the child sees end of input at once; otherwise writes are
    // non-blocking, so a large input cannot stall while the child waits for its full output pipe
    // to be drained.
    if (input.empty())
        in.closeWrite();
    else
        ::fcntl(in.write, F_SETFL, ::fcntl(in.write, F_GETFL) | O_NONBLOCK);
    char buffer[65536];
    while (out.read >= 0 || err.read >= 0) {
        // A closed end is -1, which poll ignores, leaving its revents 0.
        pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents) continue;
            Pipe& pipe = i == 0 ? out : err;
            // A read of 0 or a failure other than EINTR closes that pipe, and the loop ends once
            // both are closed.
            const ssize_t n = ::read(pipe.read, buffer, sizeof buffer);
            if (n > 0)
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                pipe.closeRead();
        }
        if (fds[2].revents) {
            const ssize_t n = ::write(in.write, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // A program that stops reading early (EPIPE) simply gets no more input.
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) in.closeWrite();
        }
    }
}

}  // namespace

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                         const std::vector<std::pair<std::string, std::string>>& env) {
    ProcessResult result;
    Pipe in, out, err;
    if (!in.ok() || !out.ok() || !err.ok()) {
        result.err = "cannot create pipes: " + std::string(std::strerror(errno));
        return result;
    }
    // A write to a program that has stopped reading raises SIGPIPE in this thread: hold it
    // blocked here (and consume it afterwards) while the child starts with the usual mask.
    sigset_t pipeSignal, oldMask;
    // SIGPIPE is blocked here rather than ignored, so the process-wide disposition stays
    // untouched.
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &oldMask);
    // A SIGPIPE pending before the run is not this run's, and it is left alone below.
    sigset_t pendingBefore;
    sigpending(&pendingBefore);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with the mask as it was before SIGPIPE was blocked here.
    posix_spawnattr_setsigmask(&attributes, &oldMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = spawnWithPipes(pid, program, args, env, in, out, err, attributes);
    posix_spawnattr_destroy(&attributes);

    if (rc != 0) {
        result.err = "cannot start " + program + ": " + std::strerror(rc);
    } else {
        exchange(in, out, err, input, result);
        // exchange can return on a poll failure with input still open; closing it here lets the
        // child see end of input before the blocking wait.
        in.closeWrite();
        int status = 0;
        pid_t waited;
        do {
            waited = ::waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        // A child ended by a signal leaves exitCode as it was.
        if (waited == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    }

    if (!sigismember(&pendingBefore, SIGPIPE)) {
        sigset_t pending;
        sigpending(&pending);
        const timespec now{0, 0};
        // A zero timeout consumes the SIGPIPE this run raised without waiting, before restoring
        // the old mask could deliver it.
        if (sigismember(&pending, SIGPIPE)) ::sigtimedwait(&pipeSignal, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    return result;
}

}  // namespace tarvo_test

namespace tarvo_test {

// Unlike runProgram, this gives the child SIGINT, SIGTERM and SIGPIPE at their default actions
// with nothing blocked, so a test's signal() reaches it whatever this process ignores or blocks.
RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args, Options options) {
    Pipe in, out, err;
    if (!in.ok() || !out.ok() || !err.ok()) throw std::runtime_error("cannot create pipes");
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int rc = spawnWithPipes(pid_, program, args, options.env, in, out, err, attributes);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    // The swaps move the kept ends out of the pipes, so the pipes' destructors do not close them.
    std::swap(in_, in.write);
    std::swap(out_, out.read);
    std::swap(err_, err.read);
}

RunningProgram::~RunningProgram() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
    // A child not yet reaped by finish is killed and reaped here, so no zombie outlives the
    // object.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
}

void RunningProgram::write(const std::string& text) {
    // A program that has gone no longer reads: its end shows in finish(), not here.
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    std::size_t written = 0;
    // Stops early on any error other than EINTR, EPIPE included, leaving the rest unwritten.
    while (in_ >= 0 && written < text.size()) {
        const ssize_t n = ::write(in_, text.data() + written, text.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            break;
    }
    sigset_t pending;
    sigpending(&pending);
    const timespec now{0, 0};
    if (sigismember(&pending, SIGPIPE)) ::sigtimedwait(&pipeSignal, nullptr, &now);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void RunningProgram::closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

void RunningProgram::closeOutput() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

void RunningProgram::signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
}

bool RunningProgram::pump(std::chrono::milliseconds slice, bool readOut) {
    // Standard output left unread never ends here, so only the streams read count.
    if ((!readOut || out_ < 0) && err_ < 0) return false;
    pollfd fds[2] = {{readOut ? out_ : -1, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(slice.count())) <= 0) return true;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
        if (!fds[i].revents) continue;
        int& fd = i == 0 ? out_ : err_;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(fd);
            fd = -1;
        }
    }
    return true;
}

bool RunningProgram::waitFor(const std::string& text, std::chrono::milliseconds limit, bool errorStream) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::string& collected = errorStream ? result_.err : result_.out;
    while (collected.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // With errorStream set, standard output is not read, so text is looked for only where it
        // can arrive; if the streams end before it shows, this gives up at once.
        if (!pump(std::chrono::milliseconds(50), !errorStream) && collected.find(text) == std::string::npos)
            return false;
    }
    return true;
}

ProcessResult RunningProgram::finish(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Drains both streams until both close or the deadline passes; on timeout the child is neither
    // waited for nor killed here.
    while (pump(std::chrono::milliseconds(50), true)) {
        if (std::chrono::steady_clock::now() > deadline) return result_;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The child is reaped only if childEndsWithin reports it ended in the time left, so the
    // blocking waitpid below does not hang.
    if (!childEndsWithin(pid_, left)) return result_;
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid_) {
        // Marking the child reaped keeps the destructor from signalling a pid that may since have
        // been reused.
        pid_ = -1;
        if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
    }
    return result_;
}

ProcessResult runProgramLosingOutput(const std::string& program, const std::vector<std::string>& args, LostOutput how,
                                     const std::string& input,
                                     const std::vector<std::pair<std::string, std::string>>& env) {
    // sh runs program as $0 with args as $@. >/dev/full makes every write of its output fail as on
    // a full disk; >&- starts it with standard output closed.
    std::vector<std::string> shellArgs{
        "-c", how == LostOutput::fullDisk ? "exec \"$0\" \"$@\" >/dev/full" : "exec \"$0\" \"$@\" >&-", program};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return runProgram("/bin/sh", shellArgs, input, env);
}

StalledReader::StalledReader(std::string path) : path_(std::move(path)) {
    // mkfifo fails if the path already exists, so each reader needs a fresh path.
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make " + path_ + ": " + std::strerror(errno));
    // Read and write at once: the program's open of the pipe finds a reader, and the test can
    // fill it. Never waiting: only this description, not the program's own, is non-blocking.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path_ + ": " + std::strerror(errno));
}

StalledReader::~StalledReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<RunningProgram> StalledReader::start(const std::string& program, const std::vector<std::string>& args,
                                                     RunningProgram::Options options) {
    // The FIFO's path is $0 here, so only the program's standard output goes into the pipe the
    // test controls.
    std::vector<std::string> shellArgs{"-c", "exec \"$@\" >\"$0\"", path_, program};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return std::make_unique<RunningProgram>("/bin/sh", shellArgs, std::move(options));
}

std::string StalledReader::take() {
    std::string text;
    char buffer[65536];
    // Reads until the non-blocking descriptor has nothing left (EAGAIN) rather than until end of
    // file, which a pipe this object also holds open for writing never reaches.
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);) {
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

void StalledReader::stall() {
    // Pages while they fit, then bytes into what is left of the last one: a pipe takes a small
    // write whole or not at all.
    const std::string filler(4096, '-');
    // Each size is written until a write fails with EAGAIN, first 4096-byte pages and then single
    // bytes, leaving the pipe full so the program's next write blocks.
    for (const std::size_t size : {filler.size(), std::size_t(1)}) {
        for (ssize_t n; (n = ::write(fd_, filler.data(), size)) > 0 || (n < 0 && errno == EINTR);) {}
    }
}

}  // namespace tarvo_test
