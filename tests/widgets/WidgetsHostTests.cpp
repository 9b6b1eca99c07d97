// The built tarvo-widgets program, run as a separate process against a private Tarvo home.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempHome.h"
#include "tests/widgets/WidgetTestSupport.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using platform::Json;

using tarvo_test::ProcessResult;
using tarvo_test::runProgram;

class WidgetsHostTest : public ::testing::Test {
protected:
    // The program's own info file names this group.
    static constexpr const char* kGroup = "group.nolvek.Tarvo";
    testing::WidgetHome home{kGroup};

    ProcessResult runWidgets(const std::vector<std::string>& args,
                             std::vector<std::pair<std::string, std::string>> env = {}) {
        env.emplace_back("TARVO_HOME", home.path());
        return runProgram(TARVO_WIDGETS_EXE, args, "", env);
    }

    static std::string feedWith(const std::string& events) {
        return R"({"schema": 4, "updatedAt": "2025-01-31T09:00:00Z", "events": [)" + events + "]}";
    }
    static std::string event(const std::string& id, const std::string& deeplink = "") {
        return R"({"id": ")" + id + R"(", "title": "Title )" + id +
               R"(", "subtitle": "sub", "kind": "cmd", "timestamp": "2025-01-31T09:25:00Z")" +
               (deeplink.empty() ? "" : R"(, "deeplink": ")" + deeplink + "\"") + "}";
    }
};

TEST_F(WidgetsHostTest, InfoFileIsInstalledBesideTheProgram) {
    const fs::path info = fs::path(TARVO_WIDGETS_EXE).parent_path() / "tarvo-widgets.info.json";
    const Json j = platform::parseJson(tarvo_test::readFile(info));
    EXPECT_EQ(j["APP_GROUP_ID"], kGroup);
}

TEST_F(WidgetsHostTest, TimelineWithoutAnyFeedShowsTheEmptyFeedAndReloadsIn900Seconds) {
    const ProcessResult r = runWidgets({"timeline", "--now", "2025-01-31T09:30:00Z"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Json j = platform::parseJson(r.out);
    ASSERT_EQ(j["entries"].size(), 1u);
    const Json& e = j["entries"][0];
    EXPECT_EQ(e["date"], "2025-01-31T09:30:00Z");
    EXPECT_EQ(e["schema"], 1);
    EXPECT_EQ(e["updatedAt"], "2025-01-31T09:30:00Z");
    EXPECT_EQ(e["events"], Json::array());
    EXPECT_TRUE(e["url"].is_null());
    EXPECT_NE(e["text"].get<std::string>().find("Text(\"No Events\")"), std::string::npos);
    EXPECT_EQ(j["reloadAfter"], "2025-01-31T09:45:00Z");
}

TEST_F(WidgetsHostTest, SnapshotReadsTheContainerFileAndWritesTheHtmlCard) {
    home.writeFeedFile(kGroup, feedWith(event("a", "tarvo://open?action=open_event&id=a") + "," + event("b")));
    const std::string html = home.path() + "/card.html";
    const ProcessResult r =
        runWidgets({"snapshot", "--family", "systemMedium", "--now", "2025-01-31T09:30:00Z", "--html", html});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json j = platform::parseJson(r.out);
    const Json& e = j["entries"][0];
    EXPECT_EQ(e["schema"], 4);
    EXPECT_EQ(e["events"].size(), 2u);
    EXPECT_EQ(
        e["events"][0],
        platform::parseJson(R"({"id":"a","title":"Title a","subtitle":"sub","kind":"cmd",)"
                            R"("timestamp":"2025-01-31T09:25:00Z","deeplink":"tarvo://open?action=open_event&id=a"})"));
    EXPECT_FALSE(e["events"][1].contains("deeplink"));
    EXPECT_EQ(e["url"], "tarvo://open?action=open_event&id=a");
    EXPECT_NE(e["text"].get<std::string>().find("\"5 min\""), std::string::npos);
    EXPECT_TRUE(j["reloadAfter"].is_null());

    const std::string page = tarvo_test::readFile(html);
    EXPECT_NE(page.find("<title>Tarvo Events \u00b7 systemMedium</title>"), std::string::npos);
    EXPECT_NE(page.find(">Title a</span>"), std::string::npos);
    EXPECT_NE(page.find("width:364px;height:170px;"), std::string::npos);
}

TEST_F(WidgetsHostTest, DefaultsValueWrittenByAnotherProcessIsRead) {
    auto defaults = platform::UserDefaults::suite(kGroup);
    ASSERT_NE(defaults, nullptr);
    defaults->set("widget.events.feed.v1", platform::PropertyList(feedWith(event("from-defaults"))));
    home.writeFeedFile(kGroup, feedWith(event("good") + R"(, {"id": "no-subtitle", "title": "t",
        "kind": "k", "timestamp": "2025-01-31T09:25:00Z"})"));
    const ProcessResult r = runWidgets({"timeline", "--family", "accessoryInline"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json j = platform::parseJson(r.out);
    EXPECT_EQ(j["entries"][0]["events"][0]["id"], "from-defaults");
    EXPECT_EQ(j["entries"][0]["text"], "Text(\"Title from-defaults\") lineLimit=1 containerBackground=clear\n");
}

TEST_F(WidgetsHostTest, BadFeedDataNeverCrashesIt) {
    const std::string bad[] = {
        "",
        "{",
        "\xff\xfe",
        "[1,2,3]",
        std::string(100000, '['),
        feedWith(event("x") + ", {\"id\": null}"),
        R"({"schema": 1e400, "updatedAt": "2025-01-31T09:00:00Z", "events": []})",
        R"({"schema": 1, "updatedAt": "0000-01-01T00:00:00+01:00", "events": []})",
    };
    for (const auto& text : bad) {
        home.writeFeedFile(kGroup, text);
        const ProcessResult r = runWidgets({"timeline", "--family", "systemLarge"});
        ASSERT_EQ(r.exitCode, 0) << text.substr(0, 80) << "\n" << r.err;
        const Json j = platform::parseJson(r.out);
        // The last one is a readable feed whose date lies just before the year 0.
        if (text.find("0000-01-01") != std::string::npos) {
            EXPECT_EQ(j["entries"][0]["updatedAt"], "-0001-12-31T23:00:00Z");
        } else {
            EXPECT_EQ(j["entries"][0]["events"], Json::array()) << text.substr(0, 80);
        }
    }
}

TEST_F(WidgetsHostTest, PlaceholderShowsSampleEvents) {
    home.writeFeedFile(kGroup, feedWith(event("live")));
    const ProcessResult r =
        runWidgets({"placeholder", "--family", "accessoryCircular", "--now", "2025-01-31T09:30:00Z"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json j = platform::parseJson(r.out);
    const Json& e = j["entries"][0];
    ASSERT_EQ(e["events"].size(), 3u);
    EXPECT_EQ(e["events"][0]["id"], "preview-1");
    EXPECT_EQ(e["events"][2]["timestamp"], "2025-01-31T09:23:00Z");
    EXPECT_NE(e["text"].get<std::string>().find("Text(\"CM\")"), std::string::npos);
    EXPECT_TRUE(j["reloadAfter"].is_null());
}

TEST_F(WidgetsHostTest, BundleInfoChoosesTheAppGroup) {
    const std::string info = home.path() + "/other.info.json";
    tarvo_test::writeFile(info, R"({"APP_GROUP_ID": "  group.other\n"})");
    home.writeFeedFile("group.other", feedWith(event("other-group")));
    home.writeFeedFile(kGroup, feedWith(event("main-group")));
    const ProcessResult r = runWidgets({"snapshot"}, {{"TARVO_BUNDLE_INFO", info}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(platform::parseJson(r.out)["entries"][0]["events"][0]["id"], "other-group");
}

TEST_F(WidgetsHostTest, UnknownArgumentsGetUsageAndStatusTwo) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"timeline", "--bogus"}, {"reload"}, {"snapshot", "--family", "systemHuge"}}) {
        const ProcessResult r = runWidgets(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: "), std::string::npos);
        EXPECT_NE(r.err.find("placeholder|snapshot|timeline"), std::string::npos);
    }
}

TEST_F(WidgetsHostTest, HelpIsAnsweredOnStandardOutput) {
    for (const char* help : {"--help", "-h"}) {
        const ProcessResult r = runWidgets({help});
        EXPECT_EQ(r.exitCode, 0) << help << ": " << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("placeholder|snapshot|timeline"), std::string::npos) << r.out;
        // Where the feed comes from and what it holds.
        for (const char* told : {"$TARVO_HOME/containers/GROUP/widget.events.feed.v1.json", "widget.events.feed.v1 of",
                                 "\"timestamp\"", "at most 8", "eventCount", "must be an\nabsolute path"}) {
            EXPECT_NE(r.out.find(told), std::string::npos) << told << " in " << r.out;
        }
    }
}

// Every complaint about the command line begins with the program's name.
TEST_F(WidgetsHostTest, UsageProblemsAreNamedAfterTheProgram) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"timeline", "--family", "nope"}, "tarvo-widgets: unknown family: nope\n"},
        {{"timeline", "--now", "yesterday"}, "tarvo-widgets: not an ISO-8601 date-time to the second: yesterday\n"},
        {{"timeline", "--family"}, "tarvo-widgets: missing value for --family\n"},
        {{"timeline", "--html", ""}, "tarvo-widgets: empty file name for --html\n"},
        {{"timeline", "--html", "-"},
         "tarvo-widgets: --html - is refused: the page is written only to a file (./- names a file called -)\n"},
        {{"reload"}, "tarvo-widgets: unexpected argument: reload\n"},
        {{}, "tarvo-widgets: missing request (placeholder, snapshot or timeline)\n"},
    };
    for (const auto& [args, message] : cases) {
        const ProcessResult r = runWidgets(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    }
}

// A script that keeps the answer in a file must not take lost output for the answer.
TEST_F(WidgetsHostTest, OutputThatIsNotWrittenWholeFails) {
    std::vector<std::pair<std::string, std::string>> env{{"TARVO_HOME", home.path()}};
    for (const auto how : {tarvo_test::LostOutput::fullDisk, tarvo_test::LostOutput::closed}) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"timeline"}, {"--help"}}) {
            const ProcessResult r = tarvo_test::runProgramLosingOutput(TARVO_WIDGETS_EXE, args, how, "", env);
            EXPECT_EQ(r.exitCode, 1) << args[0];
            EXPECT_NE(r.err.find(how == tarvo_test::LostOutput::closed ? ": standard output is closed"
                                                                       : ": standard output could not be written"),
                      std::string::npos)
                << r.err;
        }
    }
}

// A page goes only into a file: a device, or a named pipe nobody reads (which would hold the
// widget in its open for good), is refused at once for what it is.
TEST_F(WidgetsHostTest, AnHtmlPageThatIsNoFileIsRefused) {
    const std::string pipe = home.path() + "/card.html";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {pipe, "it is a named pipe (FIFO), not a file"},
        {"/dev/full", "it is a device, not a file"},
    };
    for (const auto& c : cases) {
        tarvo_test::RunningProgram program(TARVO_WIDGETS_EXE, {"timeline", "--html", c.path},
                                           {{{"TARVO_HOME", home.path()}}});
        const ProcessResult r = program.finish(std::chrono::minutes(1));
        EXPECT_EQ(r.exitCode, 1) << c.path << " (-1: it never ended)";
        EXPECT_EQ(r.err, "tarvo-widgets: cannot write " + c.path + ": " + c.reason + "\n");
    }
}

// A link where the page goes is not the widget's: not written through (another user's, planted
// in a shared folder, leads to the person's profile) nor replaced (/dev/stdout is the system's).
// It is refused before the request is served, and left as it was.
TEST_F(WidgetsHostTest, AnHtmlPageIsNeverWrittenAtALink) {
    const std::string profile = home.path() + "/profile";
    tarvo_test::writeFile(profile, "export PATH=/usr/bin\n");
    const std::string shared = home.path() + "/shared";
    fs::create_directories(shared);
    const std::string page = shared + "/page.html";
    fs::create_symlink(profile, page);
    const ProcessResult r = runWidgets({"timeline", "--html", page});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err, "tarvo-widgets: cannot write " + page + ": it is a link (to " + profile +
                         "), not a file: a link there is neither followed nor replaced\n");
    EXPECT_EQ(r.out, "") << "nothing was served";
    EXPECT_EQ(fs::read_symlink(page), profile);
    EXPECT_EQ(tarvo_test::readFile(profile), "export PATH=/usr/bin\n");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(shared)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"page.html"}) << "no new file left beside it";
}

// Run as root, `--html /dev/stdout` must leave the system's link in place. /dev is a folder of the
// test's own here, mounted over the real one in a mount namespace of the program's own, so the
// link it holds is the only one a fault could replace.
TEST_F(WidgetsHostTest, TheSystemsStandardOutputLinkIsNoPage) {
    const tarvo_test::TempDir dev{"widgets-dev"};
    const std::string link = dev.path() + "/stdout";
    fs::create_symlink("/proc/self/fd/1", link);
    const std::vector<std::string> inOwnDev = {
        "--mount", "--propagation", "private", "/bin/sh", "-c", "mount --bind \"$0\" /dev && exec \"$@\"", dev.path()};
    {
        std::vector<std::string> probe = inOwnDev;
        probe.push_back("/bin/true");
        const ProcessResult mounted = runProgram("/usr/bin/unshare", probe);
        if (mounted.exitCode != 0) GTEST_SKIP() << "no mount namespace of our own here: " << mounted.err;
    }
    std::vector<std::string> args = inOwnDev;
    for (const char* arg : {TARVO_WIDGETS_EXE, "timeline", "--html", "/dev/stdout"}) args.emplace_back(arg);
    const ProcessResult r = runProgram("/usr/bin/unshare", args, "", {{"TARVO_HOME", home.path()}});
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_EQ(r.err,
              "tarvo-widgets: cannot write /dev/stdout: it is a link (to /proc/self/fd/1), not a file: a "
              "link there is neither followed nor replaced\n");
    EXPECT_TRUE(fs::is_symlink(link)) << "the link is left as it was";
    EXPECT_EQ(fs::read_symlink(link), "/proc/self/fd/1");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dev.path())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"stdout"}) << "no new file left beside it";
}

// A page keeps the permission bits of the one it replaces, a private one stays private, but never
// a set-id or sticky bit: a page is no program.
TEST_F(WidgetsHostTest, AnHtmlPageKeepsThePermissionsOfThePageItReplacesButNoSpecialBits) {
    const std::string page = home.path() + "/page.html";
    const std::pair<unsigned, unsigned> cases[] = {{0600, 0600}, {04755, 0755}, {02750, 0750}, {01644, 0644}};
    for (const auto& [before, after] : cases) {
        tarvo_test::writeFile(page, "old page\n");
        ASSERT_EQ(::chmod(page.c_str(), before), 0);
        const ProcessResult r = runWidgets({"timeline", "--html", page});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(tarvo_test::readFile(page).find("<title>Tarvo Events"), std::string::npos);
        struct stat st {};
        ASSERT_EQ(::stat(page.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, after) << std::oct << before;
    }
}

// A feed the widget cannot decode still shows "No Events", and standard error says which and why.
TEST_F(WidgetsHostTest, AFeedThatCannotBeReadIsNamed) {
    const std::string file = home.feedPath(kGroup);
    const std::pair<std::string, std::string> cases[] = {
        {"{", "it is not JSON"},
        {feedWith(event("a") + R"(, {"id": "b", "title": "t", "kind": "k", "timestamp": "2025-01-31T09:25:00Z"})"),
         "\"events[1].subtitle\" is missing"},
        {R"({"schema": 1, "updatedAt": "2025-01-31T09:00:00.250Z", "events": []})",
         "\"updatedAt\" is not a date and time to the second, such as 2025-01-31T09:30:00Z"},
    };
    for (const auto& [feed, reason] : cases) {
        home.writeFeedFile(kGroup, feed);
        const ProcessResult r = runWidgets({"timeline"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "tarvo-widgets: the activity feed " + file + " cannot be read: " + reason + "\n")
            << TARVO_WIDGETS_EXE;
        EXPECT_NE(platform::parseJson(r.out)["entries"][0]["text"].get<std::string>().find("No Events"),
                  std::string::npos);
    }
    // A bad defaults value is named too; a good one still serves the feed beside the bad file.
    platform::UserDefaults::suite(kGroup)->set("widget.events.feed.v1", platform::PropertyList(std::string("[]")));
    ProcessResult r = runWidgets({"snapshot"});
    EXPECT_NE(r.err.find("the activity feed in the setting widget.events.feed.v1 of group.nolvek.Tarvo cannot be "
                         "read: it is not a JSON object"),
              std::string::npos)
        << r.err;
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    platform::UserDefaults::suite(kGroup)->set("widget.events.feed.v1", platform::PropertyList(feedWith(event("ok"))));
    r = runWidgets({"snapshot"});
    EXPECT_EQ(r.err, "tarvo-widgets: the activity feed " + file + " cannot be read: it is a folder\n");
    EXPECT_EQ(platform::parseJson(r.out)["entries"][0]["events"][0]["id"], "ok");
    // The placeholder reads no feed, so it has nothing to say.
    EXPECT_EQ(runWidgets({"placeholder"}).err, "");
}

// A feed written into the setting as a JSON value or as data, not as its text, is not read and
// is named with how the feed is written; written as that says, it is read.
TEST_F(WidgetsHostTest, AFeedSettingThatIsNotTextIsNamedWithHowTheFeedIsWritten) {
    const std::string feed = feedWith(event("written"));
    const std::string feedFile = home.path() + "/feed.json";
    tarvo_test::writeFile(feedFile, feed);
    auto write = [&](std::vector<std::string> how) {
        std::vector<std::string> args = {"write", kGroup, "widget.events.feed.v1"};
        args.insert(args.end(), how.begin(), how.end());
        const ProcessResult w = runProgram(TARVO_DEFAULTS_EXE, args, "", {{"TARVO_HOME", home.path()}});
        ASSERT_EQ(w.exitCode, 0) << w.err;
    };
    const std::string named = "tarvo-widgets: the activity feed in the setting widget.events.feed.v1 of " +
                              std::string(kGroup) +
                              " cannot be read: it is not text; the feed is its JSON as text, in the file " +
                              home.feedPath(kGroup) + " or in the setting as tarvo-defaults write " + kGroup +
                              " widget.events.feed.v1 --from FILE writes it (not with --json or --data)\n";
    const std::vector<std::string> notText[] = {{"--json", feed}, {"--data", feedFile}};
    for (const auto& how : notText) {
        write(how);
        const ProcessResult r = runWidgets({"timeline"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, named) << how[0];
        EXPECT_NE(platform::parseJson(r.out)["entries"][0]["text"].get<std::string>().find("No Events"),
                  std::string::npos);
    }
    write({"--from", feedFile});
    const ProcessResult r = runWidgets({"timeline"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(platform::parseJson(r.out)["entries"][0]["events"][0]["id"], "written");
}

// Where the feed may be but cannot be read (a damaged store holding the feed, a container that
// cannot be looked in), the widget still shows no events and says why.
TEST_F(WidgetsHostTest, AFeedThatCannotBeLookedForIsNamed) {
    const std::string store = home.path() + "/defaults/" + kGroup + ".sqlite";
    tarvo_test::writeFile(store, std::string(4096, 'x'));
    ProcessResult r = runWidgets({"timeline"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "tarvo-widgets: the settings of group.nolvek.Tarvo (" + store +
                         "), which may hold the activity feed, cannot be read: file is not a database\n");
    EXPECT_NE(platform::parseJson(r.out)["entries"][0]["text"].get<std::string>().find("No Events"), std::string::npos);
    std::filesystem::remove(store);

    // Something else in place of the containers' folder.
    tarvo_test::writeFile(home.path() + "/containers", "");
    r = runWidgets({"timeline"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "tarvo-widgets: the container of group.nolvek.Tarvo cannot be looked in for the activity feed: " +
                         home.path() + "/containers is not a folder\n");
    std::filesystem::remove(home.path() + "/containers");

    if (::geteuid() == 0) return;  // root searches any folder
    home.writeFeedFile(kGroup, feedWith(event("a")));
    ::chmod((home.path() + "/containers").c_str(), 0);
    r = runWidgets({"timeline"});
    ::chmod((home.path() + "/containers").c_str(), 0700);
    EXPECT_EQ(r.err,
              "tarvo-widgets: the container of group.nolvek.Tarvo cannot be looked in for the activity feed: "
              "the folder " +
                  home.path() + "/containers cannot be searched: Permission denied\n");
}

// A feed far larger than any view: the answer carries the events the views show and how many
// the feed holds, not every event of it.
TEST_F(WidgetsHostTest, TheTimelineAnswersWhatItsViewsUse) {
    std::string events;
    for (int i = 0; i < 20; ++i) events += (i ? "," : "") + event("e" + std::to_string(i));
    home.writeFeedFile(kGroup, feedWith(events));
    for (const char* family : {"systemSmall", "systemExtraLarge"}) {
        const ProcessResult r = runWidgets({"timeline", "--family", family, "--now", "2025-01-31T09:30:00Z"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Json entry = platform::parseJson(r.out)["entries"][0];
        ASSERT_EQ(entry["events"].size(), 8u) << family;
        EXPECT_EQ(entry["events"][7]["id"], "e7");
        EXPECT_EQ(entry["eventCount"], 20);
        const std::string text = entry["text"];
        const std::string shown = std::string(family) == "systemSmall" ? "\"+19\"" : "Title e7";
        EXPECT_NE(text.find(shown), std::string::npos) << text;
    }
    // One bad event among those left out still makes the feed unreadable.
    home.writeFeedFile(kGroup, feedWith(events + R"(, {"id": "late", "title": "t", "kind": "k", "timestamp": "x"})"));
    const ProcessResult bad = runWidgets({"timeline"});
    EXPECT_NE(bad.err.find("\"events[20].subtitle\" is missing"), std::string::npos) << bad.err;
    EXPECT_EQ(platform::parseJson(bad.out)["entries"][0]["eventCount"], 0);
}

// A feed is bounded as a push is: one larger than 1 MiB, in the file or in the setting, is named
// with the bound and not read, and the next source stands in as for any feed that cannot be read.
TEST_F(WidgetsHostTest, AFeedLargerThanTheBoundIsNamedAndNotRead) {
    constexpr std::size_t kBound = std::size_t{1} << 20;
    const std::string fileName = home.feedPath(kGroup);
    const std::string bound = "it is larger than 1048576 bytes";
    const std::string fileTooLarge =
        "tarvo-widgets: the activity feed " + fileName + " cannot be read: " + bound + "\n";
    // A readable feed of the given size: trailing white space is still JSON.
    auto feedOfSize = [&](const std::string& id, std::size_t size, char pad = ' ') {
        std::string text = feedWith(event(id));
        text.resize(size, pad);
        return text;
    };
    auto defaults = platform::UserDefaults::suite(kGroup);
    ASSERT_NE(defaults, nullptr);
    struct Case {
        const char* name;
        std::size_t fileSize;            // 0: no file
        std::size_t settingSize;         // 0: no setting
        const char* shown;               // the id shown, or nullptr for no events
        std::vector<std::string> named;  // on standard error, in order
        char pad = ' ';                  // what fills the feed up to its size
    };
    const std::string settingTooLarge = "tarvo-widgets: the activity feed in the setting widget.events.feed.v1 of " +
                                        std::string(kGroup) + " cannot be read: " + bound + "\n";
    const Case cases[] = {
        {"a file at the bound", kBound, 0, "file", {}},
        {"a file over the bound", kBound + 1, 0, nullptr, {fileTooLarge}},
        {"a file over the bound, a setting within", kBound + 1, 4096, "setting", {fileTooLarge}},
        {"a setting at the bound", 0, kBound, "setting", {}},
        // Each line break takes two bytes in the store: the text, not its stored form, is bounded.
        {"a setting at the bound, of line breaks", 0, kBound, "setting", {}, '\n'},
        {"a setting over the bound", 0, kBound + 1, nullptr, {settingTooLarge}},
        {"both over the bound", 2 * kBound, kBound + 1, nullptr, {fileTooLarge, settingTooLarge}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(fileName);
        if (c.fileSize) home.writeFeedFile(kGroup, feedOfSize("file", c.fileSize));
        if (c.settingSize)
            defaults->set("widget.events.feed.v1", platform::PropertyList(feedOfSize("setting", c.settingSize, c.pad)));
        else
            defaults->removeObject("widget.events.feed.v1");
        const ProcessResult r = runWidgets({"timeline", "--family", "systemMedium"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string named;
        for (const auto& line : c.named) named += line;
        EXPECT_EQ(r.err, named);
        const Json entry = platform::parseJson(r.out)["entries"][0];
        if (c.shown) {
            ASSERT_EQ(entry["events"].size(), 1u);
            EXPECT_EQ(entry["events"][0]["id"], c.shown);
        } else {
            EXPECT_EQ(entry["events"], Json::array());
            EXPECT_EQ(entry["eventCount"], 0);
            EXPECT_NE(entry["text"].get<std::string>().find("Text(\"Waiting for activity\")"), std::string::npos);
        }
    }

    // A value far larger than any feed is measured in the store and never read: were it read, its
    // stored form, which is not even JSON, would be named as such.
    std::filesystem::remove(fileName);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(defaults->databasePath().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE defaults SET value = ?1 WHERE key = 'widget.events.feed.v1'", -1, &st,
                                     nullptr),
                  SQLITE_OK);
        const std::string huge(16 << 20, '[');
        sqlite3_bind_text64(st, 1, huge.data(), huge.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    const ProcessResult huge = runWidgets({"timeline"});
    ASSERT_EQ(huge.exitCode, 0) << huge.err;
    EXPECT_EQ(huge.err, settingTooLarge);

    // What is not a file is named for what it is, at once.
    defaults->removeObject("widget.events.feed.v1");
    std::filesystem::remove(fileName);
    ASSERT_EQ(::mkfifo(fileName.c_str(), 0600), 0);
    const ProcessResult pipe = runWidgets({"timeline"});
    ASSERT_EQ(pipe.exitCode, 0) << pipe.err;
    EXPECT_EQ(pipe.err, "tarvo-widgets: the activity feed " + fileName +
                            " cannot be read: it is a named pipe (FIFO), not a file\n");
}

// A text of any length reaches the answer, the text dump and the page only as far as a card can
// draw it: 256 characters at most, whole characters, ending in "…" without the white space
// before the cut.
TEST_F(WidgetsHostTest, LongTextsAreCutToWhatACardDraws) {
    // "é" as a letter and a combining accent: one character of two code points.
    const std::string accented = "e\u0301";
    std::string longTitle;
    for (int i = 0; i < 100000; ++i) longTitle += accented;
    const std::string spaced = std::string(254, 's') + "  " + std::string(4000, 't');
    const std::string fits(256, 'k');
    home.writeFeedFile(kGroup, feedWith(platform::encodeCompact(Json{{"id", "a"},
                                                                     {"title", longTitle},
                                                                     {"subtitle", spaced},
                                                                     {"kind", fits},
                                                                     {"timestamp", "2025-01-31T09:25:00Z"}})));
    const std::string html = home.path() + "/card.html";
    const ProcessResult r = runWidgets({"timeline", "--family", "systemExtraLarge", "--html", html});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Json entry = platform::parseJson(r.out)["entries"][0];
    std::string title;
    for (int i = 0; i < 255; ++i) title += accented;
    title += "\u2026";
    const Json& shown = entry["events"][0];
    EXPECT_EQ(shown["title"], title);
    EXPECT_EQ(shown["subtitle"], std::string(254, 's') + "\u2026");
    EXPECT_EQ(shown["kind"], fits);
    const std::string text = entry["text"];
    EXPECT_NE(text.find("Text(\"" + title + "\")"), std::string::npos);
    EXPECT_NE(text.find("Text(\"" + fits + " \u2022 " + std::string(254, 's') + "\u2026\")"), std::string::npos);
    // The whole answer and page are of a card's size, not of the feed's.
    EXPECT_LT(r.out.size(), 8192u);
    const std::string page = tarvo_test::readFile(html);
    EXPECT_NE(page.find(title), std::string::npos);
    EXPECT_EQ(page.find(std::string(300, 't')), std::string::npos);
    EXPECT_LT(page.size(), 65536u);
}

// Without an app group on disk the widget shows the empty feed and makes neither the group's
// settings nor its container.
TEST_F(WidgetsHostTest, ReadingCreatesNothing) {
    for (const char* request : {"snapshot", "timeline"}) {
        const ProcessResult r = runWidgets({request});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "nothing made under the home";
}

// A feed's link is a link in the page only when a tap on the widget could open it.
TEST_F(WidgetsHostTest, HtmlCardLinksOnlyTheAppsLinksAndWebAddresses) {
    const std::string html = home.path() + "/card.html";
    const std::pair<std::string, bool> cases[] = {
        {"tarvo://open?action=open_event&id=a", true},
        {"https://example.com/run/7", true},
        {"javascript:alert(document.domain)", false},
        {"file:///etc/passwd", false},
        {"../../etc/passwd", false},
    };
    for (const auto& [link, linked] : cases) {
        home.writeFeedFile(kGroup, feedWith(event("a", link)));
        const ProcessResult r = runWidgets({"snapshot", "--html", html});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string page = tarvo_test::readFile(html);
        EXPECT_EQ(page.find("href=") != std::string::npos, linked) << link;
        EXPECT_EQ(page.find("Widget URL, not linked: <code>" + link + "</code>") != std::string::npos, !linked) << link;
    }
}

// What a feed carries cannot drive the terminal, and the answer is still the same JSON.
TEST_F(WidgetsHostTest, PrintedTextsAreTerminalSafe) {
    const std::string title =
        "Deploy \x1b]0;owned\x07\xc2\x9b"
        "31mdone\xe2\x80\xae \u200F\u061C\u2028\u2066x";
    home.writeFeedFile(
        kGroup,
        feedWith(platform::encodeCompact(platform::Json{
            {"id", "a"}, {"title", title}, {"subtitle", ""}, {"kind", "cmd"}, {"timestamp", "2025-01-31T09:25:00Z"}})));
    const ProcessResult r = runWidgets({"snapshot", "--family", "accessoryInline"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos);
    for (const char* mark : {"\xe2\x80\xae", "\u200F", "\u061C", "\u2028", "\u2066"})
        EXPECT_EQ(r.out.find(mark), std::string::npos) << mark;
    const Json j = platform::parseJson(r.out);
    EXPECT_EQ(j["entries"][0]["events"][0]["title"], title);
    // The text dump shows the title escaped in its own quotes.
    EXPECT_EQ(j["entries"][0]["text"],
              "Text(\"Deploy \\u001b]0;owned\\u0007\\u009b31mdone\\u202e \\u200f\\u061c\\u2028\\u2066x\") lineLimit=1 "
              "containerBackground=clear\n");
}

// The page shows a feed's controls as the terminal output does, in its texts and its attributes:
// printing it cannot set the terminal's title, and no override reorders a title in the browser.
TEST_F(WidgetsHostTest, TheHtmlPageShowsControlsAsVisibleEscapes) {
    const std::string hostile =
        "Deploy \x1b]0;owned\x07\xc2\x9b"
        "31m\xe2\x80\xae"
        "done\u200E\u2029\u2069";
    home.writeFeedFile(kGroup,
                       feedWith(platform::encodeCompact(platform::Json{{"id", "a" + hostile},
                                                                       {"title", hostile},
                                                                       {"subtitle", hostile},
                                                                       {"kind", "cmd"},
                                                                       {"deeplink", "tarvo://open?" + hostile},
                                                                       {"timestamp", "2025-01-31T09:25:00Z"}})));
    const std::string html = home.path() + "/card.html";
    const ProcessResult r = runWidgets({"snapshot", "--family", "systemMedium", "--html", html});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string page = tarvo_test::readFile(html);
    EXPECT_EQ(page.find('\x1b'), std::string::npos);
    EXPECT_EQ(page.find('\x07'), std::string::npos);
    EXPECT_EQ(page.find("\xc2\x9b"), std::string::npos);
    for (const char* mark : {"\xe2\x80\xae", "\u200E", "\u2029", "\u2069"})
        EXPECT_EQ(page.find(mark), std::string::npos) << mark;
    const std::string shown = "Deploy \\u001b]0;owned\\u0007\\u009b31m\\u202edone\\u200e\\u2029\\u2069";
    EXPECT_NE(page.find(">" + shown + "</span>"), std::string::npos) << "the title";
    EXPECT_NE(page.find("data-id=\"a" + shown + "\""), std::string::npos) << "the row's id";
}

TEST_F(WidgetsHostTest, DemoScriptRunsOnTheSampleAppGroup) {
    const std::string script = std::string(TARVO_SOURCE_DIR) + "/scripts/demo-widgets";
    const ProcessResult r = runProgram("/bin/bash", {script, TARVO_BINARY_DIR}, "", {{"TMPDIR", home.path()}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"reloadAfter\""), std::string::npos);
    EXPECT_NE(r.out.find("systemSmall"), std::string::npos);
    EXPECT_NE(r.out.find("systemMedium"), std::string::npos);
    EXPECT_NE(r.out.find(".html"), std::string::npos);
}

// ---- The HTML card in a real browser, when one is installed (Debian's chromium).

std::optional<std::string> findChromium() {
    if (const char* p = std::getenv("TARVO_CHROMIUM"); p && *p) return std::string(p);
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(p, X_OK) == 0) return std::string(p);
    }
    return std::nullopt;
}

// Each card of the page (light, then dark) as the browser laid it out: its visible text, size,
// link, and its first title and subtitle with their colours, writing direction and whether they
// fit their box.
Json readBackCards(const std::string& chromium, const std::string& html, const std::string& dir) {
    std::string page = tarvo_test::readFile(html);
    // Read once the page's clock has ticked, so the relative times are the page script's own.
    const std::string probe =
        "<script>window.addEventListener('load', function () { setTimeout(function () {"
        "var out = [];"
        "function fits(e) { return e.scrollWidth <= e.clientWidth + 0.5 && e.scrollHeight <= e.clientHeight + 0.5; }"
        "document.querySelectorAll('.widget').forEach(function (w) {"
        "  var r = w.getBoundingClientRect();"
        "  var t = w.querySelectorAll('.text');"
        "  out.push({text: w.innerText, width: r.width, height: r.height, href: w.getAttribute('href'),"
        "            title: t[0].textContent, titleColor: getComputedStyle(t[0]).color,"
        "            titleDirection: getComputedStyle(t[0]).direction, titleFits: fits(t[0]),"
        "            subtitle: t[1].textContent, subtitleColor: getComputedStyle(t[1]).color,"
        "            subtitleFits: fits(t[1])});"
        "});"
        "var pre = document.createElement('pre'); pre.id = 'readback';"
        "pre.textContent = JSON.stringify(out);"
        "document.body.appendChild(pre);}, 1500);});</script>";
    page.insert(page.rfind("</body>"), probe);
    const std::string probed = dir + "/probed.html";
    tarvo_test::writeFile(probed, page);

    const ProcessResult b = runProgram(
        chromium,
        {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + dir + "/chromium", "--virtual-time-budget=3000", "--dump-dom", "file://" + probed},
        "", {{"HOME", dir}});
    EXPECT_EQ(b.exitCode, 0) << b.err;
    const std::string open = "<pre id=\"readback\">";
    const auto begin = b.out.find(open);
    const auto end = b.out.find("</pre>", begin);
    if (begin == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << b.out.substr(0, 2000);
        return Json::array();
    }
    std::string jsonText = b.out.substr(begin + open.size(), end - begin - open.size());
    // --dump-dom serialises the text as HTML.
    jsonText = platform::text::replacingOccurrences(jsonText, "&quot;", "\"");
    jsonText = platform::text::replacingOccurrences(jsonText, "&lt;", "<");
    jsonText = platform::text::replacingOccurrences(jsonText, "&gt;", ">");
    jsonText = platform::text::replacingOccurrences(jsonText, "&amp;", "&");
    return platform::parseJson(jsonText);
}

TEST_F(WidgetsHostTest, HtmlCardShowsTheTextsInABrowser) {
    const auto chromium = findChromium();
    if (!chromium) GTEST_SKIP() << "no chromium installed";

    // b lies far ahead and c over a year back: the page's script counts them as the program does.
    std::string b = event("b"), c = event("c");
    b.replace(b.find("2025-01-31T09:25:00Z"), 20, "2100-01-01T00:00:00Z");
    c.replace(c.find("2025-01-31T09:25:00Z"), 20, "2023-11-15T00:00:00Z");
    home.writeFeedFile(kGroup, feedWith(event("a", "tarvo://open?id=a") + "," + b + "," + c + "," + event("d")));
    const std::string html = home.path() + "/card.html";
    const ProcessResult r =
        runWidgets({"timeline", "--family", "systemMedium", "--now", "2025-01-31T09:30:00Z", "--html", html});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string dump = platform::parseJson(r.out)["entries"][0]["text"];
    EXPECT_NE(dump.find("\"in 74 yr, 11 mo\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"1 yr, 2 mo\""), std::string::npos) << dump;

    const Json cards = readBackCards(*chromium, html, home.path());
    ASSERT_EQ(cards.size(), 2u);  // light and dark
    for (const Json& card : cards) {
        const std::string text = card["text"];
        std::size_t at = 0;
        for (const char* expected :
             {"Title a", "cmd \u2022 sub", "5 min", "Title b", "in 74 yr, 11 mo", "Title c", "1 yr, 2 mo"}) {
            const auto found = text.find(expected, at);
            ASSERT_NE(found, std::string::npos) << expected << " in " << text;
            at = found;
        }
        EXPECT_EQ(text.find("Title d"), std::string::npos);  // medium shows three rows
        EXPECT_EQ(card["width"], 364);
        EXPECT_EQ(card["height"], 170);
        EXPECT_EQ(card["href"], "tarvo://open?id=a");
        // On the black background the light card, too, draws with the dark palette.
        EXPECT_EQ(card["title"], "Title a");
        EXPECT_EQ(card["titleColor"], "rgb(255, 255, 255)");
        EXPECT_EQ(card["subtitleColor"], "rgba(235, 235, 245, 0.6)");
    }
}

// A title too long for its card keeps its start and loses its end to an ellipsis, whether it
// reads from the right (Hebrew, on one line in a row and on two on the small card) or is one
// unbroken word; the subtitle line keeps its kind and bullet.
TEST_F(WidgetsHostTest, HtmlCardsShortenLongTitlesAtTheirEndInBothDirections) {
    const auto chromium = findChromium();
    if (!chromium) GTEST_SKIP() << "no chromium installed";

    const std::string hebrewTitle =
        "\u05E4\u05E8\u05D9\u05E1\u05D4 \u05D4\u05D5\u05E9\u05DC\u05DE\u05D4 "
        "\u05D1\u05D4\u05E6\u05DC\u05D7\u05D4 \u05DC\u05E9\u05E8\u05EA "
        "\u05D4\u05D9\u05D9\u05E6\u05D5\u05E8 \u05D4\u05E8\u05D0\u05E9\u05D9 "
        "\u05E9\u05DC \u05D4\u05D7\u05D1\u05E8\u05D4 \u05D1\u05DC\u05D9 "
        "\u05E9\u05D2\u05D9\u05D0\u05D5\u05EA \u05D1\u05DB\u05DC\u05DC";
    const std::string hebrewSubtitle =
        "\u05D4\u05E2\u05DC\u05D0\u05D4 \u05E9\u05DC \u05E7\u05D5\u05D1\u05E5 "
        "\u05D4\u05D0\u05EA\u05E8 \u05D4\u05E1\u05EA\u05D9\u05D9\u05DE\u05D4 "
        "\u05DC\u05DC\u05D0 \u05E9\u05D2\u05D9\u05D0\u05D5\u05EA \u05DB\u05DC\u05DC "
        "\u05D1\u05E9\u05E8\u05EA";
    const std::string longWord = "Supercalifragilisticexpialidocious-deployment-of-the-main-site-to-production";
    auto feedOf = [&](const std::string& title, const std::string& subtitle) {
        return feedWith(platform::encodeCompact(platform::Json{{"id", "a"},
                                                               {"title", title},
                                                               {"subtitle", subtitle},
                                                               {"kind", "cmd"},
                                                               {"timestamp", "2025-01-31T09:25:00Z"}}));
    };
    auto startsWith = [](const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; };
    struct Case {
        std::string title;
        std::string subtitle;
        const char* family;
        const char* direction;
    };
    const Case cases[] = {
        {hebrewTitle, hebrewSubtitle, "systemMedium", "rtl"},
        {hebrewTitle, hebrewSubtitle, "systemSmall", "rtl"},
        {longWord, "x", "systemSmall", "ltr"},
        {longWord, "x", "systemMedium", "ltr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + c.direction);
        home.writeFeedFile(kGroup, feedOf(c.title, c.subtitle));
        const std::string html = home.path() + "/long.html";
        const ProcessResult r =
            runWidgets({"timeline", "--family", c.family, "--now", "2025-01-31T09:30:00Z", "--html", html});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Json cards = readBackCards(*chromium, html, home.path());
        ASSERT_EQ(cards.size(), 2u);  // light and dark
        for (const Json& card : cards) {
            const std::string title = card["title"];
            // Cut at its end, with its start (what a person reads first) still there.
            EXPECT_TRUE(startsWith(title, c.title.substr(0, 10))) << title;
            EXPECT_TRUE(platform::text::hasSuffix(title, "\u2026")) << title;
            EXPECT_TRUE(startsWith(c.title, title.substr(0, title.size() - std::string("\u2026").size()))) << title;
            EXPECT_TRUE(card["titleFits"].get<bool>()) << title;
            EXPECT_EQ(card["titleDirection"], c.direction);
            const std::string subtitle = card["subtitle"];
            EXPECT_TRUE(startsWith(subtitle, "cmd \u2022 " + c.subtitle.substr(0, c.subtitle.find(' ')))) << subtitle;
            EXPECT_TRUE(card["subtitleFits"].get<bool>()) << subtitle;
        }
    }
}

// The page laid out in a window of width x height (a frame of that size: the browser's own window
// is never narrower than 500 px), read back once its clock has ticked by the test's script, which
// reads the page through `doc` and pushes what it reads onto `out`.
Json readBackPage(const std::string& chromium, const std::string& html, const std::string& dir,
                  const std::string& script, int width, int height) {
    std::string page = tarvo_test::readFile(html);
    page = platform::text::replacingOccurrences(page, "&", "&amp;");
    page = platform::text::replacingOccurrences(page, "\"", "&quot;");
    const std::string frame =
        "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"page\" style=\"border:0;width:" +
        std::to_string(width) + "px;height:" + std::to_string(height) + "px\" srcdoc=\"" + page +
        "\"></iframe><script>window.addEventListener('load', function () {"
        "setTimeout(function () {"
        "var frame = document.getElementById('page'), doc = frame.contentDocument, out = [];" +
        script +
        "var pre = document.createElement('pre'); pre.id = 'readback';"
        "pre.textContent = JSON.stringify({width: frame.contentWindow.innerWidth, out: out});"
        "document.body.appendChild(pre);}, 1500);});</script></body></html>";
    const std::string probed = dir + "/probed.html";
    tarvo_test::writeFile(probed, frame);
    const ProcessResult b =
        runProgram(chromium,
                   {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--hide-scrollbars", "--user-data-dir=" + dir + "/chromium",
                    "--window-size=" + std::to_string(std::max(width, 500) + 40) + "," + std::to_string(height + 40),
                    "--virtual-time-budget=3000", "--dump-dom", "file://" + probed},
                   "", {{"HOME", dir}});
    EXPECT_EQ(b.exitCode, 0) << b.err;
    const std::string open = "<pre id=\"readback\">";
    const auto begin = b.out.find(open);
    const auto end = b.out.find("</pre>", begin);
    if (begin == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << b.out.substr(0, 2000);
        return Json::array();
    }
    std::string jsonText = b.out.substr(begin + open.size(), end - begin - open.size());
    for (const auto& [entity, character] : std::vector<std::pair<std::string, std::string>>{
             {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        jsonText = platform::text::replacingOccurrences(jsonText, entity, character);
    }
    const Json read = platform::parseJson(jsonText);
    EXPECT_EQ(read["width"], width) << "the page's window";
    return read["out"];
}

// For each text of each card: its text, its lines' boxes, and whether each line is what the
// browser shows at the line's middle (not clipped away, covered, or out of the window).
constexpr const char* kTextLines =
    "doc.querySelectorAll('.widget').forEach(function (w) {"
    "  var texts = [];"
    "  w.querySelectorAll('.text').forEach(function (t) {"
    "    var range = doc.createRange(); range.selectNodeContents(t);"
    "    var lines = Array.prototype.map.call(range.getClientRects(), function (r) {"
    "      var hit = doc.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
    "      return {left: r.left, right: r.right, top: r.top, bottom: r.bottom,"
    "              shown: !!hit && (hit === t || t.contains(hit))};"
    "    });"
    "    texts.push({text: t.textContent, relative: t.classList.contains('relative'), lines: lines});"
    "  });"
    "  var ring = w.querySelector('.circle');"
    "  var c = ring ? ring.getBoundingClientRect() : null;"
    "  out.push({texts: texts, window: doc.documentElement.clientWidth,"
    "            ring: c ? {x: c.left + c.width / 2, y: c.top + c.height / 2, radius: c.width / 2} : null});"
    "});";

// The circular card's relative time, however long, stays inside its ring, whole and shown.
TEST_F(WidgetsHostTest, TheCircularCardKeepsItsTextsInsideItsRing) {
    const auto chromium = findChromium();
    if (!chromium) GTEST_SKIP() << "no chromium installed";
    const std::pair<const char*, const char*> cases[] = {
        {"2024-02-01T00:00:00Z", "11 mo, 30 days"},
        {"2025-01-30T10:30:30Z", "22 hr, 59 min"},
        {"2100-01-01T00:00:00Z", "in 74 yr, 11 mo"},
    };
    for (const auto& [timestamp, shown] : cases) {
        std::string e = event("a");
        e.replace(e.find("2025-01-31T09:25:00Z"), 20, timestamp);
        home.writeFeedFile(kGroup, feedWith(e));
        const std::string html = home.path() + "/ring.html";
        const ProcessResult r =
            runWidgets({"timeline", "--family", "accessoryCircular", "--now", "2025-01-31T09:30:00Z", "--html", html});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Json cards = readBackPage(*chromium, html, home.path(), kTextLines, 800, 600);
        ASSERT_EQ(cards.size(), 2u);  // light and dark
        for (const Json& card : cards) {
            const Json& ring = card["ring"];
            ASSERT_TRUE(ring.is_object());
            const double x = ring["x"], y = ring["y"], radius = ring["radius"];
            bool foundTime = false;
            for (const Json& text : card["texts"]) {
                foundTime = foundTime || (text["relative"] && text["text"] == shown);
                for (const Json& line : text["lines"]) {
                    EXPECT_TRUE(line["shown"].get<bool>()) << text["text"];
                    for (const char* h : {"left", "right"}) {
                        for (const char* v : {"top", "bottom"}) {
                            const double dx = line[h].get<double>() - x, dy = line[v].get<double>() - y;
                            EXPECT_LE(std::sqrt(dx * dx + dy * dy), radius - 1)
                                << text["text"] << " at " << h << " " << v;
                        }
                    }
                }
            }
            EXPECT_TRUE(foundTime) << shown << " in " << card.dump();
        }
    }
}

// In a phone's window (360 px) the medium card is drawn whole, its times in view; in a wide one
// it keeps its size.
TEST_F(WidgetsHostTest, TheCardsTimesStayInViewInANarrowWindow) {
    const auto chromium = findChromium();
    if (!chromium) GTEST_SKIP() << "no chromium installed";
    home.writeFeedFile(kGroup, feedWith(event("a") + "," + event("b") + "," + event("c")));
    for (const char* family : {"systemMedium"}) {
        const std::string html = home.path() + "/narrow.html";
        const ProcessResult r =
            runWidgets({"timeline", "--family", family, "--now", "2025-01-31T09:30:00Z", "--html", html});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const int width : {360, 1280}) {
            const Json cards = readBackPage(*chromium, html, home.path(), kTextLines, width, 900);
            ASSERT_EQ(cards.size(), 2u);  // light and dark
            for (const Json& card : cards) {
                int times = 0;
                for (const Json& text : card["texts"]) {
                    if (!text["relative"]) continue;
                    ++times;
                    for (const Json& line : text["lines"]) {
                        EXPECT_TRUE(line["shown"].get<bool>()) << family << " at " << width << ": " << text["text"];
                        EXPECT_LE(line["right"].get<double>(), card["window"].get<double>())
                            << family << " at " << width;
                    }
                }
                EXPECT_EQ(times, 3) << family << " at " << width;
            }
        }
    }
}

// A title's line breaks are kept on the page as in the text dump: two lines on the small card,
// the first line shortened on a row of one line.
TEST_F(WidgetsHostTest, ATitlesLineBreaksAreKeptOnThePage) {
    const auto chromium = findChromium();
    if (!chromium) GTEST_SKIP() << "no chromium installed";
    home.writeFeedFile(kGroup,
                       feedWith(platform::encodeCompact(platform::Json{{"id", "a"},
                                                                       {"title", "Deploy done\nweb-1"},
                                                                       {"subtitle", "sub"},
                                                                       {"kind", "cmd"},
                                                                       {"timestamp", "2025-01-31T09:25:00Z"}})));
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"systemSmall", {"Deploy done", "web-1"}},
        {"systemMedium", {"Deploy done\u2026"}},
    };
    for (const auto& [family, lines] : cases) {
        const std::string html = home.path() + "/title.html";
        const ProcessResult r =
            runWidgets({"timeline", "--family", family, "--now", "2025-01-31T09:30:00Z", "--html", html});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string script =
            "doc.querySelectorAll('.widget').forEach(function (w) {"
            "  var t = w.querySelector('.text'), range = doc.createRange(); range.selectNodeContents(t);"
            "  var tops = [];"
            "  Array.prototype.forEach.call(range.getClientRects(), function (r) {"
            "    if (tops.indexOf(Math.round(r.top)) < 0) tops.push(Math.round(r.top)); });"
            "  out.push({text: t.textContent, lines: tops.length});"
            "});";
        const Json cards = readBackPage(*chromium, html, home.path(), script, 800, 600);
        ASSERT_EQ(cards.size(), 2u);  // light and dark
        for (const Json& card : cards) {
            std::string joined;
            for (const auto& line : lines) joined += (joined.empty() ? "" : "\n") + line;
            EXPECT_EQ(card["text"], joined) << family;
            EXPECT_EQ(card["lines"], lines.size()) << family;
        }
    }
}

// The extra-large card draws each of its eight rows whole, inside its padding, with 7 events or
// 20, in a wide window and a phone's: the rows move closer rather than being cut at the top and
// at the rounded corner.
TEST_F(WidgetsHostTest, TheExtraLargeCardDrawsItsRowsWhole) {
    const auto chromium = findChromium();
    if (!chromium) GTEST_SKIP() << "no chromium installed";
    const std::string script =
        "doc.querySelectorAll('.widget').forEach(function (w) {"
        "  var c = w.getBoundingClientRect(), scale = c.width / w.offsetWidth, rows = [];"
        "  w.querySelectorAll('.hstack[data-id]').forEach(function (row) {"
        "    var r = row.getBoundingClientRect(), shown = true;"
        "    row.querySelectorAll('.text').forEach(function (t) {"
        "      var b = t.getBoundingClientRect(), hit = doc.elementFromPoint(b.left + 4, b.top + b.height / 2);"
        "      shown = shown && !!hit && (hit === t || t.contains(hit)); });"
        "    rows.push({top: (r.top - c.top) / scale, bottom: (c.bottom - r.bottom) / scale, shown: shown}); });"
        "  out.push({rows: rows});"
        "});";
    for (const int count : {7, 20}) {
        std::string events;
        for (int i = 0; i < count; ++i) events += (i ? "," : "") + event("e" + std::to_string(i));
        home.writeFeedFile(kGroup, feedWith(events));
        const std::string html = home.path() + "/xl.html";
        const ProcessResult r =
            runWidgets({"timeline", "--family", "systemExtraLarge", "--now", "2025-01-31T09:31:00Z", "--html", html});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const int width : {360, 1280}) {
            SCOPED_TRACE(std::to_string(count) + " events at " + std::to_string(width));
            const Json cards = readBackPage(*chromium, html, home.path(), script, width, 900);
            ASSERT_EQ(cards.size(), 2u);  // light and dark
            for (const Json& card : cards) {
                ASSERT_EQ(card["rows"].size(), std::min(count, 8)) << card.dump();
                for (const Json& row : card["rows"]) {
                    EXPECT_GE(row["top"].get<double>(), 15.5) << card.dump();
                    EXPECT_GE(row["bottom"].get<double>(), 15.5) << card.dump();
                    EXPECT_TRUE(row["shown"].get<bool>()) << card.dump();
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarvo
