// tarvo-share on what a person shares, against what the loopback server receives: what a
// shared folder's archive leaves out, or carries under another name, is named on the screen
// before Send and on standard error, an item that cannot be read does not silently drop out of
// the payload, names that would meet in the archive stop the share instead of overwriting each
// other on the server, items whose names meet in the folder they go to each arrive under a name
// of their own, empty folders arrive as folders, each file arrives with its own permission bits,
// and the folder an unzipping recipe replaces is named before Send (or why it cannot unzip there).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"

namespace share_test {
namespace {

namespace fs = std::filesystem;
using tarvo_test::ProcessResult;
using ::testing::HasSubstr;
using ::testing::Not;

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

    // What a folder holds: each file's bytes and permission bits ("<bytes> [0644]"), and each
    // folder, its name ending in "/", with its permission bits.
    static std::map<std::string, std::string> holds(const fs::path& dir) {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string rel = fs::relative(entry.path(), dir).string();
            char mode[16];
            std::snprintf(mode, sizeof mode, " [%04o]", tarvo_test::permissionsOf(entry.path()));
            if (entry.is_directory()) {
                out[rel + "/"] = mode;
            } else {
                out[rel] = tarvo_test::readFile(entry.path()) + mode;
            }
        }
        return out;
    }

    // What the zip holds once unzipped, as Info-ZIP unzip on the server would leave it.
    std::map<std::string, std::string> unzipped(const fs::path& zip) {
        const fs::path into = home / "unzipped" / std::to_string(unzips_++);
        fs::create_directories(into);
        const ProcessResult r = tarvo_test::runProgram("unzip", {"-q", zip.string(), "-d", into.string()});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return holds(into);
    }

    // A file with its bytes and permission bits.
    static void file(const fs::path& path, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
        tarvo_test::writeFile(path, bytes);
        fs::permissions(path, mode);
    }

private:
    int unzips_ = 0;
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
    const ProcessResult listing =
        tarvo_test::runProgram("unzip", {"-Z1", peer.filesRoot() + "/sites/sample/webapp.zip"});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_EQ(listing.out, "releases/\nreleases/1/\ndeploy.sh\nreleases/1/app.txt\n");
}

// A shared item that cannot be read (here a named pipe) drops out of the payload: the screen
// and standard error say which and why, also when nothing else is left to share.
TEST_F(ShareSharedContentTest, AnItemThatCannotBeReadIsNotDroppedUnsaid) {
    const std::string pipe = (home / "pipe.txt").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string note = (home / "note.txt").string();
    tarvo_test::writeFile(note, "fine\n");
    const std::string reason =
        "The file \"pipe.txt\" couldn't be copied because it is a named pipe (FIFO), not a file.";
    const std::string shown =
        "The file \\\"pipe.txt\\\" couldn't be copied because it is a named pipe (FIFO), not a file.";

    const ProcessResult beside = share({note, pipe});
    ASSERT_EQ(beside.exitCode, 3) << beside.err;
    EXPECT_EQ(status(beside).rfind("1 file left out: pipe.txt (" + shown + ")\\n", 0), 0u) << status(beside);
    EXPECT_THAT(beside.err, HasSubstr("tarvo-share: left out of the share: pipe.txt (" + reason + ")\n"));

    const ProcessResult alone = share({pipe});
    ASSERT_EQ(alone.exitCode, 3) << alone.err;
    EXPECT_EQ(status(alone), "1 file left out: pipe.txt (" + shown + ")\\nNothing to share.");
    EXPECT_THAT(alone.out, HasSubstr("Label #titleLabel \"1 file left out \u2192 "));
    EXPECT_THAT(alone.out, Not(HasSubstr("0 shared items")));
    EXPECT_THAT(alone.out, Not(HasSubstr("String item")));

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
    EXPECT_EQ(status(r), "1 folder left out: settings/ (" + named + ")\\nNothing to share.");
    EXPECT_THAT(r.out, HasSubstr("Label #artifactSubtitleLabel \"1: " + named + "\""));
    EXPECT_THAT(r.out, HasSubstr("Button #sendButton \"Upload + Run\" titleColor=white@0.45 disabled"));
}

// Items whose names meet in the folder they go to would overwrite each other there: each arrives
// under a name of its own (the first keeps its name), and the screen and standard error name
// every changed name before Send. Two config.txt, two notes and two links, two folders named
// site: every item arrives, by its bytes.
TEST_F(ShareSharedContentTest, ItemsWhoseNamesMeetArriveUnderNamesOfTheirOwn) {
    file(home / "a/config.txt", "from a\n");
    file(home / "b/config.txt", "from b\n", fs::perms(0755));
    file(home / "one/site/index.html", "<h1>one</h1>\n");
    file(home / "two/site/index.html", "<h1>two</h1>\n");
    file(home / "two/site/run.sh", "#!/bin/sh\n", fs::perms(0755));
    const std::vector<std::string> upload = {"--do", "menu:postUploadButton=None", "--do",
                                             "replace:destFolderField=multi1"};
    auto run = [&](std::vector<std::string> items, bool send) {
        std::vector<std::string> args = upload;
        if (send) args.insert(args.end(), {"--do", "tap:sendButton", "--do", "wait"});
        args.insert(args.end(), items.begin(), items.end());
        return share(args);
    };
    const fs::path multi1 = fs::path(peer.filesRoot()) / "multi1";

    {
        SCOPED_TRACE("two files named config.txt");
        const std::vector<std::string> items = {(home / "a/config.txt").string(), (home / "b/config.txt").string()};
        const ProcessResult before = run(items, false);
        ASSERT_EQ(before.exitCode, 3) << before.out << before.err;
        EXPECT_EQ(status(before).rfind("1 name changes on the way: config.txt (item 2) arrives as config-2.txt\\n", 0),
                  0u)
            << status(before);
        EXPECT_THAT(before.err,
                    HasSubstr("tarvo-share: renamed on the way: config.txt (item 2) arrives as config-2.txt\n"));
        const ProcessResult sent = run(items, true);
        ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
        EXPECT_THAT(sent.out, HasSubstr("completed: Uploaded\n"));
        EXPECT_EQ(tarvo_test::readFile(multi1 / "config.txt"), "from a\n");
        EXPECT_EQ(tarvo_test::readFile(multi1 / "config-2.txt"), "from b\n");
        fs::remove_all(multi1);
    }
    {
        SCOPED_TRACE("two notes and two links");
        const std::vector<std::string> items = {
            "--text", "t1", "--text", "t2", "--url", "https://example.com/1", "--url", "https://example.com/2"};
        const ProcessResult before = run(items, false);
        ASSERT_EQ(before.exitCode, 3) << before.out << before.err;
        EXPECT_EQ(status(before).rfind("2 names change on the way: note.txt (item 2) arrives as note-2.txt, "
                                       "link.txt (item 4) arrives as link-2.txt\\n",
                                       0),
                  0u)
            << status(before);
        const ProcessResult sent = run(items, true);
        ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
        EXPECT_EQ(tarvo_test::listNames(multi1.string()),
                  (std::vector<std::string>{"link-2.txt", "link.txt", "note-2.txt", "note.txt"}));
        EXPECT_EQ(tarvo_test::readFile(multi1 / "note.txt"), "t1");
        EXPECT_EQ(tarvo_test::readFile(multi1 / "note-2.txt"), "t2");
        EXPECT_EQ(tarvo_test::readFile(multi1 / "link.txt"), "https://example.com/1");
        EXPECT_EQ(tarvo_test::readFile(multi1 / "link-2.txt"), "https://example.com/2");
        fs::remove_all(multi1);
    }
    {
        SCOPED_TRACE("two folders named site");
        const ProcessResult sent = run({(home / "one/site").string(), (home / "two/site").string()}, true);
        ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
        EXPECT_THAT(sent.err, HasSubstr("tarvo-share: renamed on the way: site.zip (item 2) arrives as site-2.zip\n"));
        EXPECT_EQ(unzipped(multi1 / "site.zip"), holds(home / "one/site"));
        EXPECT_EQ(unzipped(multi1 / "site-2.zip"), holds(home / "two/site"));
    }
    {
        SCOPED_TRACE("one item keeps its name");
        const ProcessResult sent = run({(home / "b/config.txt").string()}, true);
        ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
        EXPECT_THAT(sent.err, Not(HasSubstr("renamed")));
        EXPECT_EQ(tarvo_test::readFile(multi1 / "config.txt"), "from b\n");
    }
}

// Inside a shared folder, a name that cannot arrive as it stands on disk is named before Send
// with the name it will have ("\" makes a folder, bytes that are not UTF-8 are repaired, a
// control character travels as "_" where unzip would drop it), and empty folders arrive as
// folders: what the server's unzip leaves is what the screen said.
TEST_F(ShareSharedContentTest, NamesChangedOnTheWayAreNamedAndEmptyFoldersArrive) {
    const fs::path dir = home / "shared/names";
    file(dir / "deploy.sh", "#!/bin/sh\necho deployed\n", fs::perms(0755));
    file(dir / "win\\path.txt", "win");
    file(dir / "bad\xffname.txt", "bad");
    file(dir / "nl\nname.txt", "nl");
    file(dir / "tab\tname.txt", "tab");
    file(dir / "esc\x1bname.txt", "esc");
    file(dir /
             "ctl\x01"
             "dir/inner.txt",
         "inner");
    fs::create_directories(dir / "logs");
    fs::create_directories(dir / "cache/tmp");
    fs::permissions(dir / "logs", fs::perms(0755));
    fs::permissions(dir / "cache", fs::perms(0755));
    fs::permissions(dir / "cache/tmp", fs::perms(0755));

    const ProcessResult before = share({dir.string()});
    ASSERT_EQ(before.exitCode, 3) << before.out << before.err;
    EXPECT_EQ(status(before).rfind("6 names change on the way: ", 0), 0u) << status(before);
    for (const char* line : {
             "tarvo-share: renamed on the way: win\\path.txt arrives as win/path.txt\n",
             "tarvo-share: renamed on the way: bad\\xffname.txt arrives as bad\xef\xbf\xbdname.txt\n",
             "tarvo-share: renamed on the way: nl\\x0aname.txt arrives as nl_name.txt\n",
             "tarvo-share: renamed on the way: tab\\x09name.txt arrives as tab_name.txt\n",
             "tarvo-share: renamed on the way: esc\\x1bname.txt arrives as esc_name.txt\n",
             "tarvo-share: renamed on the way: ctl\\x01dir/ arrives as ctl_dir/\n",
         }) {
        EXPECT_THAT(before.err, HasSubstr(line));
    }

    // The sample draft unzips into sites/sample/names and runs deploy.sh there.
    const ProcessResult sent = share({"--do", "tap:sendButton", "--do", "wait", dir.string()});
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    const platform::Json job = finishedJob(peer);
    ASSERT_EQ(job["exit_code"], 0) << tarvo_test::readFile(job["log_path"].get<std::string>());
    const std::map<std::string, std::string> expected = {
        {"deploy.sh", "#!/bin/sh\necho deployed\n [0755]"},
        {"win/", " [0755]"},
        {"win/path.txt", "win [0644]"},
        {"bad\xef\xbf\xbdname.txt", "bad [0644]"},
        {"nl_name.txt", "nl [0644]"},
        {"tab_name.txt", "tab [0644]"},
        {"esc_name.txt", "esc [0644]"},
        {"ctl_dir/", " [0755]"},
        {"ctl_dir/inner.txt", "inner [0644]"},
        {"logs/", " [0755]"},
        {"cache/", " [0755]"},
        {"cache/tmp/", " [0755]"},
    };
    EXPECT_EQ(holds(fs::path(peer.filesRoot()) / "sites/sample/names"), expected);
}

// Unzip empties the folder it extracts into, whatever that folder held on the server: before
// Send, the status says which folder on which server, for each server whose recipe unzips, and
// the clean extract then does what it said.
TEST_F(ShareSharedContentTest, TheFolderUnzipReplacesIsNamedBeforeSend) {
    for (int i = 0; i < 3; ++i) {
        file(fs::path(peer.filesRoot()) / "sites/sample/apps" / ("old" + std::to_string(i) + ".txt"), "old");
    }
    const fs::path dir = project("apps");

    const ProcessResult single = share({dir.string()});
    ASSERT_EQ(single.exitCode, 3) << single.out << single.err;
    EXPECT_EQ(status(single),
              "Staging box \u00b7 /sites/sample \u00b7 deploy.sh\\n"
              "Unzip replaces any folder /sites/sample/apps on Staging box");

    const ProcessResult sent = share({"--do", "tap:sendButton", "--do", "wait", dir.string()});
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    const platform::Json job = finishedJob(peer);
    ASSERT_EQ(job["exit_code"], 0) << tarvo_test::readFile(job["log_path"].get<std::string>());
    EXPECT_EQ(tarvo_test::listNames(peer.filesRoot() + "/sites/sample/apps"), (std::vector<std::string>{"deploy.sh"}));

    // Both servers unzip, each into its own folder: both are named.
    platform::Json drafts = platform::parseJson(tarvo_test::readFile(source("samples/share/drafts.json")));
    platform::Json prod = drafts["byServer"]["staging"];
    prod["serverId"] = "prod";
    prod["destFolder"] = "www";
    drafts["byServer"]["prod"] = prod;
    write("share.serverDrafts.json", drafts.dump());
    const ProcessResult multi = share(
        {"--do", "wait", "--do", "segment:serverModeControl=Multi", "--do", "tap:serverSelect:prod", dir.string()});
    ASSERT_EQ(multi.exitCode, 3) << multi.out << multi.err;
    EXPECT_EQ(status(multi),
              "Staging box \u00b7 Production\\nUnzip replaces any folder /sites/sample/apps on Staging "
              "box, /www/apps on Production");

    // Into the server root.
    const ProcessResult root =
        share({"--do", "segment:serverModeControl=Single", "--do", "replace:destFolderField=", dir.string()});
    ASSERT_EQ(root.exitCode, 3) << root.out << root.err;
    EXPECT_THAT(status(root), ::testing::EndsWith("\\nUnzip replaces any folder /apps on Staging box"));
}

// Each file and each folder arrives with its own permission bits, never wider and never a set-id
// bit: inside a folder (unzipped on the server, where a private folder inside a group's stays
// private inside the group's) and as an item of its own, also over a file the server had. The
// archive lying beside the unzipped folder is the owner's alone, since a file in it is.
TEST_F(ShareSharedContentTest, EachFileArrivesWithItsOwnPermissionBits) {
    const fs::path dir = home / "shared/modes";
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms(0755));
    file(dir / "deploy.sh", "#!/bin/sh\necho deployed\n", fs::perms(0755));
    file(dir / "private.env", "SECRET=1\n", fs::perms(0600));
    file(dir / "README.md", "read me\n", fs::perms(0644));
    file(dir / "bin/tool", "#!/bin/sh\n", fs::perms(04750));
    file(dir / "conf/secrets/key.txt", "k\n", fs::perms(0600));
    fs::permissions(dir / "bin", fs::perms(0755));
    fs::permissions(dir / "conf", fs::perms(0750));
    fs::permissions(dir / "conf/secrets", fs::perms(0700));

    const ProcessResult sent = share({"--do", "tap:sendButton", "--do", "wait", dir.string()});
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    const platform::Json job = finishedJob(peer);
    ASSERT_EQ(job["exit_code"], 0) << tarvo_test::readFile(job["log_path"].get<std::string>());
    const fs::path arrived = fs::path(peer.filesRoot()) / "sites/sample";
    EXPECT_EQ(holds(arrived / "modes"), (std::map<std::string, std::string>{
                                            {"deploy.sh", "#!/bin/sh\necho deployed\n [0755]"},
                                            {"private.env", "SECRET=1\n [0600]"},
                                            {"README.md", "read me\n [0644]"},
                                            {"bin/", " [0755]"},
                                            {"bin/tool", "#!/bin/sh\n [0750]"},
                                            {"conf/", " [0750]"},
                                            {"conf/secrets/", " [0700]"},
                                            {"conf/secrets/key.txt", "k\n [0600]"},
                                        }));
    EXPECT_EQ(tarvo_test::permissionsOf(arrived / "modes.zip"), 0600u);

    const fs::path single = fs::path(peer.filesRoot()) / "single";
    file(single / "secret.txt", "an older, public one\n", fs::perms(0644));
    file(home / "items/secret.txt", "mine\n", fs::perms(0600));
    file(home / "items/run.sh", "#!/bin/sh\n", fs::perms(0755));
    file(home / "items/group.txt", "ours\n", fs::perms(02664));
    const ProcessResult items = share({"--do", "menu:postUploadButton=None", "--do", "replace:destFolderField=single",
                                       "--do", "tap:sendButton", "--do", "wait", (home / "items/secret.txt").string(),
                                       (home / "items/run.sh").string(), (home / "items/group.txt").string()});
    ASSERT_EQ(items.exitCode, 0) << items.out << items.err;
    EXPECT_EQ(holds(single), (std::map<std::string, std::string>{
                                 {"secret.txt", "mine\n [0600]"},
                                 {"run.sh", "#!/bin/sh\n [0755]"},
                                 {"group.txt", "ours\n [0664]"},
                             }));
}

// A folder its owner may not write (0555) arrives as one they may (0755), the group's and others'
// bits as they were: the server's recipe, run by a user who is not root, replaces the unzipped
// project on every later share of it, as the first share's did. A private folder stays private.
TEST_F(ShareSharedContentTest, AReadOnlyFolderDoesNotStopTheNextUnzip) {
    peer::PeerServer::Options asServer{"sample-token", "sample-token"};
    if (::geteuid() == 0) {
        // Root may empty any folder: the server runs as nobody.
        if (tarvo_test::runProgram("/usr/bin/setpriv", {"--help"}).exitCode != 0) GTEST_SKIP() << "no setpriv";
        asServer.user = 65534;
    }
    const peer::PeerServer server(asServer);
    useSampleServers(server.baseURL());
    const fs::path dir = project("proj");
    file(dir / "ro/f.txt", "read only\n");
    file(dir / "team/notes.txt", "ours\n");
    file(dir / "mine/key.txt", "k\n", fs::perms(0600));
    fs::permissions(dir / "ro", fs::perms(0555));
    fs::permissions(dir / "team", fs::perms(0750));
    fs::permissions(dir / "mine", fs::perms(0700));

    const fs::path arrived = fs::path(server.filesRoot()) / "sites/sample/proj";
    for (std::size_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE("share " + std::to_string(round));
        file(dir / "deploy.sh", "#!/bin/sh\necho round " + std::to_string(round) + "\n", fs::perms(0755));
        const ProcessResult sent =
            share({"--do", "menu:postUploadButton=Unzip", "--do", "tap:sendButton", "--do", "wait", dir.string()});
        ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
        const platform::Json job = finishedJob(server, round - 1);
        ASSERT_EQ(job["exit_code"], 0) << tarvo_test::readFile(job["log_path"].get<std::string>());
        EXPECT_EQ(holds(arrived), (std::map<std::string, std::string>{
                                      {"deploy.sh", "#!/bin/sh\necho round " + std::to_string(round) + "\n [0755]"},
                                      {"ro/", " [0755]"},
                                      {"ro/f.txt", "read only\n [0644]"},
                                      {"team/", " [0750]"},
                                      {"team/notes.txt", "ours\n [0644]"},
                                      {"mine/", " [0700]"},
                                      {"mine/key.txt", "k\n [0600]"},
                                  }));
    }
}

// A folder that holds nothing arrives as an empty folder where Unzip puts it, and the server's
// run succeeds (an archive without entries made unzip fail it).
TEST_F(ShareSharedContentTest, AnEmptyFolderArrivesAsAnEmptyFolder) {
    const fs::path dir = home / "shared/empty";
    fs::create_directories(dir);
    file(fs::path(peer.filesRoot()) / "sites/sample/empty/old.txt", "old");

    const ProcessResult sent =
        share({"--do", "menu:postUploadButton=Unzip", "--do", "tap:sendButton", "--do", "wait", dir.string()});
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    const platform::Json job = finishedJob(peer);
    ASSERT_EQ(job["exit_code"], 0) << tarvo_test::readFile(job["log_path"].get<std::string>());
    const fs::path arrived = fs::path(peer.filesRoot()) / "sites/sample/empty";
    EXPECT_TRUE(fs::is_directory(arrived));
    EXPECT_TRUE(fs::is_empty(arrived));
}

// A shared item's own name travels by the rule of the names inside a folder (a tab or a line
// break as "_"), and arrives without the blanks around it; each such change is named before Send.
TEST_F(ShareSharedContentTest, AnItemsOwnNameTravelsAsNamesInAFolderDo) {
    file(home / "items/ notes.txt ", "notes\n");
    file(home / "items/tab\tname.txt", "tab\n");
    file(home /
             "items/ctl\x01"
             "dir/inner.txt",
         "inner\n");
    const std::vector<std::string> items = {(home / "items/ notes.txt ").string(),
                                            (home / "items/tab\tname.txt").string(),
                                            (home / "items/ctl\x01"
                                                    "dir")
                                                .string()};
    std::vector<std::string> args = {"--do", "menu:postUploadButton=None", "--do", "replace:destFolderField=named"};
    args.insert(args.end(), items.begin(), items.end());

    const ProcessResult before = share(args);
    ASSERT_EQ(before.exitCode, 3) << before.out << before.err;
    EXPECT_EQ(status(before).rfind("3 names change on the way: ", 0), 0u) << status(before);
    EXPECT_THAT(before.err, HasSubstr("tarvo-share: renamed on the way: tab\\x09name.txt arrives as tab_name.txt\n"));
    EXPECT_THAT(before.err, HasSubstr("tarvo-share: renamed on the way: ctl\\x01dir/ arrives as ctl_dir.zip\n"));
    EXPECT_THAT(before.err, HasSubstr("tarvo-share: renamed on the way:  notes.txt  (item 1) arrives as notes.txt\n"));

    args.insert(args.begin(), {"--do", "tap:sendButton", "--do", "wait"});
    const ProcessResult sent = share(args);
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    EXPECT_EQ(tarvo_test::listNames(peer.filesRoot() + "/named"),
              (std::vector<std::string>{"ctl_dir.zip", "notes.txt", "tab_name.txt"}));
}

// A folder too large for the archive as a whole is refused from its listing, which has every
// size: at once, and nothing written (sparse files take no disk).
TEST_F(ShareSharedContentTest, AFolderOver4GiBIsRefusedAtOnce) {
    const fs::path dir = project("huge");
    for (const char* name : {"a.bin", "b.bin"}) {
        tarvo_test::writeFile(dir / name, "");
        fs::resize_file(dir / name, (std::uintmax_t(5) << 30) / 2);
    }
    const ProcessResult r = share({dir.string()});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_EQ(status(r),
              "1 folder left out: huge/ (The generated ZIP exceeds the supported transport size.)\\n"
              "Nothing to share.");
}

// A folder named ".zip" would be its own extraction folder, which Send refuses: the screen says
// so before Send, in Send's words, instead of naming a folder Unzip would replace.
TEST_F(ShareSharedContentTest, AnArchiveThatWouldBeItsOwnExtractionFolderIsRefusedBeforeSend) {
    const fs::path dir = project(".zip");
    const std::string refusal =
        "The recipe cannot unzip here: the extraction folder sites/sample/.zip is the uploaded file itself.";
    const ProcessResult before = share({dir.string()});
    ASSERT_EQ(before.exitCode, 3) << before.out << before.err;
    EXPECT_EQ(status(before), refusal);

    const ProcessResult sent = share({"--do", "tap:sendButton", "--do", "wait", dir.string()});
    EXPECT_THAT(sent.out, HasSubstr(refusal)) << sent.err;
    EXPECT_FALSE(fs::exists(fs::path(peer.filesRoot()) / "sites/sample/.zip"));
}

// A file too large for the archive stops the folder's share (nothing of it is read), the folder
// named with the archive's reason.
TEST_F(ShareSharedContentTest, AFileTooLargeForTheArchiveLeavesItsFolderOut) {
    const fs::path dir = project("bigdata");
    tarvo_test::writeFile(dir / "data/dump.bin", "");
    // Sparse: 4 GiB, one byte more than a zip member can hold, and no disk taken.
    fs::resize_file(dir / "data/dump.bin", std::uintmax_t(1) << 32);

    const ProcessResult r = share({dir.string()});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    const std::string reason = "A file in the shared folder is too large for this ZIP transport.";
    EXPECT_EQ(status(r), "1 folder left out: bigdata/ (" + reason + ")\\nNothing to share.");
    EXPECT_THAT(r.err, HasSubstr("tarvo-share: left out of the share: bigdata/ (" + reason + ")\n"));
}

}  // namespace
}  // namespace share_test
