// The file layer: the directory walk, files opened below a folder held open, file handles and
// mapped reads, copies and atomic writes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/filesystem/DirectoryEnumerator.h"
#include "platform/filesystem/FileHandle.h"
#include "platform/filesystem/FileManager.h"
#include "platform/filesystem/FileSystemError.h"
#include "platform/filesystem/FolderTree.h"
#include "platform/filesystem/MappedFile.h"
#include "tests/support/CopyOpenedHook.h"
#include "tests/support/Files.h"
#include "tests/support/TempHome.h"

using tarvo_test::listNames;
using tarvo_test::readFile;
using tarvo_test::TempDir;
using tarvo_test::writeFile;
namespace fs = std::filesystem;

namespace {

TEST(DirectoryWalk, NeverFollowsLinksAndVisitsEverythingOnce) {
    TempDir d;
    writeFile(d / "b/inner.txt", "i");
    writeFile(d / "a.txt", "a");
    writeFile(d / ".hidden/x", "x");
    fs::create_symlink(d / "b", d / "link-to-b");
    fs::create_symlink(d.path(), d / "b/loop");
    auto e = platform::DirectoryEnumerator::make(d.path());
    ASSERT_TRUE(e);
    std::vector<std::string> seen;
    while (auto entry = e->nextObject()) {
        std::string rel = entry->path.substr(d.path().size() + 1);
        if (entry->isSymbolicLink)
            rel += "@";
        else if (entry->isDirectory)
            rel += "/";
        else if (entry->isRegularFile)
            rel += " " + std::to_string(entry->fileSize);
        seen.push_back(rel);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{".hidden/", ".hidden/x 1", "a.txt 1", "b/", "b/inner.txt 1", "b/loop@",
                                              "link-to-b@"}));
    EXPECT_EQ(platform::DirectoryEnumerator::make(d / "a.txt"), nullptr);
    EXPECT_EQ(platform::DirectoryEnumerator::make(d / "missing"), nullptr);
}

// Files opened through a folder held open: found one folder at a time, never through a link
// (ELOOP) or past something that is not a folder (ENOTDIR), and never anything but a regular
// file; each is the file a walk of the same folder reported, and a second walk lists it again.
TEST(FolderTree, OpensOnlyRegularFilesBelowItWithoutFollowingLinks) {
    TempDir d;
    writeFile(d / "tree/app/src/main.c", "int main;");
    writeFile(d / "tree/app/README", "read me");
    writeFile(d / "outside/main.c", "not here");
    fs::create_directory_symlink(d / "outside", d / "tree/linked");
    fs::create_symlink(d / "outside/main.c", d / "tree/app/main-link.c");
    platform::FolderTree tree = platform::FolderTree::open(d / "tree");

    std::map<std::string, platform::FileIdentity> walked;
    for (int walk = 0; walk < 2; ++walk) {
        auto e = platform::DirectoryEnumerator::make(tree);
        ASSERT_TRUE(e);
        std::size_t files = 0;
        while (auto entry = e->nextObject()) {
            if (!entry->isRegularFile) continue;
            ++files;
            walked[entry->relativePath] = entry->identity;
        }
        EXPECT_EQ(files, 2u) << "walk " << walk;
    }
    for (const char* rel : {"app/src/main.c", "app/README", "app/src/main.c"}) {
        platform::FileHandle handle = tree.openFile(rel);
        EXPECT_EQ(platform::identityOf(handle), walked.at(rel)) << rel;
    }
    EXPECT_EQ(tree.openFile("app/README").readData(64).size(), 7u);

    struct Refusal {
        const char* rel;
        int err;
    } refusals[] = {{"linked/main.c", ELOOP},
                    {"app/main-link.c", ELOOP},
                    {"app/README/x", ENOTDIR},
                    {"app/src", EINVAL},
                    {"app/../../outside/main.c", EINVAL}};
    for (const Refusal& r : refusals) {
        try {
            tree.openFile(r.rel);
            ADD_FAILURE() << r.rel << " was opened";
        } catch (const platform::FileSystemError& e) {
            EXPECT_EQ(e.posixCode(), r.err) << r.rel;
            EXPECT_EQ(e.filePath(), (d / "tree").string() + "/" + r.rel);
        }
    }
}

TEST(DirectoryWalk, UnreadableFoldersGoToTheErrorHandler) {
    TempDir d;
    writeFile(d / "open/a", "a");
    writeFile(d / "shut/b", "b");
    fs::permissions(d.path(), fs::perms::all);
    fs::permissions(d / "open", fs::perms::all);
    fs::permissions(d / "open/a", fs::perms::all);
    fs::permissions(d / "shut", fs::perms::none);
    auto body = [&]() -> int {
        std::vector<std::string> errors, files;
        auto e = platform::DirectoryEnumerator::make(d.path(), [&](const std::string& path, const platform::NSError&) {
            errors.push_back(path);
            return true;
        });
        if (!e) return 10;
        while (auto entry = e->nextObject())
            if (entry->isRegularFile) files.push_back(entry->path);
        if (errors != std::vector<std::string>{d / "shut"}) return 11;
        if (files != std::vector<std::string>{d / "open/a"}) return 12;
        return 0;
    };
    int status;
    if (::geteuid() != 0) {
        status = body();
    } else {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
            ::_exit(body());
        }
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 91;
    }
    EXPECT_EQ(status, 0);
}

TEST(FileLayer, HandlesReportErrnoAndMappedReadsSeeWholeFiles) {
    TempDir d;
    try {
        platform::FileHandle::forReading(d / "missing");
        ADD_FAILURE();
    } catch (const platform::FileSystemError& e) {
        EXPECT_EQ(e.domain(), platform::kCocoaErrorDomain);
        EXPECT_EQ(e.code(), platform::kFileReadNoSuchFileError);
        EXPECT_EQ(e.posixCode(), ENOENT);
        EXPECT_EQ(e.filePath(), d / "missing");
    }
    fs::create_symlink("/etc/hostname", d / "link");
    EXPECT_THROW(platform::FileHandle::forReading(d / "link", false), platform::FileSystemError);
    auto dir = platform::FileHandle::forReading(d.path());
    char buf[8];
    try {
        platform::posixRead(dir.fileDescriptor(), buf, sizeof buf, d.path());
        ADD_FAILURE();
    } catch (const platform::FileSystemError& e) {
        EXPECT_EQ(e.domain(), platform::kPOSIXErrorDomain);
        EXPECT_EQ(e.code(), EISDIR);
        EXPECT_EQ(e.filePath(), d.path());
    }

    writeFile(d / "data.bin", std::string(100000, 'q'));
    auto mapped = platform::MappedFile::open(d / "data.bin");
    EXPECT_TRUE(mapped.isMapped());
    EXPECT_EQ(mapped.size(), 100000u);
    writeFile(d / "empty", "");
    EXPECT_EQ(platform::MappedFile::open(d / "empty").size(), 0u);
    auto proc = platform::MappedFile::open("/proc/self/status");  // size 0 on disk, not empty
    EXPECT_FALSE(proc.isMapped());
    EXPECT_GT(proc.size(), 0u);
    EXPECT_THROW(platform::MappedFile::open(d.path()), platform::FileSystemError);
}

TEST(FileLayer, CopiesAndAtomicWrites) {
    TempDir d;
    auto& fm = platform::FileManager::defaultManager();
    writeFile(d / "src", std::string(3000000, 's'));
    fm.copyItem(d / "src", d / "dst");
    EXPECT_EQ(readFile(d / "dst"), readFile(d / "src"));
    EXPECT_THROW(fm.copyItem(d / "src", d / "dst"), platform::FileSystemError) << "never overwrites";
    EXPECT_THROW(fm.copyItem(d.path(), d / "dir-copy"), platform::FileSystemError);
    EXPECT_FALSE(fs::exists(d / "dir-copy"));
    fm.copyItem("/proc/self/status", d / "status");
    EXPECT_FALSE(readFile(d / "status").empty());

    fm.writeAtomically(d / "w", std::string_view("one"));
    fm.writeAtomically(d / "w", std::string_view("two"));
    EXPECT_EQ(readFile(d / "w"), "two");
    EXPECT_THROW(fm.writeAtomically(d / "no/such/dir/w", std::string_view("x")), platform::FileSystemError);
    for (const auto& name : listNames(d.path())) EXPECT_FALSE(name.starts_with(".tarvo-write")) << "staging file left";

    EXPECT_EQ(platform::standardizedPath("/a/./b//c/../d/"), "/a/b/d");
    EXPECT_EQ(platform::standardizedPath("/../x"), "/x");
    EXPECT_EQ(platform::standardizedPath("rel/../../y"), "../y");
}

// A copy is of the file as it was opened: one that grows meanwhile is copied at most to the size
// it had then and refused as changed, however much it grows; one that the destination's free
// space cannot hold is refused before a byte is written. Neither leaves anything behind.
TEST(FileLayer, ACopyIsOfTheFileAsItWasOpened) {
    TempDir d;
    auto& fm = platform::FileManager::defaultManager();
    const std::string src = d / "src";
    writeFile(src, std::string(1 << 20, 's'));

    // In a child whose files may not grow past 2 MiB: a copy that wrote past the size it opened
    // would fail there with EFBIG instead. The file grows by a terabyte (sparse) once opened.
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small {
            rlim_t(2) << 20, RLIM_INFINITY
        };
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(90);
        const tarvo_test::CopyOpenedHook hook([&](const std::string&) {
            struct rlimit lifted {
                RLIM_INFINITY, RLIM_INFINITY
            };
            ::setrlimit(RLIMIT_FSIZE, &lifted);
            std::error_code ec;
            fs::resize_file(src, (std::uintmax_t(1) << 40) + (1 << 20), ec);
            ::setrlimit(RLIMIT_FSIZE, &small);
            if (ec) ::_exit(91);
        });
        try {
            fm.copyItem(src, d / "grown");
            ::_exit(1);
        } catch (const platform::FileChangedError& e) {
            ::_exit(fs::exists(d / "grown") ? 2 : 0);
        } catch (const platform::FileSystemError& e) {
            ::_exit(e.posixCode() == EFBIG ? 3 : 4);
        } catch (...) {
            ::_exit(5);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no failure, 2: a copy left, 3: copied past its size";

    // Larger than the free space, taking none of it.
    const auto free = fm.availableCapacity(d.path());
    ASSERT_TRUE(free);
    const std::uint64_t size = *free + (std::uint64_t(1) << 30);
    fs::resize_file(src, size);
    try {
        fm.copyItem(src, d / "large");
        ADD_FAILURE() << "copied";
    } catch (const platform::OutOfSpaceError& e) {
        EXPECT_EQ(e.neededBytes(), size);
        ASSERT_TRUE(e.availableBytes());
        EXPECT_LT(*e.availableBytes(), size);
        EXPECT_EQ(e.posixCode(), ENOSPC);
    }
    EXPECT_FALSE(fs::exists(d / "large"));
}

// The free space a copy is judged by is what anyone may write: the blocks a file system keeps
// back (for root, or for another user) are not counted, also when root asks, since root may
// write them only with a capability it often lacks. Told apart where the kept blocks are many,
// so that what others write meanwhile cannot blur the two.
TEST(FileLayer, FreeSpaceLeavesOutTheBlocksKeptBack) {
    TempDir d;
    struct statvfs st {};
    ASSERT_EQ(::statvfs(d.path().c_str(), &st), 0);
    const std::uint64_t kept = (std::uint64_t(st.f_bfree) - st.f_bavail) * st.f_frsize;
    if (kept < (std::uint64_t(1) << 30)) GTEST_SKIP() << "fewer than 1 GiB of kept blocks here";
    const auto free = platform::FileManager::defaultManager().availableCapacity(d.path());
    ASSERT_TRUE(free);
    const std::uint64_t anyone = std::uint64_t(st.f_bavail) * st.f_frsize;
    EXPECT_LT(*free, anyone + kept / 2) << "the kept blocks were counted";
}

}  // namespace
