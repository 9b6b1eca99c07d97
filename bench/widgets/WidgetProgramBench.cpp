// The whole tarvo-widgets process on the feeds a server's reports can make: one event whose
// title is many megabytes, and many thousands of events; each far past the feed's bound of
// 1 MiB and again just within it. For each: wall time, peak resident memory (the child's
// ru_maxrss), and the bytes of the answer and of the --html page. Past the bound the widget
// names the file and reads nothing, so time and memory stay at those of an empty feed; within
// it, every text is cut to what a card draws, so the answer and the page stay of a card's size.
//
//     widget_program_bench [MiB]   (default 50: the large title's size; the many events' feed
//                                   is about 4.4 times as large, 220 MB)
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

constexpr std::size_t kFeedBound = std::size_t{1} << 20;

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    std::uintmax_t answerBytes = 0;
    std::uintmax_t pageBytes = 0;
    int status = -1;
};

// The bytes of one event whose title is titleBytes letters, but for the title itself.
std::size_t eventBytes(std::size_t index, std::size_t titleBytes) {
    return std::string(R"({"id":"e)").size() + std::to_string(index).size() + std::string(R"(","title":")").size() +
           titleBytes + std::string(R"(","subtitle":"s","kind":"cmd","timestamp":"2025-01-31T09:25:00Z"})").size();
}

// Writes a feed of count events, each with a title of titleBytes letters, as the app group's
// feed file. The title is written a piece at a time: the benchmark holds little, since a child
// started while it holds much would be charged with it.
void writeFeed(const fs::path& home, std::size_t count, std::size_t titleBytes) {
    const fs::path folder = home / "containers" / "group.nolvek.Tarvo";
    fs::create_directories(folder);
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(home / "containers", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream out(folder / "widget.events.feed.v1.json", std::ios::binary | std::ios::trunc);
    const std::string piece(std::size_t{1} << 16, 'x');
    out << R"({"schema":1,"updatedAt":"2025-01-31T09:30:00Z","events":[)";
    for (std::size_t i = 0; i < count; ++i) {
        out << (i ? "," : "") << R"({"id":"e)" << i << R"(","title":")";
        for (std::size_t left = titleBytes; left > 0;) {
            const std::size_t n = std::min(left, piece.size());
            out.write(piece.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        out << R"(","subtitle":"s","kind":"cmd","timestamp":"2025-01-31T09:25:00Z"})";
    }
    out << "]}";
}

Run runWidgets(const fs::path& home) {
    Run run;
    const std::string answer = (home / "answer.json").string();
    const std::string page = (home / "card.html").string();
    const std::string program = TARVO_WIDGETS_PROGRAM;
    std::vector<std::string> args = {program, "timeline", "--family", "systemExtraLarge", "--html", page};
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
    posix_spawn_file_actions_addopen(&actions, 1, answer.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::error_code ec;
    run.answerBytes = fs::file_size(answer, ec);
    run.pageBytes = fs::file_size(page, ec);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const double mib = argc > 1 ? std::atof(argv[1]) : 50.0;
    if (!(mib > 1.0)) {
        std::fprintf(stderr, "usage: widget_program_bench [MiB, more than 1]\n");
        return 2;
    }
    std::string dir = (fs::temp_directory_path() / "tarvo-widget-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return 1;
    const fs::path root = dir;

    // Each event of the many is about 1 KB, as a report with a long line would be.
    constexpr std::size_t kRowTitle = 1000;
    const auto largeTitle = static_cast<std::size_t>(mib * 1024 * 1024);
    struct Case {
        const char* name;
        std::size_t count;
        std::size_t titleBytes;
    };
    const Case cases[] = {
        {"one event, title past the bound", 1, largeTitle},
        {"many events past the bound", static_cast<std::size_t>(mib * 4.4 * 1024 * 1024) / eventBytes(0, kRowTitle),
         kRowTitle},
        {"one event, title within the bound", 1, kFeedBound - 300},
        // Room for ids of up to six digits.
        {"many events within the bound", (kFeedBound - 200) / (eventBytes(99999, kRowTitle) + 1), kRowTitle},
    };
    int failures = 0;
    std::printf("%-36s %10s %10s %11s %12s %12s\n", "feed", "feed MB", "time s", "peak MB", "answer B", "page B");
    for (const Case& c : cases) {
        const fs::path home = root / "home";
        fs::remove_all(home);
        writeFeed(home, c.count, c.titleBytes);
        const auto feedBytes = fs::file_size(home / "containers" / "group.nolvek.Tarvo" / "widget.events.feed.v1.json");
        const Run r = runWidgets(home);
        if (r.status != 0) ++failures;
        std::printf("%-36s %10.1f %10.3f %11.1f %12ju %12ju%s\n", c.name, feedBytes / 1e6, r.seconds,
                    r.peakKiB / 1024.0, r.answerBytes, r.pageBytes, r.status == 0 ? "" : "  (failed)");
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return failures == 0 ? 0 : 1;
}
