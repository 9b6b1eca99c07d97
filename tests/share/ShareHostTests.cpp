// tarvo-share: its command line as a table, and the program end to end on the sample project
// with servers configured by tarvo-defaults (the dump against a golden file, the HTML page in
// headless chromium when one is installed).
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hosts/tarvo-share/ShareCommandLine.h"
#include "hosts/tarvo-share/ShareHost.h"
#include "platform/foundation/Json.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
#include "tests/support/HeadlessChromium.h"
#include "tests/support/Process.h"

namespace share_test {
namespace {

using namespace tarvo::share_host;
using tarvo_test::ProcessResult;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// ---- The command line.

ParsedCommandLine parse(std::vector<std::string> args) { return parseShareCommandLine(args); }

TEST(ShareCommandLineTest, ItemsInOrderWithTheirNames) {
    const auto parsed = parse({"--source-app",
                               "com.example.app",
                               "--now",
                               "2025-01-31T09:30:00Z",
                               "--html",
                               "out.html",
                               "--interactive",
                               "--do",
                               "tap:sendButton",
                               "--do",
                               "wait",
                               "site",
                               "--name",
                               "n.txt",
                               "--text",
                               "hello",
                               "--url",
                               "https://example.com/a",
                               "--item",
                               "public.json=x.json",
                               "--",
                               "--odd-name"});
    ASSERT_TRUE(std::holds_alternative<ShareInvocation>(parsed)) << std::get<std::string>(parsed);
    const auto& inv = std::get<ShareInvocation>(parsed);
    EXPECT_EQ(inv.sourceApp, "com.example.app");
    EXPECT_EQ(inv.now, 1738315800.0);
    EXPECT_EQ(inv.htmlPath, "out.html");
    EXPECT_TRUE(inv.interactive);
    ASSERT_EQ(inv.steps.size(), 2u);
    EXPECT_EQ(inv.steps[0].verb, platform::ScreenStep::Verb::tap);
    using K = ItemArgument::Kind;
    const std::vector<ItemArgument> expected{
        {K::path, "site", "", std::nullopt},
        {K::text, "hello", "", std::string("n.txt")},
        {K::url, "https://example.com/a", "", std::nullopt},
        {K::typed, "x.json", "public.json", std::nullopt},
        {K::path, "--odd-name", "", std::nullopt},
    };
    EXPECT_EQ(inv.items, expected);
}

TEST(ShareCommandLineTest, BadUsageSaysWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{}, "nothing to share"},
        {{"--now"}, "missing value for --now"},
        {{"--now", "yesterday", "x"}, "not an ISO-8601 date-time"},
        {{"--bogus", "x"}, "unknown option: --bogus"},
        {{"--name", "a"}, "--name a names no item"},
        {{"--name", "a", "--name", "b", "x"}, "--name a names no item"},
        {{"--url", "not a url", "x"}, "not a URL"},
        {{"--item", "public.json"}, "--item wants TYPE-ID=PATH"},
        {{"--item", "=x"}, "--item wants TYPE-ID=PATH"},
        {{"--do", "poke:x", "x"}, "poke"},
        {{"--html", "", "x"}, "empty file name"},
        {{"--html", "-", "x"}, "--html - is refused: the page is written only to a file (./- names a file called -)"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.problem;
        EXPECT_THAT(std::get<std::string>(parsed), HasSubstr(c.problem));
    }
    EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse({"x", "--help"})));
}

// The limit on a step's work, from the environment: seconds above 0, as a person writes them.
TEST(ShareCommandLineTest, TheStepTimeLimitIsSecondsAboveZero) {
    using std::chrono::milliseconds;
    const struct {
        const char* value;
        std::optional<milliseconds> limit;  // nothing: refused
    } cases[] = {
        {nullptr, milliseconds(600'000)},
        {"", milliseconds(600'000)},
        {"5", milliseconds(5'000)},
        {"2.5", milliseconds(2'500)},
        {"0.0001", milliseconds(1)},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"5s", std::nullopt},
        {" 5", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e7", std::nullopt},
    };
    for (const auto& c : cases) {
        const StepTimeLimit limit = parseStepTimeLimit(c.value);
        const char* shown = c.value ? c.value : "(unset)";
        if (c.limit) {
            ASSERT_TRUE(std::holds_alternative<milliseconds>(limit)) << shown;
            EXPECT_EQ(std::get<milliseconds>(limit), *c.limit) << shown;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(limit)) << shown;
            EXPECT_EQ(std::get<std::string>(limit),
                      std::string("TARVO_SHARE_STEP_SECONDS is not a number of seconds above 0 and at most 1000000: ") +
                          c.value);
        }
    }
}

TEST(ShareCommandLineTest, HelpListsUsageStepsAndRoles) {
    const std::string help = shareHelp("tarvo-share");
    EXPECT_THAT(help, StartsWith("usage: tarvo-share [--source-app BUNDLE-ID] [--now ISO-8601] [--html FILE]"));
    for (const char* text : {"--do STEP", "ITEM...", "alert-field:N=TEXT", "sendButton", "kindField",
                             "deployCommandTextView", "serverRow:ID", "serverSelect:ID", "serverExpand:ID",
                             "entryChip:PATH", "serverEntryChip:ID:PATH", "open: STATUS (exit 3)"}) {
        EXPECT_THAT(help, HasSubstr(text));
    }
    EXPECT_EQ(oneLine("Done with 1 error(s):\n1/2: failed\r\nnext"), "Done with 1 error(s):\\n1/2: failed\\nnext");
    EXPECT_EQ(oneLine("disk\rfull\r"), "disk\\rfull\\r") << "a carriage return alone breaks no line";
    // The progress output: a line each, the lines after the first under it; one line as before.
    EXPECT_EQ(labelledLines("progress: ", "one line"), "progress: one line\n");
    EXPECT_EQ(labelledLines("progress: ", "Done:\n1/2: failed\r\nnext\rx\n"),
              "progress: Done:\n          1/2: failed\n          next\\rx\n");
}

// ---- The program.

class ShareProgramTest : public ShareProgramFixture {
protected:
    ShareProgramTest() : ShareProgramFixture("share-program") {}
    void SetUp() override { useSampleServers(); }
};

TEST_F(ShareProgramTest, SampleProjectEndToEnd) {
    const ProcessResult r =
        share({"--source-app", "com.apple.DocumentsApp", "--now", "2025-01-31T09:30:00Z", "--do",
               "type:destFolderField= /sites/sample/ ", "--do", "end", "--do", "menu:postUploadButton=Unzip + Run",
               "--do", "segment:expectedLifetimeControl=Keep running", "--do", "toggle:openOnNextLaunchSwitch",
               source("samples/share/project")});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    const std::string path = source("tests/share/golden/sample-project.txt");
    if (std::getenv("TARVO_UPDATE_GOLDEN")) tarvo_test::writeFile(path, r.out);
    EXPECT_EQ(r.out, tarvo_test::readFile(path)) << "golden file " << path;
    EXPECT_THAT(r.out, ::testing::EndsWith("\nopen: Staging box \u00B7 /sites/sample \u00B7 script not selected\\n"
                                           "Unzip replaces any folder /sites/sample/project on Staging box\n"));
    // The edits are the staging server's draft for the next share; nothing was sent.
    const std::string drafts = stored("share.serverDrafts.json");
    EXPECT_THAT(drafts, HasSubstr("\"destFolder\":\"sites/sample\""));
    EXPECT_THAT(drafts, HasSubstr("\"openOnNextLaunch\":true"));
    EXPECT_THAT(stored("share.lastServerId"), HasSubstr("staging"));
    // The program's own standard store is only read (for the one-time copy into the app group),
    // and a read makes no store.
    EXPECT_FALSE(std::filesystem::exists(home / "defaults/standard/tarvo-share.sqlite"));
}

TEST_F(ShareProgramTest, OutcomesAndTheirExitCodes) {
    const ProcessResult cancelled = share({"--do", "tap:Cancel", "--do", "tap:sendButton", "--text", "hello"});
    EXPECT_EQ(cancelled.exitCode, 1) << cancelled.err;
    EXPECT_THAT(cancelled.out, ::testing::EndsWith("\ncancelled: Cancelled.\n"));
    EXPECT_THAT(cancelled.err, HasSubstr("the share ended; 1 step(s) not carried out"));

    const ProcessResult sent = share({"--do", "tap:sendButton", "--do", "wait", "--url", "https://example.com"});
    EXPECT_EQ(sent.exitCode, 4) << sent.err;
    EXPECT_THAT(sent.out, ::testing::EndsWith("\nfailed: Done with 1 error(s):\\nCould not connect to the server.\n"))
        << "the sample servers' port has nothing listening";

    const ProcessResult missing = share({"--do", "tap:noSuchButton", "--text", "hello"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_THAT(missing.err, HasSubstr("no view matches \"noSuchButton\""));
    EXPECT_THAT(missing.err, HasSubstr("Button #sendButton")) << "the screen comes with the message";
    EXPECT_EQ(missing.out, "");

    const ProcessResult noFile = share({source("samples/share/no-such-thing")});
    EXPECT_EQ(noFile.exitCode, 2);
    EXPECT_THAT(noFile.err, HasSubstr("no such file or folder"));

    const ProcessResult help = share({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("Roles:"));
    const ProcessResult usage = share({"--frobnicate"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_THAT(usage.err, HasSubstr("usage: tarvo-share"));
}

// Items that cannot be read are named with why, on the screen (what the copy found) and on
// standard error.
TEST_F(ShareProgramTest, AnItemThatCannotBeReadIsNamedWithItsReason) {
    const std::string fifo = home.path() + "/pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ProcessResult r = share({fifo, "/dev/null"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.out,
                HasSubstr("\"1: The file \\\"pipe.txt\\\" couldn't be copied because it is a named pipe (FIFO), "
                          "not a file.\\n2: The file \\\"null\\\" couldn't be copied because it is a device, not "
                          "a file.\""));
    EXPECT_THAT(r.err, HasSubstr("item 1 (" + fifo + ") cannot be read: it is a named pipe (FIFO), not a file\n"));
    EXPECT_THAT(r.err, HasSubstr("item 2 (/dev/null) cannot be read: it is a device, not a file\n"));

    const std::string readable = home.path() + "/note.txt";
    tarvo_test::writeFile(readable, "fine\n");
    EXPECT_THAT(share({readable}).err, ::testing::Not(HasSubstr("cannot be read")));
}

// A server list the share cannot decode leaves its screen as without servers; standard error says
// which and why. A store that cannot be read stops the share, and tarvo-defaults names its file
// and the reason.
TEST_F(ShareProgramTest, SettingsThatCannotBeReadAreNamed) {
    const std::string prefix = "tarvo-share: the setting servers.json of group.nolvek.Tarvo cannot be read: ";
    struct Case {
        std::vector<std::string> write;
        std::string problem;
    } cases[] = {
        {{"--json", R"([{"id": "a", "name": "A", "urlString": "http://127.0.0.1:9", "token": "t"}])"},
         "it holds a JSON array, not the JSON text of the list (write it with --string)"},
        {{"--string", "[{\"id\": "}, "it is not valid JSON"},
        {{"--string", R"({"id": "a"})"}, "it is not a JSON list"},
        {{"--string", R"([{"id": "a"}, {"id": "b", "token": 5}])"},
         "server 2 of the list: The data couldn't be read because it isn't in the correct format. (token)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"write", "group.nolvek.Tarvo", "servers.json"};
        args.insert(args.end(), c.write.begin(), c.write.end());
        defaults(args);
        const ProcessResult r = share({"--text", "hello"});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"No server \u00B7")) << c.problem;
        EXPECT_THAT(r.err, HasSubstr(prefix + c.problem + "\n"));
    }

    // A store that is no store: the share stops before anything, with its last line, and both
    // programs name the file and the reason.
    const std::string store = (home / "defaults/group.nolvek.Tarvo.sqlite").string();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(store + suffix);
    tarvo_test::writeFile(store, std::string(4096, 'x'));
    const ProcessResult r = share({"--text", "hello"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "cancelled: The settings cannot be read. Nothing was shared.\n");
    EXPECT_THAT(r.err, HasSubstr("tarvo-share: the settings of group.nolvek.Tarvo (" + store +
                                 ") cannot be read: file is not a database\n"));
    const ProcessResult read = tarvo_test::runProgram(binary("tarvo-defaults"), {"read", "group.nolvek.Tarvo"});
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_THAT(read.err, HasSubstr("(" + store + "): file is not a database"));
}

// A link where the page goes is not the share's: not written through (another user's, planted
// in a shared folder, leads to the person's profile) nor replaced (/dev/stdout is the system's;
// run as root, here with a /dev of the test's own mounted over the real one in a mount namespace
// of the program's own). It is refused before anything is shared, and left as it was.
TEST_F(ShareProgramTest, AnHtmlPageIsNeverWrittenAtALink) {
    namespace fs = std::filesystem;
    const std::string profile = (home / "profile").string();
    tarvo_test::writeFile(profile, "export PATH=/usr/bin\n");
    const std::string folder = (home / "links").string();
    fs::create_directories(folder);
    fs::create_symlink(profile, folder + "/page.html");
    fs::create_symlink("/proc/self/fd/1", folder + "/stdout");
    const std::vector<std::string> inOwnDev = {
        "--mount", "--propagation", "private", "/bin/sh", "-c", "mount --bind \"$0\" /dev && exec \"$@\"", folder};
    std::vector<std::string> probe = inOwnDev;
    probe.push_back("/bin/true");
    const bool ownDev = tarvo_test::runProgram("/usr/bin/unshare", probe).exitCode == 0;
    const std::vector<std::string> send = {"--text", "hello", "--do", "tap:sendButton"};
    struct Case {
        std::string page;
        std::string target;
        bool inOwnDev;
    };
    for (const Case& c : {Case{folder + "/page.html", profile, false}, Case{"/dev/stdout", "/proc/self/fd/1", true}}) {
        if (c.inOwnDev && !ownDev) continue;
        ProcessResult r;
        if (c.inOwnDev) {
            std::vector<std::string> args = inOwnDev;
            args.push_back(binary("tarvo-share"));
            args.insert(args.end(), {"--html", c.page});
            args.insert(args.end(), send.begin(), send.end());
            r = tarvo_test::runProgram("/usr/bin/unshare", args);
        } else {
            std::vector<std::string> args = {"--html", c.page};
            args.insert(args.end(), send.begin(), send.end());
            r = share(args);
        }
        EXPECT_EQ(r.exitCode, 2) << c.page << "\n" << r.out << r.err;
        EXPECT_EQ(r.err, "tarvo-share: cannot write " + c.page + ": it is a link (to " + c.target +
                             "), not a file: a link there is neither followed nor replaced\n");
        EXPECT_EQ(r.out, "") << "the share never started";
    }
    EXPECT_EQ(stored("share.serverDrafts.json"), "") << "nothing was stored";
    EXPECT_EQ(fs::read_symlink(folder + "/page.html"), profile);
    EXPECT_EQ(fs::read_symlink(folder + "/stdout"), "/proc/self/fd/1");
    EXPECT_EQ(tarvo_test::readFile(profile), "export PATH=/usr/bin\n");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"page.html", "stdout"})) << "no new file left beside them";
    if (!ownDev) GTEST_SKIP() << "no mount namespace of our own here: /dev/stdout was not tried";
}

// A readiness value stays as typed, spaces and all: in its field, on the readiness button and in
// the stored draft.
TEST_F(ShareProgramTest, AReadinessValueKeepsItsSpaces) {
    const std::string note = home.path() + "/note.bin";
    tarvo_test::writeFile(note, "\x01\x02 not a project");
    const ProcessResult r = share(
        {"--do", "segment:actionControl=Upload", "--do", "menu:postUploadButton=Run", "--do",
         "tap:advancedUploadOptionsButton", "--do", "segment:expectedLifetimeControl=Keep running", "--do",
         "menu:readinessButton=Log contains text", "--do", "type:readinessValueField=Server started on port", note});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.out, HasSubstr("TextField #readinessValueField \"Server started on port\""));
    EXPECT_THAT(r.out,
                HasSubstr("Button #readinessButton \"Ready when: Log contains \u201CServer started on port\u201D\""));
    EXPECT_THAT(stored("share.serverDrafts.json"), HasSubstr("\"pattern\":\"Server started on port\""));
}

TEST_F(ShareProgramTest, InteractiveStepsPrintTheScreenAfterEach) {
    const ProcessResult r = share({"--interactive", "--text", "hello"},
                                  "type:kindField=!\n\ntap:nothing\nreplace:replyToField=me you me\nend\n");
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.err, HasSubstr("no view matches \"nothing\"")) << "reported, and the session goes on";
    // The first screen before any step is read, three after the three good steps, then the
    // final one.
    std::size_t screens = 0;
    for (std::size_t at = 0; (at = r.out.find("Window 390x844", at)) != std::string::npos; ++at) ++screens;
    EXPECT_EQ(screens, 5u);
    EXPECT_EQ(r.out.find("Window 390x844"), 0u);
    EXPECT_THAT(r.out, HasSubstr("TextField #kindField \"clipboard!\""));
    EXPECT_THAT(r.out, HasSubstr("TextField #replyToField \"me, you\""));
}

// A web app with its node_modules: more files than the scan lists for the project's fingerprint,
// and most of them sort before the project's own. The title names the shared folder, the size
// line counts the whole archive, and the project's own script is offered.
TEST_F(ShareProgramTest, AProjectOfMoreThan4000FilesIsDescribedWhole) {
    const std::filesystem::path dir = home / "shared/webapp";
    tarvo_test::writeFile(dir / "package.json", "{}");
    tarvo_test::writeFile(dir / "scripts/deploy.sh", "#!/bin/sh\n");
    for (int p = 0; p < 41; ++p) {
        for (int f = 0; f < 100; ++f) {
            tarvo_test::writeFile(dir / "node_modules" / ("pkg" + std::to_string(p)) / (std::to_string(f) + ".js"),
                                  "x");
        }
    }
    tarvo_test::writeFile(dir / "public/bundle.js", std::string(300000, 'b'));  // sorts after node_modules

    const ProcessResult r = share({dir.string()});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Label #titleLabel \"webapp.zip \u2192 Staging box\""));
    EXPECT_THAT(r.out, HasSubstr("Label #heroSubtitleLabel \"4103 files \u00B7 304 KB\""));
    EXPECT_THAT(r.out, HasSubstr("Button #entryChip:scripts/deploy.sh \"+ scripts/deploy.sh\""));
}

// A name that a header cannot carry (a line break would end the header) travels with each
// control character as "_", by the one rule of an item's name, and is named before Send: the share
// goes through, and the server receives no header but its own.
class ShareEmitNameTest : public ShareSampleSendFixture {
protected:
    ShareEmitNameTest() : ShareSampleSendFixture("share-emit-name") {}
};

TEST_F(ShareEmitNameTest, ANameAHeaderCannotCarryIsAnnouncedMadeSafeAndNamedBeforeSend) {
    const std::string evil = home.path() + "/evil\r\nX-Injected: 1.txt";
    tarvo_test::writeFile(evil, "hello\n");
    const std::string renamed = "evil\\x0d\\x0aX-Injected: 1.txt arrives as evil__X-Injected: 1.txt";

    // An upload names the same change: the name an item travels under does not hang on the action.
    const ProcessResult upload = share({"--do", "menu:postUploadButton=None", evil});
    ASSERT_EQ(upload.exitCode, 3) << upload.err;
    ASSERT_THAT(upload.out, HasSubstr("Button #sendButton \"Upload\""));
    EXPECT_THAT(upload.err, HasSubstr("tarvo-share: renamed on the way: " + renamed + "\n"));

    const ProcessResult before = share({"--do", "segment:actionControl=Emit", evil});
    ASSERT_EQ(before.exitCode, 3) << before.err;
    EXPECT_THAT(before.out, HasSubstr("\nopen: 1 name changes on the way: " + renamed + "\\n"));
    EXPECT_THAT(before.err, HasSubstr("tarvo-share: renamed on the way: " + renamed + "\n"));
    EXPECT_TRUE(peer.requestsTo("/emit").empty());

    const ProcessResult sent = share({"--do", "segment:actionControl=Emit", "--do", "tap:sendButton", evil});
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    EXPECT_THAT(sent.out, ::testing::EndsWith("\ncompleted: Sent\n"));
    const platform::Json emits = peer.requestsTo("/emit");
    ASSERT_EQ(emits.size(), 1u);
    std::vector<std::string> names;
    std::string fileName;
    for (const auto& h : emits[0]["headers"]) {
        names.push_back(h[0].get<std::string>());
        if (h[0] == "X-File-Name") fileName = h[1].get<std::string>();
    }
    EXPECT_EQ(fileName, "evil__X-Injected: 1.txt");
    EXPECT_THAT(names, ::testing::Not(::testing::Contains("X-Injected")));
    EXPECT_EQ(emits[0]["body_text"], "hello\n");
}

// A server's recommendation of as many scripts as a listing holds, each as large as one may be, is
// read and shown; a reply the share sets aside is named on the screen with why, never dropped
// without a word.
class ShareRecommendationReplyTest : public ShareSampleSendFixture {
protected:
    ShareRecommendationReplyTest() : ShareSampleSendFixture("share-recommendation") {}

    // A recommendation of deploy.sh and then further scripts, each item padded to `itemBytes`
    // written compactly; every one has run once.
    static platform::Json reply(std::size_t items, std::size_t itemBytes) {
        platform::Json list = platform::Json::array();
        for (std::size_t i = 0; i < items; ++i) {
            platform::Json item = {{"scriptPath", i == 0 ? "deploy.sh" : "scripts/s" + std::to_string(i) + ".sh"},
                                   {"relativePath", ""},
                                   {"score", 0.5},
                                   {"evidence", platform::Json::array({"ran here"})},
                                   {"successfulRunCount", 1},
                                   {"failedRunCount", 0}};
            const std::size_t size = platform::encodeCompact(item).size();
            if (size < itemBytes) item["relativePath"] = std::string(itemBytes - size, 'p');
            list.push_back(std::move(item));
        }
        return {{"ok", true}, {"decision", "suggest"}, {"exactMatch", false}, {"recommendations", list}};
    }
    // The hero's subtitle once the servers have answered.
    std::string subtitleAfterReply(const platform::Json& body) {
        const std::string file = home.path() + "/reply.json";
        tarvo_test::writeFile(file, platform::encodeCompact(body));
        peer.reset();
        peer.addRule({{"path", "/api/jobs/recommend"}, {"times", 0}, {"json_file", file}});
        const ProcessResult r = share({"--do", "wait", source("samples/share/project")});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_EQ(peer.requestsTo("/api/jobs/recommend").size(), 2u) << "the sample's two servers";
        const std::string tag = "Label #heroSubtitleLabel ";
        const auto at = r.out.find(tag);
        if (at == std::string::npos) return "";
        return r.out.substr(at + tag.size(), r.out.find('\n', at) - at - tag.size());
    }
};

TEST_F(ShareRecommendationReplyTest, AReplyOfTheMostItemsIsReadAndOneSetAsideIsNamed) {
    // 3,001 scripts of 750 bytes (2.25 MB), and 4,000 of 1 KiB: within both bounds. Each of the
    // two servers answers with them.
    EXPECT_THAT(subtitleAfterReply(reply(3001, 750)), HasSubstr("proof 6002\u00D7\""));
    EXPECT_THAT(subtitleAfterReply(reply(4000, 1024)), HasSubstr("proof 8000\u00D7\""));

    platform::Json tooLarge = reply(1, 0);
    tooLarge["pad"] = std::string(std::size_t(8) << 20, 'x');
    platform::Json notOne = reply(1, 0);
    notOne.erase("decision");
    const struct {
        platform::Json body;
        std::string why;
    } setAside[] = {
        {reply(4001, 0), "more than 4000 scripts"},
        {reply(2, 1025), "a script over 1 KB"},
        {tooLarge, "larger than 8 MB"},
        {notOne, "not a recommendation"},
    };
    for (const auto& c : setAside) {
        const std::string subtitle = subtitleAfterReply(c.body);
        EXPECT_THAT(subtitle, HasSubstr("replies of Production, Staging box set aside: " + c.why + "\"")) << c.why;
        EXPECT_THAT(subtitle, ::testing::Not(HasSubstr("proof"))) << c.why;
    }
}

// ---- The page in a browser.

TEST_F(ShareProgramTest, HtmlPageShowsTheSectionsInOrderInLightAndDark) {
    if (!tarvo_test::findChromium()) GTEST_SKIP() << "no chromium installed";
    const std::string html = home.path() + "/share.html";
    const ProcessResult r = share(
        {"--html", html, "--do", "type:destFolderField=sites/sample", "--do", "end", source("samples/share/project")});
    ASSERT_EQ(r.exitCode, 3) << r.err;

    // The sections an upload in single mode shows (the dispatch control and the emit fields hide).
    const char* sections[] = {"heroHeaderCard", "serversSectionLabel", "serverModeControl",
                              "serverButton",   "makeAutomaticButton", "targetSectionLabel",
                              "actionControl",  "uploadFieldsStack",   "openOnNextLaunchRow"};
    std::string list;
    for (const char* s : sections) list += std::string(list.empty() ? "" : ",") + "'" + s + "'";
    const platform::Json phones = tarvo_test::readBackPhones(
        tarvo_test::readFile(html),
        "  var roles = [" + list +
            "]; var tops = []; var texts = {};"
            "  roles.forEach(function (role) { var e = phone.querySelector('[data-role=\"' + role + '\"]');"
            "    tops.push(e ? e.getBoundingClientRect().top : null);"
            "    if (e) texts[role] = e.innerText; });"
            "  var dock = phone.querySelector('[data-role=\"actionDockCard\"]');"
            "  out.push({tops: tops, texts: texts, dockHeight: dock ? dock.getBoundingClientRect().height : 0,"
            "            background: getComputedStyle(phone).backgroundColor});",
        home.path());
    ASSERT_EQ(phones.size(), 2u) << "light and dark";
    EXPECT_NE(phones[0]["background"], phones[1]["background"]);
    for (const auto& phone : phones) {
        const auto& tops = phone["tops"];
        for (std::size_t i = 0; i < tops.size(); ++i) {
            ASSERT_FALSE(tops[i].is_null()) << sections[i] << " is not on the page";
            if (i > 0) {
                EXPECT_GT(tops[i].get<double>(), tops[i - 1].get<double>()) << sections[i];
            }
        }
        EXPECT_THAT(phone["texts"]["serverButton"].get<std::string>(), HasSubstr("Staging box"));
        EXPECT_THAT(phone["texts"]["serversSectionLabel"].get<std::string>(), HasSubstr("Servers"));
        EXPECT_GT(phone["dockHeight"].get<double>(), 48);
    }
}

}  // namespace
}  // namespace share_test
