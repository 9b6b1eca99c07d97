// A folder share as a person runs it, side by side in one run with rsync: the whole tarvo-share
// process, started on a generated folder from a prepared app group whose one server is the
// upload sink (tests/peer/cmdstream_sink.cpp), against `rsync -a FOLDER rsync://.../dst/` into an
// rsync daemon that the benchmark starts on a free loopback port. Both servers run on the same
// two cores and both clients on the same two others; the runs go in turn, and each side's
// median and the median of the rounds' ratios are printed.
//
// Each round runs, one after the other:
// - the whole share: `tarvo-share --do tap:sendButton --do wait FOLDER` (the folder zipped while
//   the screen shows its preview, then sent and verified), from the start of the process to
//   its end;
// - the Send alone: the same program with the steps typed, timed from the moment Send is typed
//   (the screen and the archive ready) to the end of the process;
// - rsync -a of the folder into the daemon's module, emptied before each run.
// For the program: wall and CPU time, minor page faults and peak resident memory. The loopback
// TCP rate of one stream between the two pairs of cores is measured first: base64 on the wire
// carries three quarters of it, the most any upload over the command stream can move.
//
//     share_program_bench [MiB [files]]   (default 256 MiB in 750 files, or the environment's
//                                          TARVO_SHARE_PROGRAM_BENCH_MIB / _FILES)
//
// TARVO_SHARE_PROGRAM_BENCH_RUNS sets the rounds (default 5); TARVO_SHARE_PROGRAM_BENCH_CPUS
// the cores as "client,client:server,server" (default: the last four the process may use);
// TARVO_SHARE_PROGRAM_BENCH_BASELINE names another build's tarvo-share, which then runs in each
// round too and is reported beside ours.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/cmdstream/ProjectFolder.h"
#include "tests/peer/SinkServer.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---- cores

struct Cores {
    std::vector<int> client;
    std::vector<int> server;
};

std::vector<int> parseCores(const std::string& text) {
    std::vector<int> cores;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        cores.push_back(std::stoi(text.substr(at, end - at)));
        at = end + 1;
    }
    return cores;
}

// The last four cores this process may run on, servers on the last two; none pinned with fewer.
Cores chooseCores() {
    if (const char* text = std::getenv("TARVO_SHARE_PROGRAM_BENCH_CPUS")) {
        const std::string s = text;
        const auto colon = s.find(':');
        if (colon == std::string::npos) {
            std::fprintf(stderr, "TARVO_SHARE_PROGRAM_BENCH_CPUS: expected client,client:server,server\n");
            std::exit(2);
        }
        return {parseCores(s.substr(0, colon)), parseCores(s.substr(colon + 1))};
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return {};
    std::vector<int> allowed;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &set)) allowed.push_back(i);
    }
    if (allowed.size() < 4) return {};
    const std::size_t n = allowed.size();
    return {{allowed[n - 4], allowed[n - 3]}, {allowed[n - 2], allowed[n - 1]}};
}

bool pin(pid_t pid, const std::vector<int>& cores) {
    if (cores.empty()) return true;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores) CPU_SET(c, &set);
    return ::sched_setaffinity(pid, sizeof set, &set) == 0;
}

std::string coresText(const std::vector<int>& cores) {
    std::string s;
    for (int c : cores) s += (s.empty() ? "" : ",") + std::to_string(c);
    return s.empty() ? "any" : s;
}

// ---- child processes

struct Usage {
    bool ok = false;
    double wall = 0;
    double cpu = 0;
    long minorFaults = 0;
    double peakMiB = 0;
    std::string output;  // standard output
};

struct Launch {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // added to the environment ("NAME=value")
    std::vector<int> cores;
    const char* cwd = nullptr;
};

std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(added.begin(), added.end(),
                                          [&](const std::string& a) { return a.substr(0, a.find('=')) == name; });
        if (!replaced) all.push_back(entry);
    }
    all.insert(all.end(), added.begin(), added.end());
    return all;
}

// Starts the program with its standard input and output on pipes (the caller's ends returned),
// standard error inherited. Everything the child touches is made before the fork.
pid_t start(const Launch& launch, int& toChild, int& fromChild) {
    std::vector<std::string> envStrings = environmentWith(launch.env);
    std::vector<char*> argv, envp;
    std::vector<std::string> args = launch.argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : launch.cores) CPU_SET(c, &set);
    const bool pinned = !launch.cores.empty();
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return -1;
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (pinned) ::sched_setaffinity(0, sizeof set, &set);
        if (launch.cwd && ::chdir(launch.cwd) != 0) ::_exit(127);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    return pid;
}

void finish(pid_t pid, int fromChild, double started, Usage& u) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fromChild, buf, sizeof buf);
        if (n > 0) {
            u.output.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fromChild);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    u.wall = now() - started;
    u.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    u.minorFaults = usage.ru_minflt;
    u.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    u.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program run to its end with no input.
Usage run(const Launch& launch) {
    Usage u;
    int toChild = -1, fromChild = -1;
    const double started = now();
    const pid_t pid = start(launch, toChild, fromChild);
    if (pid < 0) return u;
    ::close(toChild);
    finish(pid, fromChild, started, u);
    return u;
}

// ---- the sides

struct Setup {
    std::string program;  // tarvo-share
    fs::path home;
    fs::path folder;
    Cores cores;
};

// The whole share as a script runs it.
Usage wholeShare(const Setup& s) {
    Launch launch{{s.program, "--do", "tap:sendButton", "--do", "wait", s.folder.string()},
                  {"TARVO_HOME=" + s.home.string()},
                  s.cores.client};
    Usage u = run(launch);
    u.ok = u.ok && u.output.find("\ncompleted: ") != std::string::npos;
    return u;
}

// The Send alone: the steps typed once the program shows its screen (the preview ready, the
// archive made), timed from the moment Send is typed to the end of the process. The wall time
// of the usage is that part; the rest of the figures are the whole process's.
Usage sendAlone(const Setup& s) {
    Launch launch{{s.program, "--interactive", s.folder.string()}, {"TARVO_HOME=" + s.home.string()}, s.cores.client};
    Usage u;
    int toChild = -1, fromChild = -1;
    const pid_t pid = start(launch, toChild, fromChild);
    if (pid < 0) return u;
    // The first screen is printed once the program has nothing left to do without the person.
    std::string seen;
    char buf[4096];
    while (seen.find('\n') == std::string::npos) {
        const ssize_t n = ::read(fromChild, buf, sizeof buf);
        if (n > 0) {
            seen.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    const double typed = now();
    const std::string steps = "tap:sendButton\nwait\n";
    const bool written = ::write(toChild, steps.data(), steps.size()) == static_cast<ssize_t>(steps.size());
    ::close(toChild);
    finish(pid, fromChild, typed, u);
    u.output = seen + u.output;
    u.ok = u.ok && written && u.output.find("\ncompleted: ") != std::string::npos;
    return u;
}

// ---- rsync

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    ::close(fd);
    return ntohs(a.sin_port);
}

bool listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// An rsync daemon on 127.0.0.1 with one writable module, dst; stopped when it goes.
class RsyncDaemon {
public:
    RsyncDaemon(const fs::path& work, const std::vector<int>& cores) : root_(work / "rsync-dst") {
        fs::create_directories(root_);
        const fs::path config = work / "rsyncd.conf";
        std::ofstream(config) << "use chroot = no\n"
                              << "pid file = " << (work / "rsyncd.pid").string() << "\n"
                              << "log file = " << (work / "rsyncd.log").string() << "\n"
                              << "uid = " << ::getuid() << "\ngid = " << ::getgid() << "\n"
                              << "[dst]\n  path = " << root_.string() << "\n  read only = no\n";
        for (int attempt = 0; attempt < 5 && !port_; ++attempt) {
            const int port = freeLoopbackPort();
            Launch launch{{"/usr/bin/rsync", "--daemon", "--no-detach", "--address=127.0.0.1",
                           "--port=" + std::to_string(port), "--config=" + config.string()},
                          {},
                          cores};
            int toChild = -1, fromChild = -1;
            pid_ = start(launch, toChild, fromChild);
            ::close(toChild);
            ::close(fromChild);
            if (pid_ < 0) break;
            const double deadline = now() + 10;
            while (now() < deadline && !listening(port)) {
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (pid_ > 0 && listening(port))
                port_ = port;
            else
                stop();
        }
    }
    ~RsyncDaemon() { stop(); }

    int port() const { return port_; }
    // Empty, so that every run copies the whole folder.
    void empty() const {
        for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
    }
    std::uint64_t bytesReceived() const {
        std::uint64_t total = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            if (entry.is_regular_file()) total += entry.file_size();
        }
        return total;
    }

private:
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    fs::path root_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// ---- the loopback's own rate

// Bytes through one TCP connection on 127.0.0.1, sender on the client cores and receiver on the
// server cores, in bytes a second.
double loopbackRate(std::uint64_t bytes, const Cores& cores) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(listener);
        return 0;
    }
    std::thread receiver([&] {
        pin(0, cores.server);
        const int fd = ::accept(listener, nullptr, nullptr);
        std::vector<char> buf(1 << 20);
        while (::read(fd, buf.data(), buf.size()) > 0) {}
        ::close(fd);
    });
    double rate = 0;
    std::thread sender([&] {
        pin(0, cores.client);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return;
        }
        std::vector<char> buf(1 << 20, 'x');
        const double t0 = now();
        std::uint64_t left = bytes;
        while (left > 0) {
            const ssize_t n = ::write(fd, buf.data(), std::min<std::uint64_t>(left, buf.size()));
            if (n <= 0) break;
            left -= static_cast<std::uint64_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char c;
        while (::read(fd, &c, 1) > 0) {}
        rate = static_cast<double>(bytes - left) / (now() - t0);
        ::close(fd);
    });
    sender.join();
    receiver.join();
    ::close(listener);
    return rate;
}

// ---- the report

struct Side {
    const char* name;
    std::vector<Usage> runs;
    int failures = 0;
};

void add(Side& side, Usage u) {
    if (!u.ok) {
        ++side.failures;
        std::fprintf(stderr, "%s failed; its output:\n%s\n", side.name, u.output.c_str());
        return;
    }
    side.runs.push_back(std::move(u));
}

template <class F>
double medianOf(const Side& side, F field) {
    std::vector<double> v;
    for (const auto& u : side.runs) v.push_back(field(u));
    return median(v);
}

void printSide(const Side& side, bool program) {
    if (side.runs.empty()) {
        std::printf("  %-34s FAILED (%d runs)\n", side.name, side.failures);
        return;
    }
    std::printf("  %-34s wall %.3f s, CPU %.3f s", side.name, medianOf(side, [](const Usage& u) { return u.wall; }),
                medianOf(side, [](const Usage& u) { return u.cpu; }));
    if (program) {
        std::printf(", %.0f minor page faults, peak RSS %.1f MiB",
                    medianOf(side, [](const Usage& u) { return static_cast<double>(u.minorFaults); }),
                    medianOf(side, [](const Usage& u) { return u.peakMiB; }));
    }
    if (side.failures) std::printf(" (%d runs FAILED)", side.failures);
    std::printf("\n");
}

// The median, over the rounds where both ran, of a's wall time over b's.
double ratio(const Side& a, const Side& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.runs.size() && i < b.runs.size(); ++i) r.push_back(a.runs[i].wall / b.runs[i].wall);
    return median(r);
}

bool writeServers(const fs::path& home, const std::string& baseURL) {
    const std::string servers = "[{\"id\":\"sink\",\"name\":\"Upload sink\",\"urlString\":\"" + baseURL +
                                "\",\"token\":\"sink-token\",\"runCompletionPushEnabled\":false,"
                                "\"runCompletionPushFailuresOnly\":false}]";
    const std::string group = "group.nolvek.Tarvo";
    const std::string env = "TARVO_HOME=" + home.string();
    // The list holds the token: it goes in on standard input, as the Tarvo app's tools take it.
    Usage u;
    int toChild = -1, fromChild = -1;
    const pid_t pid =
        start({{TARVO_DEFAULTS_PROGRAM, "write", group, "servers.json", "--string", "--from", "-"}, {env}, {}}, toChild,
              fromChild);
    if (pid < 0) return false;
    const bool written = ::write(toChild, servers.data(), servers.size()) == static_cast<ssize_t>(servers.size());
    ::close(toChild);
    finish(pid, fromChild, now(), u);
    if (!written || !u.ok) return false;
    return run({{TARVO_DEFAULTS_PROGRAM, "write", group, "activeServerId", "--string", "sink"}, {env}, {}}).ok;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [mib, files] =
        tarvo_bench::readFolderSize(argc, argv, "share_program_bench", "TARVO_SHARE_PROGRAM_BENCH", {256, 750});
    const bool smoke = std::getenv("TARVO_BENCH_SMOKE") != nullptr;
    int rounds = smoke ? 1 : 5;
    if (const char* text = std::getenv("TARVO_SHARE_PROGRAM_BENCH_RUNS")) rounds = std::max(1, std::atoi(text));
    const char* baseline = std::getenv("TARVO_SHARE_PROGRAM_BENCH_BASELINE");
    if (!fs::exists("/usr/bin/rsync")) {
        std::fprintf(stderr, "share_program_bench: /usr/bin/rsync not found (scripts/bootstrap installs it)\n");
        return 1;
    }
    const Cores cores = chooseCores();

    const fs::path work = fs::temp_directory_path() / ("tarvo-share-program-bench-" + std::to_string(::getpid()));
    fs::create_directories(work / "home");
    int failures = 0;
    {
        peer::SinkServer sink;
        pin(sink.pid(), cores.server);
        RsyncDaemon rsync(work, cores.server);
        if (!rsync.port()) {
            std::fprintf(stderr, "share_program_bench: the rsync daemon did not start\n");
            fs::remove_all(work);
            return 1;
        }
        if (!writeServers(work / "home", sink.baseURL())) {
            std::fprintf(stderr, "share_program_bench: the app group could not be written with tarvo-defaults\n");
            fs::remove_all(work);
            return 1;
        }
        const fs::path folder = work / "project";
        tarvo_bench::makeProjectFolder(folder, mib << 20, files);
        std::uint64_t folderBytes = 0;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            if (e.is_regular_file()) folderBytes += e.file_size();
        }

        const double wire = loopbackRate(smoke ? std::uint64_t(8) << 20 : std::uint64_t(1) << 30, cores);
        std::printf("folder %llu MiB in %d files; clients on cores %s, servers on cores %s; %d rounds\n",
                    static_cast<unsigned long long>(mib), files, coresText(cores.client).c_str(),
                    coresText(cores.server).c_str(), rounds);
        std::printf("  loopback TCP, one stream: %.2f GB/s; base64 payload at most %.2f GB/s\n", wire / 1e9,
                    wire * 0.75 / 1e9);

        Setup ours{TARVO_SHARE_PROGRAM, work / "home", folder, cores};
        Setup theirs = ours;
        if (baseline) theirs.program = baseline;
        Side whole{"tarvo-share, whole share"}, send{"tarvo-share, Send alone"};
        Side baseWhole{"baseline tarvo-share, whole share"}, baseSend{"baseline tarvo-share, Send alone"};
        Side rsyncSide{"rsync -a into rsyncd"};
        std::uint64_t archiveBytes = 0;
        const std::string target = "rsync://127.0.0.1:" + std::to_string(rsync.port()) + "/dst/";
        for (int round = 0; round < rounds; ++round) {
            const std::size_t before = sink.uploads().size();
            add(whole, wholeShare(ours));
            const auto uploads = sink.uploads();
            if (uploads.size() != before + 1 || uploads.back()["ok"] != true) {
                std::fprintf(stderr, "the whole share did not reach the sink whole\n");
                ++failures;
            } else {
                archiveBytes = uploads.back()["bytes"].get<std::uint64_t>();
            }
            rsync.empty();
            Usage r = run({{"/usr/bin/rsync", "-a", folder.string(), target}, {}, cores.client});
            r.ok = r.ok && rsync.bytesReceived() == folderBytes;
            add(rsyncSide, std::move(r));
            add(send, sendAlone(ours));
            if (baseline) {
                add(baseWhole, wholeShare(theirs));
                add(baseSend, sendAlone(theirs));
            }
        }
        rsync.empty();

        std::printf("  medians:\n");
        printSide(whole, true);
        printSide(send, true);
        if (baseline) {
            printSide(baseWhole, true);
            printSide(baseSend, true);
        }
        printSide(rsyncSide, false);
        std::printf("  median of the rounds' ratios to rsync (wall): whole share %.2f, Send alone %.2f",
                    ratio(whole, rsyncSide), ratio(send, rsyncSide));
        if (baseline) {
            std::printf("; baseline whole share %.2f, Send alone %.2f", ratio(baseWhole, rsyncSide),
                        ratio(baseSend, rsyncSide));
        }
        std::printf("\n");
        if (!send.runs.empty() && archiveBytes > 0) {
            const double rate =
                static_cast<double>(archiveBytes) / medianOf(send, [](const Usage& u) { return u.wall; });
            std::printf("  the Send moves the %.1f MiB archive at %.2f GB/s, %.0f%% of the base64 limit\n",
                        static_cast<double>(archiveBytes) / (1 << 20), rate / 1e9, 100 * rate / (wire * 0.75));
        }
        failures += whole.failures + send.failures + rsyncSide.failures + baseWhole.failures + baseSend.failures;
    }
    fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
