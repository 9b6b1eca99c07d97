// tarvo-share's temporary files: whatever way a share ends, the run's folder under $TMPDIR is
// gone; a run that was killed leaves its folder to the next run, which removes it; a folder
// another user made first is refused; a shared file takes its size there once, and what does not
// fit is left out saying so.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/RunTemporaryFolder.h"
#include "tests/peer/PeerServer.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempHome.h"

namespace share_test {
namespace {

namespace fs = std::filesystem;
using tarvo_test::ProcessResult;
using ::testing::HasSubstr;

class ShareTemporaryFilesTest : public ShareSampleSendFixture {
protected:
    ShareTemporaryFilesTest() : ShareSampleSendFixture("share-temporary") {}
    ProcessResult run(std::vector<std::string> args) {
        args.push_back(source("samples/share/project"));
        return share(args, "", {{"TMPDIR", tmp.path()}});
    }
    std::string userFolder() const { return tmp.path() + "/tarvo-" + std::to_string(::geteuid()); }
    // What is left in the user's folder: run folders, by name.
    std::vector<std::string> leftOver() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(userFolder(), ec)) names.push_back(e.path().filename().string());
        return names;
    }

    // tarvo-share with $TMPDIR on a file system of its own, mounted by `mount` (a shell line,
    // "$0" the folder and "$1" what the test gave as `source`) in a mount namespace of the share's
    // own, so nothing outside sees it. Nothing where no such namespace can be had.
    std::optional<ProcessResult> withTemporaryFolderMountedBy(const std::string& mount, const std::string& source,
                                                              std::vector<std::string> args) {
        std::vector<std::string> all = {
            "--mount",  "--propagation", "private", "/bin/sh", "-c", mount + " && shift && exec \"$@\"",
            tmp.path(), source};
        const std::size_t command = all.size();
        all.push_back("/bin/true");
        if (tarvo_test::runProgram("/usr/bin/unshare", all).exitCode != 0) return std::nullopt;
        all.resize(command);
        all.push_back(binary("tarvo-share"));
        all.insert(all.end(), args.begin(), args.end());
        return tarvo_test::runProgram("/usr/bin/unshare", all, "", {{"TMPDIR", tmp.path()}});
    }

    tarvo_test::TempDir tmp{"share-tmpdir"};
};

TEST_F(ShareTemporaryFilesTest, EveryWayAShareEndsRemovesTheRunFolder) {
    struct Case {
        const char* way;
        std::vector<std::string> args;
        int exitCode;
        const char* lastLine;
    } cases[] = {
        {"completed", {"--do", "tap:sendButton", "--do", "wait"}, 0, "\ncompleted: Run accepted"},
        {"cancelled", {"--do", "tap:Cancel"}, 1, "\ncancelled: "},
        {"closed with nothing sent", {}, 3, "\nopen: "},
    };
    for (const Case& c : cases) {
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.way << "\n" << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.lastLine)) << c.way;
        EXPECT_TRUE(fs::is_directory(userFolder())) << c.way << ": the run had its folder";
        EXPECT_THAT(leftOver(), ::testing::IsEmpty()) << c.way;
    }
    // The upload that completed sent the archive the run made, and only the server keeps it.
    EXPECT_TRUE(fs::is_regular_file(fs::path(peer.filesRoot()) / "sites/sample/project.zip"));
    EXPECT_EQ(tarvo_test::permissionsOf(userFolder()), 0700u);

    // Failed: the server cannot be reached.
    useSampleServers("http://127.0.0.1:" + std::to_string(peer::PeerServer::unusedPort()));
    const ProcessResult failed = run({"--do", "tap:sendButton", "--do", "wait"});
    EXPECT_EQ(failed.exitCode, 4) << failed.out << failed.err;
    EXPECT_THAT(failed.out, HasSubstr("\nfailed: Done with 1 error(s):"));
    EXPECT_THAT(leftOver(), ::testing::IsEmpty()) << "failed";
}

// The reader of its output goes away (`tarvo-share ... | head -1`) before the share ends: the
// share goes on to its end, says on standard error that its output was lost, fails the run and
// leaves nothing behind.
TEST_F(ShareTemporaryFilesTest, AReaderThatGoesAwayLeavesNothingBehind) {
    tarvo_test::RunningProgram::Options options;
    options.env = {{"TMPDIR", tmp.path()}};
    tarvo_test::RunningProgram program(binary("tarvo-share"), {"--interactive", source("samples/share/project")},
                                       options);
    const auto limit = std::chrono::milliseconds(60000);
    ASSERT_TRUE(program.waitFor("Button #sendButton", limit)) << program.err();
    program.closeOutput();
    program.write("tap:sendButton\n");
    program.closeInput();
    const ProcessResult r = program.finish(limit);
    EXPECT_EQ(r.exitCode, 1) << "-1: ended by a signal\n" << r.err;
    EXPECT_THAT(r.err, HasSubstr("tarvo-share: standard output could not be written"));
    EXPECT_THAT(leftOver(), ::testing::IsEmpty());
    EXPECT_TRUE(fs::is_regular_file(fs::path(peer.filesRoot()) / "sites/sample/project.zip")) << "the share went on";
}

// $TMPDIR as a person may set it: absolute, or relative to where the program was started. The
// run's copies are made, read and removed in the same folder either way.
TEST_F(ShareTemporaryFilesTest, ARelativeTmpdirIsTakenFromTheWorkingDirectory) {
    const tarvo_test::TempDir workingDirectory{"share-cwd"};
    struct Case {
        std::string tmpdir;
        std::string base;  // where the user's folder is expected
    } cases[] = {
        {"rel", workingDirectory.path() + "/rel"},
        {"./rel/../other/", workingDirectory.path() + "/other"},
        {tmp.path(), tmp.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpdir);
        fs::create_directories(c.base);
        const ProcessResult r =
            tarvo_test::runProgram("/bin/sh",
                                   {"-c", "cd \"$0\" && exec \"$@\"", workingDirectory.path(), binary("tarvo-share"),
                                    "--do", "tap:sendButton", "--do", "wait", source("samples/share/project")},
                                   "", {{"TMPDIR", c.tmpdir}});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("\ncompleted: Run accepted"));
        const std::string userFolder = c.base + "/tarvo-" + std::to_string(::geteuid());
        EXPECT_TRUE(fs::is_directory(userFolder)) << "the run had its folder there";
        EXPECT_TRUE(fs::is_empty(userFolder)) << "and removed it";
    }
}

TEST_F(ShareTemporaryFilesTest, AKilledRunLeavesItsFolderAndTheNextRunRemovesIt) {
    // The program waits for steps on its standard input; once it has printed the screen after
    // the first, it has made its folder and zipped the project into it.
    tarvo_test::RunningProgram::Options options;
    options.env = {{"TMPDIR", tmp.path()}};
    tarvo_test::RunningProgram program(binary("tarvo-share"), {"--interactive", source("samples/share/project")},
                                       options);
    program.write("type:destFolderField=killed\n");
    // A generous bound, for a program that never answers: the test fails instead of hanging.
    ASSERT_TRUE(program.waitFor("killed\" placeholder=", std::chrono::minutes(2)))
        << "the program did not come up: " << program.out() << program.err();
    const pid_t child = program.pid();
    program.signal(SIGKILL);
    const ProcessResult killedRun = program.finish(std::chrono::minutes(1));
    ASSERT_EQ(killedRun.exitCode, -1) << "ended by the signal";

    const std::vector<std::string> left = leftOver();
    ASSERT_EQ(left.size(), 1u) << "the killed run's folder stays";
    EXPECT_EQ(left[0].rfind("run-" + std::to_string(child) + "-", 0), 0u) << left[0];
    const fs::path killed = fs::path(userFolder()) / left[0];
    EXPECT_TRUE(fs::exists(killed / platform::kRunFolderOwnerRecord));

    const ProcessResult next = run({});
    EXPECT_EQ(next.exitCode, 3) << next.err;
    EXPECT_FALSE(fs::exists(killed)) << "the next run swept it";
    EXPECT_THAT(leftOver(), ::testing::IsEmpty());
}

TEST_F(ShareTemporaryFilesTest, AFolderSomeoneElseMadeFirstIsRefused) {
    // A link in place of the folder: refused whoever owns its target.
    const std::string target = tmp.path() + "/trap";
    fs::create_directories(target);
    fs::create_directory_symlink(target, userFolder());
    ProcessResult r = run({"--do", "tap:sendButton"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("The temporary folder " + userFolder() + " is not a folder; it is not used."));
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_FALSE(fs::exists(fs::path(peer.filesRoot()) / "sites/sample/project.zip")) << "nothing was sent";

    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    fs::remove(userFolder());
    fs::create_directories(userFolder());
    ASSERT_EQ(::chown(userFolder().c_str(), 65534, 65534), 0);
    r = run({"--do", "tap:sendButton"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("The temporary folder " + userFolder() + " belongs to another user (uid 65534)"));
    EXPECT_TRUE(fs::is_empty(userFolder()));
    ASSERT_EQ(::chown(userFolder().c_str(), 0, 0), 0);
}

// Another user's link in the sticky temporary folder, pointing at a folder of the user's own,
// as TMPDIR or as the home: its owner could point it elsewhere later. The share refuses it before
// anything is sent or made where it leads, naming the link and whose it is.
TEST_F(ShareTemporaryFilesTest, ATmpdirOrHomeThatIsAnotherUsersLinkIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const std::string shared = tmp.path() + "/shared";
    const std::string real = tmp.path() + "/real";
    fs::create_directories(shared);
    fs::create_directories(real);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    auto theirLink = [&](const std::string& name, const std::string& to) {
        const std::string link = shared + "/" + name;
        fs::create_directory_symlink(to, link);
        EXPECT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
        return link;
    };
    const std::string tmpLink = theirLink("tmp", real);
    const std::string homeLink = theirLink("home", home.path());
    const std::string user = "/tarvo-" + std::to_string(::geteuid());
    const struct {
        const char* variable;
        std::vector<std::pair<std::string, std::string>> env;
        std::string refusal;
    } cases[] = {
        {"TMPDIR",
         {{"TMPDIR", tmpLink}},
         "The temporary folder " + tmpLink + user + " is reached through the link " + tmpLink +
             ", which belongs to another user (uid 65534): they could put another folder in its place; it is not "
             "used. Set TMPDIR to choose another place."},
        {"TARVO_HOME",
         {{"TMPDIR", tmp.path()}, {"TARVO_HOME", homeLink}},
         "the home " + homeLink +
             " is a link that belongs to another user (uid 65534): they could point it at another folder"},
    };
    for (const auto& c : cases) {
        const ProcessResult r =
            share({"--do", "tap:sendButton", "--do", "wait", source("samples/share/project")}, "", c.env);
        EXPECT_EQ(r.exitCode, 1) << c.variable << "\n" << r.out << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.refusal)) << c.variable;
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("completed:"))) << c.variable;
    }
    EXPECT_TRUE(fs::is_empty(real)) << "nothing was made where the link leads";
    EXPECT_FALSE(fs::exists(fs::path(peer.filesRoot()) / "sites/sample/project.zip")) << "nothing was sent";
}

// Another user's private folder where this user's would be: it cannot even be opened, and the
// refusal says whose it is and how to use another place, not only "Permission denied".
TEST_F(ShareTemporaryFilesTest, AnotherUsersPrivateFolderIsNamedAsSuch) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    if (tarvo_test::runProgram("/usr/bin/setpriv", {"--help"}).exitCode != 0) GTEST_SKIP() << "no setpriv";
    // The share runs as nobody (65534), in a home that is theirs; 65533 made their folder first.
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
    ASSERT_EQ(::chown(home.path().c_str(), 65534, 65534), 0);
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::replace);
    const std::string theirs = tmp.path() + "/tarvo-65534";
    fs::create_directories(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65533, 65533), 0);
    fs::permissions(theirs, fs::perms::owner_all, fs::perm_options::replace);

    const ProcessResult r = tarvo_test::runProgram(
        "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env", "TMPDIR=" + tmp.path(),
                             binary("tarvo-share"), "--do", "tap:sendButton", source("samples/share/project")});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("The temporary folder " + theirs +
                                 " belongs to another user (uid 65533); it is not "
                                 "used. Set TMPDIR to choose another place."));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Permission denied")));
    EXPECT_FALSE(fs::exists(fs::path(peer.filesRoot()) / "sites/sample/project.zip")) << "nothing was sent";
}

// $TMPDIR on a file system of 20 MiB of its own (mounted in a mount namespace of the share's
// own, so nothing outside sees it). A shared file takes its size there once: an 11 MB file is
// shared and arrives whole. What does not fit is left out saying so, with what it needs and what
// is free, whatever its type (never as a type the share does not support); a folder is named and
// counted as a folder, never by the archive's own file name.
TEST_F(ShareTemporaryFilesTest, ATemporaryFolderTooSmallIsSaidSoAndAFileTakesItsSizeThereOnce) {
    const std::vector<std::string> inSmallFolder = {
        "--mount", "--propagation",
        "private", "/bin/sh",
        "-c",      "mount -t tmpfs -o size=20m tarvo-tmp \"$0\" && exec \"$@\"",
        tmp.path()};
    auto small = [&](std::vector<std::string> args) {
        std::vector<std::string> all = inSmallFolder;
        all.push_back(binary("tarvo-share"));
        all.insert(all.end(), args.begin(), args.end());
        return tarvo_test::runProgram("/usr/bin/unshare", all, "", {{"TMPDIR", tmp.path()}});
    };
    {
        std::vector<std::string> probe = inSmallFolder;
        probe.push_back("/bin/true");
        const ProcessResult mounted = tarvo_test::runProgram("/usr/bin/unshare", probe);
        if (mounted.exitCode != 0) GTEST_SKIP() << "no mount namespace of our own here: " << mounted.err;
    }
    const fs::path items = home / "items";
    tarvo_test::writeFile(items / "s11.bin", std::string(11000000, 'b'));
    tarvo_test::writeFile(items / "s25.txt", std::string(25000000, 't'));
    tarvo_test::writeFile(items / "bigdir/a.bin", std::string(11990000, 'a'));
    tarvo_test::writeFile(items / "bigdir/b.bin", std::string(11990000, 'b'));

    const ProcessResult sent = small({"--do", "menu:postUploadButton=None", "--do", "replace:destFolderField=small",
                                      "--do", "tap:sendButton", "--do", "wait", (items / "s11.bin").string()});
    EXPECT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    EXPECT_THAT(sent.out, HasSubstr("\ncompleted: Uploaded\n"));
    EXPECT_TRUE(tarvo_test::readFile(fs::path(peer.filesRoot()) / "small/s11.bin") ==
                tarvo_test::readFile(items / "s11.bin"))
        << "the file arrived whole";

    const struct Case {
        std::string item;
        std::string leftOut;
        const char* title;
    } cases[] = {
        {"s25.txt", "1 file left out: s25.txt (Not enough space in the temporary folder: 25 MB needed, 20 MB free.)",
         "1 file left out"},
        {"bigdir", "1 folder left out: bigdir/ (Not enough space in the temporary folder: 24 MB needed, 20 MB free.)",
         "1 folder left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const ProcessResult r = small({(items / c.item).string()});
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"" + c.leftOut + "\\nNothing to share.\"\n"));
        EXPECT_THAT(r.out, HasSubstr("Label #titleLabel \"" + std::string(c.title) + " \u2192 "));
        EXPECT_THAT(r.err,
                    HasSubstr("tarvo-share: left out of the share: " + c.leftOut.substr(c.leftOut.find(": ") + 2)));
        EXPECT_THAT(r.out + r.err, ::testing::Not(HasSubstr("_bigdir.zip")));
    }
}

// What a share leaves out before Send is named at its end: a site and a file too large for a
// temporary folder of 20 MiB go to the server. The site goes and its recipe starts (exit 0), and
// the last line, the screen and the page say after the outcome that the file was left out, and
// why, as the screen said before Send; only the site arrives.
TEST_F(ShareTemporaryFilesTest, WhatWasLeftOutBeforeSendIsNamedAtTheEnd) {
    const fs::path items = home / "items";
    tarvo_test::writeFile(items / "site/deploy.sh", "#!/bin/sh\necho deployed\n");
    tarvo_test::writeFile(items / "site/index.html", "<h1>hello</h1>\n");
    tarvo_test::writeFile(items / "big.bin", std::string(25000000, 'b'));
    const fs::path page = home / "page.html";
    const std::optional<ProcessResult> r =
        withTemporaryFolderMountedBy("mount -t tmpfs -o size=20m tarvo-tmp \"$0\"", "",
                                     {"--html", page.string(), "--do", "tap:sendButton", "--do", "wait",
                                      (items / "site").string(), (items / "big.bin").string()});
    if (!r) GTEST_SKIP() << "no mount namespace of our own here";
    ASSERT_EQ(r->exitCode, 0) << r->out << r->err;
    const std::string leftOut =
        "1 file left out: big.bin (Not enough space in the temporary folder: 25 MB needed, 20 MB free.)";
    const std::string end = r->out.substr(r->out.rfind('\n', r->out.size() - 2) + 1);
    EXPECT_EQ(end.rfind("completed: Run accepted \u00b7 ", 0), 0u) << end;
    EXPECT_THAT(end, ::testing::EndsWith("\\n" + leftOut + "\n"));
    EXPECT_THAT(r->out, HasSubstr("Label #statusLabel \"Run accepted \u00b7 "));
    EXPECT_THAT(r->out, HasSubstr("\\n" + leftOut + "\"\n"));
    EXPECT_THAT(tarvo_test::readFile(page), HasSubstr(leftOut));
    const fs::path arrived = fs::path(peer.filesRoot()) / "sites/sample";
    EXPECT_TRUE(fs::exists(arrived / "site.zip"));
    EXPECT_FALSE(fs::exists(arrived / "big.bin"));
}

// $TMPDIR on a file system whose reserved blocks (half of it) are another user's: only the blocks
// anyone may write count as free, also for root. A file that would fit in all the free blocks but
// not in those is left out before Send, with figures that agree with the refusal, rather than
// let through to fail part-way with more free than it needs.
TEST_F(ShareTemporaryFilesTest, BlocksKeptForAnotherUserAreNotCountedFree) {
    const fs::path image = home / "reserved.img";
    {
        std::ofstream(image).close();
        fs::resize_file(image, 8 << 20);
        const ProcessResult made = tarvo_test::runProgram("/sbin/mkfs.ext4", {"-q", "-m", "50", image.string()});
        if (made.exitCode != 0) GTEST_SKIP() << "no ext4 file system to make here: " << made.err;
        const ProcessResult tuned = tarvo_test::runProgram("/sbin/tune2fs", {"-u", "65534", image.string()});
        ASSERT_EQ(tuned.exitCode, 0) << tuned.err;
    }
    const fs::path items = home / "items";
    tarvo_test::writeFile(items / "note.txt", "small\n");
    tarvo_test::writeFile(items / "big.bin", std::string(4000000, 'b'));
    const std::optional<ProcessResult> r = withTemporaryFolderMountedBy(
        "mount -o loop \"$1\" \"$0\"", image.string(), {(items / "note.txt").string(), (items / "big.bin").string()});
    if (!r) GTEST_SKIP() << "no loop mount in a mount namespace of our own here";
    ASSERT_EQ(r->exitCode, 3) << r->out << r->err;
    const std::string prefix =
        "tarvo-share: left out of the share: big.bin (Not enough space in the temporary "
        "folder: 4 MB needed, ";
    const auto at = r->err.find(prefix);
    ASSERT_NE(at, std::string::npos) << r->out << r->err;
    EXPECT_LT(std::strtoull(r->err.c_str() + at + prefix.size(), nullptr, 10), 4u) << r->err;
    EXPECT_THAT(r->err.substr(at), HasSubstr(" MB free.)\n"));
}

}  // namespace
}  // namespace share_test
