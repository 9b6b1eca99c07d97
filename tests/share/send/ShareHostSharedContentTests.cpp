// tarvo-share on what a person shares, against what the loopback server receives: what a
// shared folder's archive leaves out is named on the screen before Send and on standard error,
// an item that cannot be read does not silently drop out of the payload, and names that would
// meet in the archive stop the share instead of overwriting each other on the server.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"

namespace share_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using tarvo_test::ProcessResult;

class ShareSharedContentTest : public ShareSampleSendFixture {
protected:
    ShareSharedContentTest() : ShareSampleSendFixture("share-content") {}

    // The status line of the screen as the dump shows it.
    static std::string status(const ProcessResult& r) {
        const std::string marker = "Label #statusLabel \"";
        const auto at = r.out.find(marker);
        if (at == std::string::npos) return "<no status>";
        const auto start = at + marker.size();
        return r.out.substr(start, r.out.find("\"\n", start) - start);
    }

    fs::path project(const std::string& name) {
        const fs::path dir = home / "shared" / name;
        tarvo_test::writeFile(dir / "deploy.sh", "#!/bin/sh\necho deployed\n");
        return dir;
    }
};

// Links (to a file and to a folder) and a name unsafe in a zip are left out of the folder's
// archive: the screen says so before Send, standard error names each, and the server receives
// the rest.
TEST_F(ShareSharedContentTest, WhatAFolderLeavesOutIsNamedBeforeSend) {
    const fs::path dir = project("webapp");
    tarvo_test::writeFile(home / "shared/config.env", "SECRET=1\n");
    fs::create_symlink("../config.env", dir / "config.env");
    tarvo_test::writeFile(dir / "releases/1/app.txt", "v1");
    fs::create_directory_symlink("releases/1", dir / "current");
    tarvo_test::writeFile(dir / "..\\escape.txt", "unsafe");

    const ProcessResult before = share({dir.string()});
    ASSERT_EQ(before.exitCode, 3) << before.err;
    EXPECT_EQ(status(before).rfind("3 files left out: ..\\\\escape.txt (a name unsafe in a zip), config.env (a link), "
                                   "current (a link)\\n",
                                   0),
              0u)
        << status(before);
    for (const char* line : {"tarvo-share: left out of the share: ..\\escape.txt (a name unsafe in a zip)\n",
                             "tarvo-share: left out of the share: config.env (a link)\n",
                             "tarvo-share: left out of the share: current (a link)\n"}) {
        EXPECT_THAT(before.err, HasSubstr(line));
    }

    const ProcessResult sent = share({"--do", "tap:sendButton", "--do", "wait", dir.string()});
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    const ProcessResult listing = tarvo_test::runProgram("unzip", {"-Z1", peer.filesRoot() + "/sites/sample/webapp.zip"});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_EQ(listing.out, "deploy.sh\nreleases/1/app.txt\n");
}

// A shared item that cannot be read (here a named pipe) drops out of the payload: the screen
// and standard error say which, also when nothing else is left to share.
TEST_F(ShareSharedContentTest, AnItemThatCannotBeReadIsNotDroppedUnsaid) {
    const std::string pipe = (home / "pipe.txt").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string note = (home / "note.txt").string();
    tarvo_test::writeFile(note, "fine\n");

    const ProcessResult beside = share({note, pipe});
    ASSERT_EQ(beside.exitCode, 3) << beside.err;
    EXPECT_EQ(status(beside).rfind("1 file left out: pipe.txt (Expected String item.)\\n", 0), 0u) << status(beside);
    EXPECT_THAT(beside.err, HasSubstr("tarvo-share: left out of the share: pipe.txt (Expected String item.)\n"));

    const ProcessResult alone = share({pipe});
    ASSERT_EQ(alone.exitCode, 3) << alone.err;
    EXPECT_EQ(status(alone), "1 file left out: pipe.txt (Expected String item.)\\nNothing to share.");
    EXPECT_THAT(alone.out, HasSubstr("Label #titleLabel \"1 item that cannot be read \u2192 "));
    EXPECT_THAT(alone.out, Not(HasSubstr("0 shared items")));

    const ProcessResult readable = share({note});
    EXPECT_THAT(readable.out, Not(HasSubstr("left out")));
    EXPECT_THAT(readable.err, Not(HasSubstr("left out")));
}

// A file the person may not read (mode 000, read by a user who is not root) is named as one
// that cannot be read, beside a readable item and alone, whatever its type: not as a type the
// share does not support.
TEST_F(ShareSharedContentTest, AFileThePersonMayNotReadIsNamedAsSuch) {
    std::vector<std::string> asPerson;
    if (::geteuid() == 0) {
        // Root reads every file: the share runs as nobody, in a home that is theirs.
        const ProcessResult setpriv = tarvo_test::runProgram("/usr/bin/setpriv", {"--help"});
        if (setpriv.exitCode != 0) GTEST_SKIP() << "no setpriv to run the share as another user";
        asPerson = {"--reuid=65534", "--regid=65534", "--clear-groups", binary("tarvo-share")};
    }
    const fs::path notes = home / "notes";
    tarvo_test::writeFile(notes / "note.txt", "fine\n");
    for (const char* name : {"secret.txt", "photo.png"}) {
        tarvo_test::writeFile(notes / name, "x");
        fs::permissions(notes / name, fs::perms::none);
    }
    if (::geteuid() == 0) {
        for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
        }
        ASSERT_EQ(::chown(home.path().c_str(), 65534, 65534), 0);
    }
    auto run = [&](std::vector<std::string> items) {
        std::vector<std::string> args = asPerson;
        args.insert(args.end(), items.begin(), items.end());
        return asPerson.empty() ? share(args) : tarvo_test::runProgram("/usr/bin/setpriv", args);
    };

    const ProcessResult beside = run({(notes / "note.txt").string(), (notes / "photo.png").string()});
    ASSERT_EQ(beside.exitCode, 3) << beside.out << beside.err;
    EXPECT_EQ(status(beside).rfind("1 file left out: photo.png (cannot be read)\\n", 0), 0u) << status(beside);
    EXPECT_THAT(beside.err, HasSubstr("tarvo-share: left out of the share: photo.png (cannot be read)\n"));

    const ProcessResult alone = run({(notes / "secret.txt").string()});
    ASSERT_EQ(alone.exitCode, 3) << alone.out << alone.err;
    EXPECT_EQ(status(alone), "1 file left out: secret.txt (cannot be read)\\nNothing to share.");
    EXPECT_THAT(alone.out, Not(HasSubstr("item type")));
    EXPECT_THAT(alone.out, Not(HasSubstr("String item")));
}

// conf/app.ini beside a file named conf\app.ini would both travel as conf/app.ini, and the
// server's unzip would keep one: the folder cannot be shared, the screen names both, and there
// is nothing to send.
TEST_F(ShareSharedContentTest, NamesThatWouldMeetInTheArchiveStopTheShare) {
    const fs::path dir = project("settings");
    tarvo_test::writeFile(dir / "conf/app.ini", "[real]\n");
    tarvo_test::writeFile(dir / "conf\\app.ini", "[other]\n");

    const ProcessResult r = share({dir.string()});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    const std::string named =
        "Two files in the shared folder would have the same name in the ZIP: conf/app.ini and conf\\\\app.ini.";
    EXPECT_EQ(status(r), "1 file left out: settings (" + named + ")\\nNothing to share.");
    EXPECT_THAT(r.out, HasSubstr("Label #artifactSubtitleLabel \"1: " + named + "\""));
    EXPECT_THAT(r.out, HasSubstr("Button #sendButton \"Upload + Run\" titleColor=white@0.45 disabled"));
}

// A file too large for the archive stops the folder's share (nothing of it is read): the reason
// names that file by its path in the folder, not only the folder.
TEST_F(ShareSharedContentTest, AFileTooLargeForTheArchiveIsNamedByItsOwnPath) {
    const fs::path dir = project("bigdata");
    tarvo_test::writeFile(dir / "data/dump.bin", "");
    // Sparse: 4 GiB, one byte more than a zip member can hold, and no disk taken.
    fs::resize_file(dir / "data/dump.bin", std::uintmax_t(1) << 32);

    const ProcessResult r = share({dir.string()});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    const std::string reason = "A file in the shared folder is too large for this ZIP transport: data/dump.bin.";
    EXPECT_EQ(status(r), "1 file left out: bigdata (" + reason + ")\\nNothing to share.");
    EXPECT_THAT(r.err, HasSubstr("tarvo-share: left out of the share: bigdata (" + reason + ")\n"));
}

}  // namespace
}  // namespace share_test
