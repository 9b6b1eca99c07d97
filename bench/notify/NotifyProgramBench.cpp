// The whole tarvo-notify process on pushes at the size limit whose user info is many small values
// (empty objects, zeros; beside the payload's keys, under "aps" "sound", beside a run's fields):
// wall time, processor time (user and system) and peak resident memory (the child's ru_maxrss),
// the median of a few runs each. The user info is held once, so a megabyte of them costs what
// its parse costs: tens of megabytes, a fraction of a second.
//
//     notify_program_bench [KiB]   (default 1024: the program's input limit)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct Run {
    double wall = 0;
    double cpu = 0;
    double peakMiB = 0;
    int status = -1;
};

double secondsOf(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// A push of `bytes` at most: before, then as many units as fit (comma-separated), then after.
std::string filledPush(std::size_t bytes, const std::string& before, const std::string& unit,
                       const std::string& after) {
    std::string push = before;
    push.reserve(bytes);
    while (push.size() + 1 + unit.size() + after.size() <= bytes) {
        if (push.size() > before.size()) push += ',';
        push += unit;
    }
    return push + after;
}

Run runNotify(const fs::path& home, const fs::path& push) {
    Run run;
    const std::string program = TARVO_NOTIFY_PROGRAM;
    std::vector<std::string> args = {program, push.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string homeVariable = "TARVO_HOME=" + home.string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("TARVO_HOME=", 0) != 0) env.push_back(*e);
    }
    env.push_back(const_cast<char*>(homeVariable.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

template <class Field>
double medianOf(std::vector<Run> runs, Field field) {
    std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return field(a) < field(b); });
    return field(runs[runs.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    const long kib = argc > 1 ? std::atol(argv[1]) : 1024;
    if (kib < 1 || kib > 1024) {
        std::fprintf(stderr, "usage: notify_program_bench [KiB, 1 to 1024]\n");
        return 2;
    }
    const int rounds = std::getenv("TARVO_BENCH_SMOKE") ? 1 : 3;
    std::string dir = (fs::temp_directory_path() / "tarvo-notify-program-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return 1;
    const fs::path root = dir;
    const std::size_t bytes = static_cast<std::size_t>(kib) * 1024;

    struct Case {
        const char* name;
        std::string before, unit, after;
    };
    const Case cases[] = {
        {"empty objects", R"({"userInfo": {"x": [)", "{}", "]}}"},
        {"zeros", R"({"userInfo": {"x": [)", "0", "]}}"},
        {"empty objects as the sound", R"({"userInfo": {"kind": "cmd", "aps": {"sound": [)", "{}", "]}}}"},
        {"zeros as the sound", R"({"userInfo": {"kind": "cmd", "aps": {"sound": [)", "0", "]}}}"},
        {"empty objects beside a run", R"({"userInfo": {"kind": "run_failed", "script_name": "build.sh", "x": [)", "{}",
         "]}}"},
    };
    int failures = 0;
    std::printf("%-28s %9s %9s %9s %9s   (median of %d)\n", "user info", "push KB", "wall s", "CPU s", "peak MB",
                rounds);
    for (const Case& c : cases) {
        const fs::path push = root / "push.json";
        {
            std::ofstream out(push, std::ios::binary | std::ios::trunc);
            out << filledPush(bytes, c.before, c.unit, c.after);
        }
        std::vector<Run> runs;
        bool failed = false;
        for (int i = 0; i < rounds; ++i) {
            runs.push_back(runNotify(root / "home", push));
            failed = failed || runs.back().status != 0;
        }
        if (failed) ++failures;
        std::printf("%-28s %9.1f %9.3f %9.3f %9.1f%s\n", c.name, static_cast<double>(fs::file_size(push)) / 1e3,
                    medianOf(runs, [](const Run& r) { return r.wall; }),
                    medianOf(runs, [](const Run& r) { return r.cpu; }),
                    medianOf(runs, [](const Run& r) { return r.peakMiB; }), failed ? "  (failed)" : "");
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return failures == 0 ? 0 : 1;
}
