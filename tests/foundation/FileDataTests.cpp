// Whole-file writes that put a new file in place: never through a link nor over one, and the new
// file no more open than the one it replaces from the moment it is made.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/FileData.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

namespace {

namespace fs = std::filesystem;

// The process's umask for one scope.
class UmaskForScope {
public:
    explicit UmaskForScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskForScope() { ::umask(old_); }
    UmaskForScope(const UmaskForScope&) = delete;
    UmaskForScope& operator=(const UmaskForScope&) = delete;

private:
    mode_t old_;
};

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The user's own file keeps its permission bits whatever the umask, never a set-id or sticky bit;
// a new file takes the usual ones (0666 less the umask).
TEST(FileReplacingTest, TheNewFileKeepsThePermissionBitsOfTheOneItReplacesButNoSpecialBits) {
    for (const auto& [replaced, kept] :
         {std::pair{0600u, 0600u}, {0644u, 0644u}, {04755u, 0755u}, {02750u, 0750u}, {01777u, 0777u}, {07000u, 0u}}) {
        EXPECT_EQ(platform::replacingFileMode(replaced), kept) << std::oct << replaced;
    }
    const tarvo_test::TempDir folder{"file-replacing"};
    const std::string path = folder.path() + "/page.html";
    const struct {
        std::optional<unsigned> replaced;  // nothing: no file there
        mode_t umask;
        unsigned mode;
    } cases[] = {
        {std::nullopt, 022, 0644}, {std::nullopt, 077, 0600}, {0600, 0, 0600},
        {04755, 022, 0755},        {0644, 077, 0644},         {06775, 0, 0775},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove(path, ec);
        if (c.replaced) {
            tarvo_test::writeFile(path, "old\n");
            ASSERT_EQ(::chmod(path.c_str(), *c.replaced), 0);
        }
        const UmaskForScope mask(c.umask);
        ASSERT_EQ(platform::writeFileReplacing(path, "new\n"), std::nullopt);
        EXPECT_EQ(tarvo_test::readFile(path), "new\n");
        EXPECT_EQ(tarvo_test::permissionsOf(path), c.mode)
            << std::oct << "replacing " << c.replaced.value_or(0) << " with umask " << c.umask;
    }
}

// Another user who watches the folder may open the new file the moment it is made, and read all
// that is written into it later: it must have no bit the file it replaces lacks from then on, and
// its final bits before its first byte. The test watches the folder as they would, and looks at
// the new file as soon as it is made, while a large file is written into it.
TEST(FileReplacingTest, TheNewFileHasItsFinalModeFromTheMomentItIsMade) {
    const tarvo_test::TempDir folder{"file-replacing-watched"};
    const std::string path = folder.path() + "/page.html";
    const std::string bytes(16u << 20, 'x');
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0) << std::strerror(errno);
    ASSERT_GE(::inotify_add_watch(watch, folder.path().c_str(), IN_CREATE), 0) << std::strerror(errno);
    const struct {
        unsigned replaced;
        mode_t umask;  // 022 would make the file 0644 by itself; 077 would keep 0644 from it
    } cases[] = {{0600, 022}, {0644, 077}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "replacing " << c.replaced << " with umask " << c.umask);
        const UmaskForScope mask(c.umask);
        int seen = 0;
        // Until the new file was seen before it was moved into place: mostly at once.
        for (int round = 0; round < 40 && seen == 0; ++round) {
            tarvo_test::writeFile(path, "old\n");
            ASSERT_EQ(::chmod(path.c_str(), c.replaced), 0);
            std::optional<std::string> problem;
            std::thread writer([&] { problem = platform::writeFileReplacing(path, bytes); });
            bool created = false;
            while (!created) {
                pollfd ready{watch, POLLIN, 0};
                // A bound for a writer that never makes its file: the test fails rather than hangs.
                if (::poll(&ready, 1, 60000) != 1) break;
                alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
                const ssize_t n = ::read(watch, buffer, sizeof buffer);
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    if (event->len == 0 || std::string(event->name).rfind(".page.html.", 0) != 0) continue;
                    created = true;
                    struct stat st {};
                    if (::lstat((folder.path() + "/" + event->name).c_str(), &st) != 0) continue;
                    ++seen;
                    const unsigned mode = st.st_mode & 07777;
                    EXPECT_EQ(mode & ~c.replaced, 0u) << std::oct << "open to more than the page was: " << mode;
                    if (st.st_size > 0) {
                        EXPECT_EQ(mode, c.replaced) << std::oct << "written into before " << mode;
                    }
                }
            }
            writer.join();
            ASSERT_TRUE(created) << "the new file was never made";
            ASSERT_EQ(problem, std::nullopt);
            EXPECT_EQ(tarvo_test::permissionsOf(path), c.replaced);
        }
        EXPECT_GT(seen, 0) << "the new file was always moved into place before it could be looked at";
    }
    ::close(watch);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"page.html"});
}

// A link at the path is someone's: neither written through nor replaced, and named.
TEST(FileReplacingTest, ALinkAtThePathIsRefusedAndLeftAsItWas) {
    const tarvo_test::TempDir folder{"file-replacing-link"};
    const std::string target = folder.path() + "/profile";
    tarvo_test::writeFile(target, "mine\n");
    const std::string link = folder.path() + "/page.html";
    fs::create_symlink(target, link);
    const std::string refusal =
        "it is a link (to " + target + "), not a file: a link there is neither followed nor replaced";
    EXPECT_EQ(platform::linkInPlaceProblem(link), refusal);
    EXPECT_EQ(platform::writeFileReplacing(link, "page\n"), refusal);
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_EQ(tarvo_test::readFile(target), "mine\n");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"page.html", "profile"}));
    EXPECT_EQ(platform::linkInPlaceProblem(target), std::nullopt);
    EXPECT_EQ(platform::linkInPlaceProblem(folder.path() + "/none"), std::nullopt);
}

}  // namespace
