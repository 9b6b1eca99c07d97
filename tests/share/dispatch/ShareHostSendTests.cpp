// tarvo-share sending for real: the sample project shared with the loopback server through the
// program's steps, with the servers and the remembered recipe set by tarvo-defaults.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "tests/peer/PeerServer.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempHome.h"

namespace share_test {
namespace {

using tarvo_test::ProcessResult;
using ::testing::HasSubstr;

// The text the dump shows for a view's identifier ("" when the view is not shown).
std::string shown(const std::string& dump, const std::string& id) {
    const std::string tag = "#" + id + " \"";
    const auto at = dump.find(tag);
    if (at == std::string::npos) return "";
    const auto start = at + tag.size();
    return dump.substr(start, dump.find('"', start) - start);
}

class ShareProgramSendTest : public ShareSampleSendFixture {
protected:
    ShareProgramSendTest() : ShareSampleSendFixture("share-program-send") {}
    ProcessResult send(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--progress", "--do", "tap:sendButton"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(source("samples/share/project"));
        return share(args);
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : peer.requests()) out.push_back(r.value("path", ""));
        return out;
    }
};

TEST_F(ShareProgramSendTest, TheSampleProjectIsUploadedAndItsRecipeRun) {
    const ProcessResult r = send({"--do", "wait"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << peer.log();
    // The wait after Send has nothing left to wait for: no step of the person's was left undone.
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("not carried out")));
    // --progress shows the screen as it is every 20 ms, so a state that lasts one request (the
    // upload's last percent, the recipe's start) may pass between two looks on a loaded machine.
    // What it shows never goes back, and it ends on the verified upload.
    int lastPercent = -1;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("| Overall ");
        if (line.rfind("progress: ", 0) != 0 || at == std::string::npos) continue;
        const int percent = std::atoi(line.c_str() + at + 10);
        EXPECT_GE(percent, lastPercent) << line;
        lastPercent = percent;
    }
    EXPECT_EQ(lastPercent, 100) << r.out;
    EXPECT_THAT(r.out, HasSubstr("progress: Uploading 1/1\u2026 | Overall "));
    EXPECT_THAT(r.out, HasSubstr("| Overall 100% \u00b7 uploaded + verified 1/1"));
    EXPECT_THAT(r.out, ::testing::EndsWith("\ncompleted: Run accepted \u00b7 run-1 \u00b7 job-1\n"));
    // Upload, verification, submission, then (once the payload's scan has fingerprinted the
    // project) the observation.
    std::vector<std::string> order;
    for (const auto& p : paths()) {
        if (p == "/ws/cmd" || p == "/api/stat" || p == "/api/jobs/submit" || p == "/api/jobs/artifact-observation") {
            order.push_back(p);
        }
    }
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"/ws/cmd", "/api/stat", "/api/jobs/submit"}));
    if (order.size() > 3) {
        EXPECT_EQ(order.back(), "/api/jobs/artifact-observation");
    }

    // The server runs the job: unzip, then deploy.sh from the project folder.
    const platform::Json job = finishedJob(peer);
    ASSERT_EQ(job["exit_code"], 0) << tarvo_test::readFile(job["log_path"].get<std::string>());
    const auto deployed = std::filesystem::path(peer.filesRoot()) / "sites/sample/project/public/index.html";
    EXPECT_TRUE(std::filesystem::is_regular_file(deployed));
    EXPECT_THAT(tarvo_test::readFile(job["log_path"].get<std::string>()), HasSubstr("deployed 1 file(s)"));

    // What the Tarvo app reads next: the hand-off to the folder, the last server.
    EXPECT_THAT(stored("share.launchHandoff.json"), HasSubstr("\"path\":\"sites/sample\""));
    EXPECT_EQ(stored("share.lastServerId"), "staging");
}

// Each step of the upload says where it stands, counted by items and in its own words: the bytes
// going out (the server slow to confirm their size), then the recipe's start (slow to be taken).
TEST_F(ShareProgramSendTest, TheUploadStepsSayWhereTheyStand) {
    peer.addRule(platform::Json{{"path", "/api/stat"}, {"delay", 1}});
    peer.addRule(platform::Json{{"path", "/api/jobs/submit"}, {"delay", 1}});
    const ProcessResult r = send();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << peer.log();
    EXPECT_THAT(r.out,
                HasSubstr("\nprogress: Uploading 1/1\u2026 | Overall 100% \u00b7 item 1/1 \u00b7 file 100% \u00b7 "));
    EXPECT_THAT(r.out,
                HasSubstr("\nprogress: Starting recipe 1/1\u2026 | Overall 100% \u00b7 uploaded + verified 1/1 \u00b7 "
                          "project.zip\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Staging box\u2026")));
    EXPECT_THAT(r.out, ::testing::EndsWith("\ncompleted: Run accepted \u00b7 run-1 \u00b7 job-1\n"));
}

// The page is written once the share has done its work: a page that cannot be written fails the
// run, and the end line still says what the share did.
TEST_F(ShareProgramSendTest, APageThatCannotBeWrittenFailsTheRunAfterItsEndLine) {
    const std::string page = (home / "no-such-folder/share.html").string();
    const ProcessResult r = send({"--html", page});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.out, ::testing::EndsWith("\ncompleted: Run accepted \u00b7 run-1 \u00b7 job-1\n"));
    EXPECT_THAT(r.err, HasSubstr("tarvo-share: cannot write " + page + ": No such file or directory\n"));
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_EQ(peer.jobs().size(), 1u) << "the recipe was submitted all the same";
}

// Settings that cannot be read (a damaged store, a value whose stored form cannot be decoded)
// never read as none: the share names the store and the reason, sends nothing and writes
// nothing over them.
TEST_F(ShareProgramSendTest, SettingsThatCannotBeReadStopTheShareBeforeAnythingIsSent) {
    const std::string store = (home / "defaults/group.nolvek.Tarvo.sqlite").string();
    ASSERT_FALSE(std::filesystem::exists(store + "-wal")) << "every write is in the store's own file";
    const std::string sound = tarvo_test::readFile(store);
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string told;
    } cases[] = {
        {"a damaged page",
         [&] {
             // Eight bytes over the header of the settings' first page.
             std::fstream file(store, std::ios::binary | std::ios::in | std::ios::out);
             file.seekp(4096);
             file.write("ABCDEFGH", 8);
         },
         "tarvo-share: the settings of group.nolvek.Tarvo (" + store + ") cannot be read: the database is damaged ("},
        {"a value that cannot be decoded",
         [&] {
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(db, "UPDATE defaults SET value = '{\"t\":' WHERE key = 'servers.json'", nullptr,
                                    nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
         },
         "tarvo-share: the setting servers.json of group.nolvek.Tarvo (" + store +
             ") cannot be read: its stored form is not JSON\n"},
    };
    for (const auto& c : cases) {
        tarvo_test::writeFile(store, sound);
        c.damage();
        const std::string damaged = tarvo_test::readFile(store);
        const ProcessResult r = send({"--do", "wait"});
        EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.out << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.told)) << c.what;
        EXPECT_THAT(r.err, HasSubstr("tarvo-share: nothing was shared, and no setting was changed\n")) << c.what;
        // The run ends before any screen, with the one last line a script reads.
        EXPECT_EQ(r.out, "cancelled: The settings cannot be read. Nothing was shared.\n") << c.what;
        EXPECT_EQ(peer.requests().size(), 0u) << c.what << ": " << peer.requests().dump();
        EXPECT_TRUE(tarvo_test::readFile(store) == damaged) << c.what << ": the store was written";
    }
}

// Only the settings the share uses are read before it starts: a value of the widget's or of the
// Tarvo app's that the share never reads, however large and even one that cannot be decoded,
// neither stops it nor is read; one of the share's own (in the group, or in the program's own
// store) still stops it.
TEST_F(ShareProgramSendTest, OnlyTheSettingsTheShareUsesAreReadBeforeItStarts) {
    const std::string group = (home / "defaults/group.nolvek.Tarvo.sqlite").string();
    defaults({"write", "standard:tarvo-share", "serverURL", "https://old.example"});
    const std::string own = (home / "defaults/standard/tarvo-share.sqlite").string();
    const std::string soundGroup = tarvo_test::readFile(group), soundOwn = tarvo_test::readFile(own);
    // Stores the stored form as it is under key, beside what the tools wrote.
    auto storeRaw = [](const std::string& store, const std::string& key, const std::string& stored) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO defaults (key, value) VALUES (?1, ?2)", -1, &st, nullptr),
            SQLITE_OK);
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text64(st, 2, stored.data(), stored.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << key;
        sqlite3_finalize(st);
        sqlite3_close(db);
    };
    const std::string notJSON = "{\"t\":";

    // The widget's feed, sixteen megabytes that are not even a stored form; a setting of the
    // Tarvo app's the one-time copy only looks for; a key of the program's own store it never reads.
    storeRaw(group, "widget.events.feed.v1", std::string(16 << 20, '['));
    storeRaw(group, "web.user_js_actions.json", notJSON);
    storeRaw(own, "browser.surface.other", notJSON);
    const ProcessResult sent = send({"--do", "wait"});
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    EXPECT_EQ(sent.err, "");
    EXPECT_THAT(sent.out, ::testing::EndsWith("\ncompleted: Run accepted \u00b7 run-1 \u00b7 job-1\n"));

    const struct {
        const std::string& store;
        const char* key;
        std::string named;
    } used[] = {
        {group, "share.project.multiServerIds.0123abcd", "group.nolvek.Tarvo (" + group + ")"},
        {group, "share.smartPresetMemory.v1", "group.nolvek.Tarvo (" + group + ")"},
        {group, "files.display.showHiddenFiles", "group.nolvek.Tarvo (" + group + ")"},
        {own, "push.deviceId", "standard:tarvo-share (" + own + ")"},
        {own, "authToken", "standard:tarvo-share (" + own + ")"},
    };
    for (const auto& c : used) {
        tarvo_test::writeFile(group, soundGroup);
        tarvo_test::writeFile(own, soundOwn);
        storeRaw(c.store, c.key, notJSON);
        const ProcessResult r = send({"--do", "wait"});
        EXPECT_EQ(r.exitCode, 1) << c.key << ": " << r.out << r.err;
        EXPECT_THAT(r.err, HasSubstr("tarvo-share: the setting " + std::string(c.key) + " of " + c.named +
                                     " cannot be read: its stored form is not JSON\n"))
            << c.key;
    }
}

// A home on a full disk: the store is sound, but the database cannot even open it to read (it
// makes its index file beside it). The share names the full disk for what it is and ends with
// its last line. The disk is a small file system of the test's own, mounted in a mount
// namespace of its own (as root, else in a user namespace), gone with it.
TEST_F(ShareProgramSendTest, SettingsOnAFullDiskAreNamedSo) {
    tarvo_test::TempDir mountPoint{"share-full-disk"};
    const std::string script =
        "mount -t tmpfs -o size=1m,mode=0700 tmpfs \"$1\" || exit 97\n"
        "export TARVO_HOME=\"$1/home\"\n"
        "\"$2\" write group.nolvek.Tarvo activeServerId --string staging || exit 98\n"
        "cat /dev/zero > \"$1/filler\" 2>/dev/null\n"
        "exec \"$3\" --text hello\n";
    std::vector<std::string> args{
        "--mount", "/bin/sh", "-c", script, "sh", mountPoint.path(), binary("tarvo-defaults"), binary("tarvo-share")};
    if (::geteuid() != 0) args.insert(args.begin(), {"--user", "--map-root-user"});
    const ProcessResult r = tarvo_test::runProgram("unshare", args);
    if (r.exitCode == 97 || r.err.rfind("unshare:", 0) == 0) {
        GTEST_SKIP() << "this system lets the test mount no file system of its own: " << r.err;
    }
    ASSERT_NE(r.exitCode, 98) << "the store could not be made: " << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.err,
                HasSubstr("tarvo-share: the settings of group.nolvek.Tarvo (" + mountPoint.path() +
                          "/home/defaults/group.nolvek.Tarvo.sqlite) cannot be opened: the disk it is on is full\n"));
    EXPECT_THAT(r.err, HasSubstr("tarvo-share: nothing was shared, and no setting was changed\n"));
    EXPECT_EQ(r.out, "cancelled: The settings cannot be opened: their disk is full. Nothing was shared.\n");
}

// A completed share takes no more changes: every control of the form is locked, the
// notification switches with the rest.
TEST_F(ShareProgramSendTest, ACompletedShareLocksTheNotificationSwitchesWithTheForm) {
    const ProcessResult r = share({"--do", "tap:notificationDisclosureButton", "--do", "tap:sendButton", "--do", "wait",
                                   source("samples/share/project")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << peer.log();
    const std::string screen = r.out.substr(r.out.rfind("Window "));
    std::size_t switches = 0;
    for (std::size_t at = screen.find("Switch id="); at != std::string::npos; at = screen.find("Switch id=", at + 1)) {
        const std::string line = screen.substr(at, screen.find('\n', at) - at);
        EXPECT_THAT(line, ::testing::EndsWith(" disabled")) << line;
        ++switches;
    }
    EXPECT_EQ(switches, 9u) << screen;
    EXPECT_THAT(screen, HasSubstr("Switch #openOnNextLaunchSwitch on disabled"));
}

// Shared again after a send, the project's plan is offered on its card: Apply is the card's
// prominent button, bordered.
TEST_F(ShareProgramSendTest, ThePlanCardOffersItsPlanWithABorderedProminentButton) {
    ASSERT_EQ(send({"--do", "wait"}).exitCode, 0) << peer.log();
    const ProcessResult r = share({"--do", "wait", source("samples/share/project")});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Button #smartPlanApplyButton \"Use /sites/sample\" style=borderedProminent "));
}

TEST_F(ShareProgramSendTest, ASubmissionRefusedLeavesTheShareOpenWithItsError) {
    peer.addRule(platform::Json{{"path", "/api/jobs/submit"}, {"status", 500}, {"body", "no runner"}});
    const ProcessResult r = send();
    ASSERT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_THAT(r.out,
                HasSubstr("\nfailed: Done with 1 error(s):\\n1/1: project.zip arrived on Staging box (verified); "
                          "the recipe could not be started: HTTP 500\n"));
    EXPECT_TRUE(peer.jobs().empty());
    EXPECT_EQ(stored("share.launchHandoff.json"), "");
}

// The server drops the connection once the archive has gone: at its size check (every byte
// went, nothing confirmed that the archive arrived) or at the recipe's submission (the archive
// was verified). The end line and the screen say what is known of the archive and the recipe.
TEST_F(ShareProgramSendTest, AConnectionDroppedAfterTheLastByteSaysWhatArrived) {
    const std::string lost = "Network error: The network connection was lost.";
    struct Case {
        const char* droppedAt;
        std::string line;
        bool verified;
    } cases[] = {
        {"/api/stat",
         "1/1: project.zip may have arrived on Staging box (sent in full, not confirmed); the recipe was not "
         "started: " +
             lost,
         false},
        {"/api/jobs/submit",
         "1/1: project.zip arrived on Staging box (verified); the recipe's start was not confirmed: " + lost, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.droppedAt);
        peer.reset();
        std::filesystem::remove_all(std::filesystem::path(peer.filesRoot()) / "sites");
        peer.addRule(platform::Json{{"path", k.droppedAt}, {"close", true}});
        const ProcessResult r = send();
        ASSERT_EQ(r.exitCode, 4) << r.out << r.err;
        EXPECT_THAT(r.out, ::testing::EndsWith("\nfailed: Done with 1 error(s):\\n" + k.line + "\n"));
        const std::string screen = r.out.substr(r.out.rfind("Window "));
        EXPECT_EQ(shown(screen, "statusLabel"), "Done with 1 error(s):\\n" + k.line) << screen;
        EXPECT_EQ(shown(screen, "uploadProgressLabel").find("uploaded + verified 1/1") != std::string::npos, k.verified)
            << screen;
        EXPECT_TRUE(
            std::filesystem::is_regular_file(std::filesystem::path(peer.filesRoot()) / "sites/sample/project.zip"))
            << "the archive is on the server";
        EXPECT_TRUE(peer.jobs().empty());
    }
}

// Two servers one by one, Staging box's recipe None with an old command left in its draft: the
// question shows what Deploy does, no command that will not run. A question still open when the
// steps end is answered Skip (the rows, the spinner and the end line say so), as is any that
// would follow it.
TEST_F(ShareProgramSendTest, TheOneByOneQuestionSaysWhatRunsAndAnUnansweredOneIsSkipped) {
    write("share.serverDrafts.json",
          R"({"schema":1,"byServer":{"staging":{"serverId":"staging","action":"upload","destFolder":"drop",
              "postUploadAction":"none","deployCommand":"bash './deploy.sh'"}}})");
    write("share.serverMode", "multi");
    write("share.multiDispatchMode", "oneByOne");
    defaults({"write", "group.nolvek.Tarvo", "share.multiServerIds", "--json", R"(["staging","prod"])"});
    const std::string skipped = "Left unanswered when the share ended, so answered Skip: ";
    auto shareProject = [this](const std::vector<std::string>& steps) {
        std::vector<std::string> args = doSteps(steps);
        args.push_back(source("samples/share/project"));
        return share(args);
    };
    auto question = [](const std::string& out, const std::string& title) {
        const auto at = out.find("Alert \"" + title + "\"");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    {
        const ProcessResult r = shareProject({"wait", "tap:sendButton", "dump"});
        ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
        EXPECT_EQ(question(r.out, "Deploy 1 of 2?"),
                  "Alert \"Deploy 1 of 2?\" message=\"Staging box\\nNone \u2192 drop\"");
        EXPECT_THAT(r.out,
                    ::testing::EndsWith("\nopen: No server was deployed.\\n" + skipped + "Staging box, Production\n"));
        const std::string screen = r.out.substr(r.out.rfind("Window "));
        EXPECT_EQ(shown(screen, "serverRunState:staging"), "Skipped") << screen;
        EXPECT_EQ(shown(screen, "serverRunState:prod"), "Skipped") << screen;
        EXPECT_THAT(screen, ::testing::Not(HasSubstr("Alert "))) << screen;
        EXPECT_THAT(screen, ::testing::Not(HasSubstr("animating"))) << screen;
        EXPECT_TRUE(peer.requestsTo("/ws/cmd").empty());
    }
    {
        // Deploy to the first; the second's question is left open.
        const ProcessResult r = shareProject({"wait", "tap:sendButton", "alert:Deploy", "dump"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_THAT(question(r.out, "Deploy 2 of 2?"),
                    ::testing::StartsWith("Alert \"Deploy 2 of 2?\" message=\"Production"));
        EXPECT_THAT(r.out, ::testing::EndsWith("\ncompleted: Deployed to 1 server: Upload \u2192 Staging box\\n" +
                                               skipped + "Production\n"));
        const std::string screen = r.out.substr(r.out.rfind("Window "));
        EXPECT_EQ(shown(screen, "serverRunState:prod"), "Skipped") << screen;
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(peer.filesRoot()) / "drop/project.zip"));
    }
}

TEST_F(ShareProgramSendTest, TheServerUnreachable) {
    useSampleServers("http://127.0.0.1:" + std::to_string(peer::PeerServer::unusedPort()));
    const ProcessResult r = send();
    ASSERT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nfailed: Done with 1 error(s):\\n1/1: "));
}

// A server without a job service, whose run of the recipe is over (with 0) before the server
// names it: the run happened, and the end says so, without a run id to follow.
TEST_F(ShareProgramSendTest, ARunOverBeforeTheServerNamesItRan) {
    peer.addRule(platform::Json{{"path", "/api/jobs/submit"}, {"status", 404}});
    peer.addRule(platform::Json{{"path", "/ws/cmd"}, {"meta_delay", 20}, {"times", 0}});
    const ProcessResult r = send();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << peer.log();
    EXPECT_THAT(r.out, ::testing::EndsWith("\ncompleted: Run finished \u00b7 exit 0\n"));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(peer.filesRoot()) /
                                                 "sites/sample/project/public/index.html"))
        << "deploy.sh ran";
    EXPECT_TRUE(peer.jobs().empty());
}

// Two servers, each its own loopback server, so what was sent where is known: staging (its
// stored recipe runs deploy.sh) and prod (a plain upload).
class ShareProgramTwoServersTest : public ShareProgramFixture {
protected:
    ShareProgramTwoServersTest() : ShareProgramFixture("share-program-two") {}
    void SetUp() override {
        platform::Json servers = platform::parseJson(tarvo_test::readFile(source("samples/share/servers.json")));
        servers[0]["urlString"] = staging.baseURL();
        servers[1]["urlString"] = prod.baseURL();
        write("servers.json", servers.dump());
        write("activeServerId", "staging");
        useSampleDrafts();
    }
    // tarvo-share on the sample project: the steps, then the screen's dump, then Send.
    ProcessResult shareAndSend(const std::vector<std::string>& steps) {
        std::vector<std::string> args = doSteps(steps);
        for (const char* s : {"wait", "dump", "tap:sendButton"}) {
            args.push_back("--do");
            args.push_back(s);
        }
        args.push_back(source("samples/share/project"));
        return share(args);
    }
    // The screen as dumped before Send: the first dump of the output.
    static std::string screenBeforeSend(const std::string& out) {
        const auto second = out.find("\nWindow ", 1);
        return second == std::string::npos ? out : out.substr(0, second);
    }
    // The names of the servers that received an upload (its verification), in list order.
    std::vector<std::string> uploadedTo() {
        std::vector<std::string> names;
        if (!staging.requestsTo("/api/stat").empty()) names.push_back("Staging box");
        if (!prod.requestsTo("/api/stat").empty()) names.push_back("Production");
        return names;
    }
    void forgetRequests() {
        staging.reset();
        prod.reset();
    }
    // The sample project's digest, the key of its remembered choices, as a share that only opens it
    // tells the server.
    void learnSampleProjectDigest(std::string& digest) {
        const ProcessResult look = share({"--do", "wait", source("samples/share/project")});
        ASSERT_EQ(look.exitCode, 3) << look.out << look.err;
        const platform::Json asked = staging.requestsTo("/api/jobs/recommend");
        ASSERT_FALSE(asked.empty()) << staging.log();
        digest = platform::parseJson(asked[0]["body_text"].get<std::string>())["signature"]["exact_digest"]
                     .get<std::string>();
    }

    peer::PeerServer staging{peer::PeerServer::Options{"sample-token", "sample-token"}};
    peer::PeerServer prod{peer::PeerServer::Options{"sample-token", "sample-token"}};
};

// The project's remembered multi-server choice, as the app leaves it after a share of the project
// in multi mode: the screen shows both servers everywhere, and Send goes to both.
TEST_F(ShareProgramTwoServersTest, ARememberedProjectModeIsShownEverywhereAndIsWhatSendDoes) {
    std::string digest;
    ASSERT_NO_FATAL_FAILURE(learnSampleProjectDigest(digest));
    write("share.project.serverMode." + digest, "multi");
    defaults(
        {"write", "group.nolvek.Tarvo", "share.project.multiServerIds." + digest, "--json", R"(["staging","prod"])"});
    forgetRequests();

    const ProcessResult r = shareAndSend({});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string screen = screenBeforeSend(r.out);
    EXPECT_THAT(screen, HasSubstr("#serverModeControl \"Single\" *\"Multi\"")) << screen;
    // Staging runs its remembered recipe, Production (no draft of its own) only takes the upload.
    EXPECT_EQ(shown(screen, "itemsLabel"), "project.zip \u00b7 Upload + Run \u2192 1 \u00b7 Upload \u2192 1") << screen;
    EXPECT_EQ(shown(screen, "statusLabel"),
              "Staging box \u00b7 Production\\nUnzip replaces any folder /sites/sample/project on Staging box")
        << screen;
    EXPECT_EQ(shown(screen, "sendButton"), "Upload + Run \u2192 1 \u00b7 Upload \u2192 1") << screen;
    EXPECT_EQ(shown(screen, "serverButton"), "") << "one server's button is not shown in multi mode";
    EXPECT_EQ(uploadedTo(), (std::vector<std::string>{"Staging box", "Production"}));
}

// The project's remembered mode is stored as it is shown, already by a share only opened, as the
// person's own choice of it would be: globally and for the project. Multi with both servers
// while the global mode is single, then single while the global mode is multi.
TEST_F(ShareProgramTwoServersTest, AProjectsRememberedModeIsStoredAsItIsShown) {
    std::string digest;
    ASSERT_NO_FATAL_FAILURE(learnSampleProjectDigest(digest));
    write("share.project.serverMode." + digest, "multi");
    defaults(
        {"write", "group.nolvek.Tarvo", "share.project.multiServerIds." + digest, "--json", R"(["staging","prod"])"});
    write("share.serverMode", "single");
    ASSERT_EQ(storedJSON("share.multiServerIds"), "") << "nothing stored by the share that only opened it";
    forgetRequests();

    ProcessResult r = share({"--do", "wait", source("samples/share/project")});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("#serverModeControl \"Single\" *\"Multi\"")) << r.out;
    EXPECT_EQ(stored("share.serverMode"), "multi");
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"staging\",\"prod\"]");

    write("share.project.serverMode." + digest, "single");
    write("share.project.singleServerId." + digest, "prod");
    r = share({"--do", "wait", source("samples/share/project")});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("#serverModeControl *\"Single\" \"Multi\"")) << r.out;
    EXPECT_EQ(shown(r.out, "serverButton"), "Production") << r.out;
    EXPECT_EQ(stored("share.serverMode"), "single");
    EXPECT_EQ(stored("share.singleServerId"), "prod");
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"staging\",\"prod\"]") << "multi mode's selection stays";

    // Once the person touched the mode control, the project's remembered mode no longer applies,
    // also when the servers' replies make the share apply the plans again.
    r = share({"--do", "segment:serverModeControl=Multi", "--do", "wait", source("samples/share/project")});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("#serverModeControl \"Single\" *\"Multi\"")) << r.out;
    EXPECT_EQ(stored("share.serverMode"), "multi");
}

// Multi with both servers, then single on staging, then the next share: the person's last
// choice (single, staging) is what the screen shows and what Send does, although the project
// still remembers the two servers of the earlier multi choice.
TEST_F(ShareProgramTwoServersTest, TheLastModeChosenForTheProjectWinsOverItsEarlierServers) {
    ProcessResult r = shareAndSend({"wait", "segment:serverModeControl=Multi", "tap:serverSelect:prod"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_EQ(uploadedTo(), (std::vector<std::string>{"Staging box", "Production"}));
    forgetRequests();

    r = shareAndSend({"wait", "segment:serverModeControl=Single"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_EQ(uploadedTo(), (std::vector<std::string>{"Staging box"}));
    forgetRequests();

    r = shareAndSend({});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string screen = screenBeforeSend(r.out);
    EXPECT_THAT(screen, HasSubstr("#serverModeControl *\"Single\" \"Multi\"")) << screen;
    EXPECT_EQ(shown(screen, "itemsLabel"), "project.zip \u00b7 Upload + Run \u2192 Staging box") << screen;
    EXPECT_EQ(shown(screen, "sendButton"), "Upload + Run") << screen;
    EXPECT_EQ(shown(screen, "serverButton"), "Staging box") << screen;
    EXPECT_EQ(uploadedTo(), (std::vector<std::string>{"Staging box"}));
}

// Three servers, each its own loopback server, and a project folder: for each server, what the
// screen said it would do (its row's opened details and the dock's counts), what the server
// received and ran, and what the end line says was done there must agree.
class ShareProgramThreeServersTest : public ShareProgramFixture {
protected:
    ShareProgramThreeServersTest() : ShareProgramFixture("share-program-three") {}
    void SetUp() override {
        platform::Json servers = platform::Json::array();
        for (const auto& [id, name] : kServers) {
            servers.push_back({{"id", id}, {"name", name}, {"urlString", peer(id).baseURL()}, {"token", "tok"}});
        }
        write("servers.json", servers.dump());
        write("activeServerId", "alpha");
        const auto project = std::filesystem::path(home.path()) / "shared/proj";
        tarvo_test::writeFile(project / "deploy.sh", "#!/bin/sh\necho deployed > deployed.txt\n");
        tarvo_test::writeFile(project / "site/index.html", "<h1>proj</h1>\n");
        projectPath = project.string();
    }
    peer::PeerServer& peer(const std::string& id) { return id == "alpha" ? alpha : id == "beta" ? beta : gamma; }
    // tarvo-share on the project: the steps, every selected server's details opened, the
    // screen's dump, then Send.
    ProcessResult shareAndSend(const std::vector<std::string>& steps, const std::vector<std::string>& opened) {
        std::vector<std::string> all = steps;
        for (const auto& id : opened) all.push_back("tap:serverExpand:" + id);
        all.push_back("dump");
        all.push_back("tap:sendButton");
        std::vector<std::string> args = doSteps(all);
        args.push_back(projectPath);
        return share(args);
    }

    // What the screen said, what each server got, and what the end line says, per server.
    struct Server {
        std::string said;       // the recipe its opened row showed ("" when it showed none)
        bool received = false;  // the archive arrived
        bool ran = false;       // the server ran deploy.sh, which left deployed.txt
        std::string endSays;    // what the end line names it under, and what it knows of the run
                                // ("" when it is not named)
        bool operator==(const Server&) const = default;
    };
    std::map<std::string, Server> outcome(const ProcessResult& r) {
        const std::string screen = r.out.substr(0, r.out.find("\nWindow ", 1));
        std::map<std::string, std::string> endSays;
        const std::string lead = "completed: Deployed to ";
        const auto at = r.out.rfind(lead);
        if (at != std::string::npos) {
            // "<n> servers: <action> → <label>, <label> · <action> → <label>"
            const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
            std::string rest = line.substr(line.find(": ", lead.size()) + 2);
            for (const auto& group : split(rest, " \u00b7 ")) {
                const auto arrow = group.find(" \u2192 ");
                for (const auto& label : split(group.substr(arrow + 5), ", ")) endSays[label] = group.substr(0, arrow);
            }
        }
        std::map<std::string, Server> out;
        for (const auto& [id, name] : kServers) {
            Server s;
            const auto details = screen.find(std::string("#serverDetail:") + id);
            if (details != std::string::npos) {
                const auto recipe = screen.find("\"Recipe: ", details);
                s.said = screen.substr(recipe + 9, screen.find('"', recipe + 9) - recipe - 9);
            }
            s.received = std::filesystem::is_regular_file(std::filesystem::path(peer(id).filesRoot()) / "proj.zip");
            const platform::Json jobs = peer(id).jobs();
            if (!jobs.empty()) {
                const platform::Json job = finishedJob(peer(id));
                s.ran = job["exit_code"] == 0 && std::filesystem::is_regular_file(
                                                     std::filesystem::path(peer(id).filesRoot()) / "proj/deployed.txt");
            }
            s.endSays = endSays.count(name) ? endSays[name] : "";
            out[name] = s;
        }
        return out;
    }
    // The three servers selected, each remembering the recipe that unzips and runs deploy.sh.
    void sendToEveryServerWithItsRecipe() {
        write("share.serverDrafts.json", R"({"schema":1,"byServer":{
            "alpha":{"serverId":"alpha","action":"upload","destFolder":"","postUploadAction":"unzipThenRun",
                     "deployWorkingDirectory":"extractedFolder","deployCommand":"bash './deploy.sh'"},
            "beta":{"serverId":"beta","action":"upload","destFolder":"","postUploadAction":"unzipThenRun",
                    "deployWorkingDirectory":"extractedFolder","deployCommand":"bash './deploy.sh'"},
            "gamma":{"serverId":"gamma","action":"upload","destFolder":"","postUploadAction":"unzipThenRun",
                     "deployWorkingDirectory":"extractedFolder","deployCommand":"bash './deploy.sh'"}}})");
        write("share.lastServerId", "alpha");
        write("share.serverMode", "multi");
        defaults({"write", "group.nolvek.Tarvo", "share.multiServerIds", "--json", R"(["alpha","beta","gamma"])"});
    }
    static std::vector<std::string> split(const std::string& text, const std::string& separator) {
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (auto at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
            parts.push_back(text.substr(from, at - from));
            from = at + separator.size();
        }
        parts.push_back(text.substr(from));
        return parts;
    }

    static constexpr std::pair<const char*, const char*> kServers[] = {
        {"alpha", "Alpha"}, {"beta", "Beta"}, {"gamma", "Gamma"}};
    peer::PeerServer alpha{peer::PeerServer::Options{"tok", "tok"}};
    peer::PeerServer beta{peer::PeerServer::Options{"tok", "tok"}};
    peer::PeerServer gamma{peer::PeerServer::Options{"tok", "tok"}};
    std::string projectPath;
};

// Multi, Beta selected beside Alpha, the deploy.sh chip tapped on the screen (Alpha's draft):
// Alpha runs the script, Beta only takes the archive, and every text says so.
TEST_F(ShareProgramThreeServersTest, EachServerDoesWhatTheScreenSaidAndTheEndLineSaysSo) {
    const ProcessResult r =
        shareAndSend({"wait", "segment:serverModeControl=Multi", "tap:serverSelect:beta", "tap:entryChip:deploy.sh"},
                     {"alpha", "beta"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string screen = r.out.substr(0, r.out.find("\nWindow ", 1));
    EXPECT_EQ(shown(screen, "itemsLabel"), "proj.zip \u00b7 Upload + Run \u2192 1 \u00b7 Upload \u2192 1") << screen;
    EXPECT_EQ(shown(screen, "sendButton"), "Upload + Run \u2192 1 \u00b7 Upload \u2192 1") << screen;
    EXPECT_EQ(outcome(r),
              (std::map<std::string, Server>{{"Alpha", {"Upload + Run", true, true, "Upload + Run (accepted)"}},
                                             {"Beta", {"Upload", true, false, "Upload"}},
                                             {"Gamma", {"", false, false, ""}}}))
        << r.out;
    EXPECT_THAT(r.out, ::testing::EndsWith("\ncompleted: Deployed to 2 servers: Upload + Run (accepted) \u2192 Alpha "
                                           "\u00b7 Upload \u2192 Beta\n"));
}

// Beta's remembered recipe on the screen, then Beta deselected: the screen stays on Beta, whose
// recipe the form still shows, while the send goes to Alpha and Gamma, each with its own draft;
// the dock, Send and the end line say what those two do, and deploy.sh runs nowhere.
TEST_F(ShareProgramThreeServersTest, DeselectingTheServerOnTheScreenLeavesTheFormOnIt) {
    write("share.serverDrafts.json", R"({"schema":1,"byServer":{"beta":{"serverId":"beta","action":"upload",
        "destFolder":"","postUploadAction":"unzipThenRun","deployWorkingDirectory":"extractedFolder",
        "deployCommand":"bash './deploy.sh'"}}})");
    write("share.lastServerId", "beta");
    write("share.serverMode", "multi");
    defaults({"write", "group.nolvek.Tarvo", "share.multiServerIds", "--json", R"(["alpha","beta","gamma"])"});
    const ProcessResult r = shareAndSend({"wait", "tap:serverSelect:beta"}, {"alpha", "gamma"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string screen = r.out.substr(0, r.out.find("\nWindow ", 1));
    EXPECT_THAT(screen, HasSubstr("Control #serverRow:beta id=\"beta\" bg=systemBlue@0.1")) << "Beta's draft is on it";
    EXPECT_EQ(shown(screen, "postUploadButton"), "Unzip + Run") << screen;
    EXPECT_EQ(shown(screen, "itemsLabel"), "proj.zip \u00b7 Upload \u2192 2 servers") << screen;
    EXPECT_EQ(shown(screen, "sendButton"), "Upload \u2192 2") << screen;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"alpha\",\"gamma\"]");
    EXPECT_EQ(outcome(r), (std::map<std::string, Server>{{"Alpha", {"Upload", true, false, "Upload"}},
                                                         {"Beta", {"", false, false, ""}},
                                                         {"Gamma", {"Upload", true, false, "Upload"}}}))
        << r.out;
    EXPECT_THAT(r.out, ::testing::EndsWith("\ncompleted: Deployed to 2 servers: Upload \u2192 Alpha, Gamma\n"));
}

// Multi with Alpha alone, then Beta's plan opened (which opens its row's details): the form and
// Beta's row show Beta's remembered recipe, but Beta is not selected, so only Alpha is sent to,
// and the dock, Send and the end line say so.
TEST_F(ShareProgramThreeServersTest, OpeningAServersPlanSelectsNothing) {
    write("share.serverDrafts.json", R"({"schema":1,"byServer":{"beta":{"serverId":"beta","action":"upload",
        "destFolder":"","postUploadAction":"unzipThenRun","deployWorkingDirectory":"extractedFolder",
        "deployCommand":"bash './deploy.sh'"}}})");
    const ProcessResult r = shareAndSend({"wait", "segment:serverModeControl=Multi", "tap:serverPlan:beta"}, {"alpha"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string screen = r.out.substr(0, r.out.find("\nWindow ", 1));
    EXPECT_EQ(shown(screen, "postUploadButton"), "Unzip + Run") << screen;
    EXPECT_THAT(screen, HasSubstr("Button #serverSelect:beta \"\" image=circle")) << screen;
    EXPECT_EQ(shown(screen, "sendButton"), "Upload \u2192 1") << screen;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"alpha\"]");
    EXPECT_EQ(outcome(r), (std::map<std::string, Server>{{"Alpha", {"Upload", true, false, "Upload"}},
                                                         {"Beta", {"Upload + Run", false, false, ""}},
                                                         {"Gamma", {"", false, false, ""}}}))
        << r.out;
    EXPECT_THAT(r.out, ::testing::EndsWith("\ncompleted: Deployed to 1 server: Upload \u2192 Alpha\n"));
}

// Single on Alpha with Beta and Gamma remembered for multi mode, then Multi: the selection stays
// Beta and Gamma, the screen stays on Alpha, and Send never reaches Alpha, which nobody selected.
TEST_F(ShareProgramThreeServersTest, EnteringMultiSendsToTheRememberedServersOnly) {
    write("share.lastServerId", "alpha");
    write("share.serverMode", "single");
    defaults({"write", "group.nolvek.Tarvo", "share.multiServerIds", "--json", R"(["beta","gamma"])"});
    const ProcessResult r = shareAndSend({"wait", "segment:serverModeControl=Multi"}, {"beta", "gamma"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string screen = r.out.substr(0, r.out.find("\nWindow ", 1));
    EXPECT_THAT(screen, HasSubstr("Control #serverRow:alpha id=\"alpha\" bg=systemBlue@0.1")) << screen;
    EXPECT_EQ(shown(screen, "sendButton"), "Upload \u2192 2") << screen;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"beta\",\"gamma\"]");
    EXPECT_EQ(outcome(r), (std::map<std::string, Server>{{"Alpha", {"", false, false, ""}},
                                                         {"Beta", {"Upload", true, false, "Upload"}},
                                                         {"Gamma", {"Upload", true, false, "Upload"}}}))
        << r.out;
}

// A text shared in multi mode to Alpha and Gamma, the screen on Alpha: Gamma's row resolved its
// draft (an emit) from the screen as it was, so choosing Upload on Alpha changes Alpha's draft
// only. Send uploads to Alpha and emits to Gamma, as the dock said; the screen moved to Gamma
// brings back Gamma's emit.
TEST_F(ShareProgramThreeServersTest, ARowKeepsTheDraftItResolved) {
    write("share.lastServerId", "alpha");
    write("share.serverMode", "multi");
    defaults({"write", "group.nolvek.Tarvo", "share.multiServerIds", "--json", R"(["alpha","gamma"])"});
    // What each server was asked to do.
    const auto didAt = [this](const std::string& id) {
        std::string did;
        if (!peer(id).requestsTo("/api/stat").empty()) did += "upload";
        if (!peer(id).requestsTo("/emit").empty()) did += "emit";
        return did;
    };
    std::vector<std::string> args = doSteps({"segment:actionControl=Upload", "dump", "tap:sendButton"});
    for (const char* item : {"--text", "hi"}) args.push_back(item);
    ProcessResult r = share(args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string screen = r.out.substr(0, r.out.find("\nWindow ", 1));
    EXPECT_EQ(shown(screen, "sendButton"), "Upload \u2192 1 \u00b7 Send \u2192 1") << screen;
    EXPECT_EQ(didAt("alpha"), "upload");
    EXPECT_EQ(didAt("beta"), "");
    EXPECT_EQ(didAt("gamma"), "emit");

    // Again from nothing stored: the send stored each server's draft.
    defaults({"delete", "group.nolvek.Tarvo", "share.serverDrafts.json"});
    write("share.lastServerId", "alpha");
    args = doSteps({"segment:actionControl=Upload", "tap:serverPlan:gamma"});
    for (const char* item : {"--text", "hi"}) args.push_back(item);
    r = share(args);
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Control #serverRow:gamma id=\"gamma\" bg=systemBlue@0.1"));
    EXPECT_THAT(r.out, HasSubstr("SegmentedControl #actionControl *\"Emit\" \"Upload\"")) << r.out;
}

// Each server's recipe runs deploy.sh, which fails with 3: Alpha and Gamma take it as jobs (the
// share knows only that they were accepted: their share succeeded), Beta has no job service and
// the run is over before Beta names it (the share knows it failed). The rows and the end line
// count so, the end says what was done where (the runs only accepted), and the last progress
// names the server that failed.
TEST_F(ShareProgramThreeServersTest, RunsThatFailAreToldAsFarAsTheShareKnowsThem) {
    tarvo_test::writeFile(std::filesystem::path(projectPath) / "deploy.sh",
                          "#!/bin/sh\necho no database >&2\nexit 3\n");
    sendToEveryServerWithItsRecipe();
    beta.addRule(platform::Json{{"path", "/api/jobs/submit"}, {"status", 404}, {"times", 0}});
    beta.addRule(platform::Json{{"path", "/ws/cmd"}, {"meta_delay", 20}, {"times", 0}});

    std::vector<std::string> args = {"--progress"};
    for (const auto& a : doSteps({"wait", "tap:sendButton"})) args.push_back(a);
    args.push_back(projectPath);
    const ProcessResult r = share(args);
    ASSERT_EQ(r.exitCode, 4) << r.out << r.err;

    // The servers did run the script, and it failed everywhere.
    for (auto* server : {&alpha, &gamma}) {
        const platform::Json job = finishedJob(*server);
        EXPECT_EQ(job["exit_code"], 3) << tarvo_test::readFile(job["log_path"].get<std::string>());
    }
    EXPECT_TRUE(beta.jobs().empty());
    ASSERT_EQ(beta.requestsTo("/ws/cmd").size(), 2u) << "the upload, then the run";

    const std::string screen = r.out.substr(r.out.rfind("Window "));
    const std::string betaFailure =
        "Done with 1 error(s):\\n1/1: proj.zip arrived on Beta (verified); the recipe failed: Run failed: command "
        "exited before run metadata arrived (exit 3): ";
    EXPECT_EQ(shown(screen, "serverRunState:alpha"), "Succeeded") << screen;
    EXPECT_EQ(shown(screen, "serverRunState:gamma"), "Succeeded") << screen;
    EXPECT_EQ(shown(screen, "serverRunState:beta").rfind("Failed \u00b7 " + betaFailure, 0), 0u) << screen;

    const std::string end = r.out.substr(r.out.rfind("\nfailed: ") + 1);
    EXPECT_EQ(end.rfind("failed: 2 succeeded \u00b7 1 failed\\nBeta: " + betaFailure, 0), 0u) << end;
    EXPECT_THAT(end, ::testing::EndsWith("\\nDone: Upload + Run (accepted) \u2192 Alpha, Gamma\n"));

    // The last progress lines are the end's, a line each, and the detail after the last names
    // the server that failed.
    const auto last = r.out.rfind("\nprogress: ");
    ASSERT_NE(last, std::string::npos) << r.out;
    const std::string progress = r.out.substr(last + 1, r.out.find("\nWindow ", last + 1) - last - 1);
    EXPECT_EQ(progress.rfind("progress: 2 succeeded \u00b7 1 failed\n          Beta: ", 0), 0u) << progress;
    EXPECT_THAT(progress, ::testing::EndsWith(" \u00b7 Beta failed")) << progress;
}

// The connection dropped once the archive had gone, at Alpha's size check and at Beta's recipe
// submission: each server's row and its line in the end say what arrived there.
TEST_F(ShareProgramThreeServersTest, ADropAfterTheLastByteIsToldForEachServer) {
    sendToEveryServerWithItsRecipe();
    alpha.addRule(platform::Json{{"path", "/api/stat"}, {"close", true}});
    beta.addRule(platform::Json{{"path", "/api/jobs/submit"}, {"close", true}});
    std::vector<std::string> args = doSteps({"wait", "tap:sendButton"});
    args.push_back(projectPath);
    const ProcessResult r = share(args);
    ASSERT_EQ(r.exitCode, 4) << r.out << r.err;

    const std::string lost = "Network error: The network connection was lost.";
    const std::string alphaSays =
        "Done with 1 error(s):\\n1/1: proj.zip may have arrived on Alpha (sent in full, not "
        "confirmed); the recipe was not started: " +
        lost;
    const std::string betaSays =
        "Done with 1 error(s):\\n1/1: proj.zip arrived on Beta (verified); the recipe's start was not confirmed: " +
        lost;
    const std::string screen = r.out.substr(r.out.rfind("Window "));
    EXPECT_EQ(shown(screen, "serverRunState:alpha"), "Failed \u00b7 " + alphaSays) << screen;
    EXPECT_EQ(shown(screen, "serverRunState:beta"), "Failed \u00b7 " + betaSays) << screen;
    EXPECT_THAT(r.out, ::testing::EndsWith("\nfailed: 1 succeeded \u00b7 2 failed\\nAlpha: " + alphaSays +
                                           "\\nBeta: " + betaSays + "\\nDone: Upload + Run (accepted) \u2192 Gamma\n"));
    EXPECT_TRUE(alpha.jobs().empty());
    EXPECT_TRUE(beta.jobs().empty());
    EXPECT_EQ(gamma.jobs().size(), 1u);
}

}  // namespace
}  // namespace share_test
