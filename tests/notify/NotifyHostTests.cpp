// tarvo-notify from its command line: the sample pushes against the sample app group, standard
// input, bad input, and where the sounds and settings come from.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NotifyTestSupport.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

const fs::path kExe = TARVO_NOTIFY_EXE;
const fs::path kSamples = fs::path(TARVO_SOURCE_DIR) / "samples" / "push";

using tarvo_test::readFile;

class NotifyHost : public ::testing::Test {
protected:
    void SetUp() override {
        auto info = platform::parseJson(readFile(kExe.parent_path() / "tarvo-notify.info.json"));
        group_ = info.at("APP_GROUP_ID").get<std::string>();
    }

    // The sample app group's sound settings, stored as the Tarvo app stores them.
    void writeSampleSettings() {
        auto suite = platform::UserDefaults::suite(group_);
        ASSERT_TRUE(suite);
        suite->set("push.soundMapJSON", readFile(kSamples / "sound-map.json"));
        std::string def = readFile(kSamples / "sound-default.txt");
        def.erase(std::remove(def.begin(), def.end(), '\n'), def.end());
        suite->set("push.soundDefault", def);
    }

    tarvo_test::ProcessResult run(const std::vector<std::string>& args, const std::string& input = "",
                                  const std::vector<std::pair<std::string, std::string>>& env = {}) {
        return tarvo_test::runProgram(kExe.string(), args, input, env);
    }

private:
    tarvo_test::TempDir dir_{"notify-host"};
    tarvo_test::ScopedEnv home_{"TARVO_HOME", (fs::path(dir_.path()) / "home").string()};
    tarvo_test::ScopedEnv noSounds_{"TARVO_SOUNDS_DIR", nullptr};
    tarvo_test::ScopedEnv noInfo_{"TARVO_BUNDLE_INFO", nullptr};
    tarvo_test::ScopedEnv noResources_{"TARVO_RESOURCES_DIR", nullptr};

protected:
    fs::path root_ = dir_.path();
    std::string group_;
};

}  // namespace

TEST_F(NotifyHost, SamplePushesOnTheSampleAppGroup) {
    writeSampleSettings();
    const std::map<std::string, std::string> expected{
        {"01-build-failed.json",
         R"({"title":"lab · Build failed","subtitle":"","body":"build.sh · 42s\nexit 2 · make: *** [all] Error 2","sound":"named:ping.wav"})"},
        {"02-deploy-succeeded.json",
         R"({"title":"web-1 · Deployment succeeded","subtitle":"","body":"site.zip → /srv/www · 1m 12s","sound":"named:chime.caf"})"},
        {"03-waiting-for-input.json",
         R"({"title":"lab · Run waiting for input","subtitle":"","body":"deploy.sh\nsudo password required","sound":"named:alert.old.caf"})"},
        {"04-degraded-sync.json",
         R"({"title":"nas · Sync completed with warning","subtitle":"","body":"3m\nThumbnails skipped: ffmpeg missing","sound":"none"})"},
        {"05-unstructured-artifact.json",
         R"({"title":"Upload finished","subtitle":"","body":"site.zip · succeeded","sound":"default"})"},
        {"06-not-a-run.json", R"({"title":"uptime","subtitle":"lab","body":"load average: 0.42","sound":"none"})"},
        {"07-explicit-sound.json",
         R"({"title":"Clipboard received","subtitle":"","body":"3 lines from lab","sound":"named:chime.caf"})"},
        {"08-unsafe-sound-name.json", R"({"title":"Run lost","subtitle":"","body":"job.sh","sound":"default"})"},
    };
    std::vector<std::string> samples;
    for (const auto& entry : fs::directory_iterator(kSamples)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 3 && std::isdigit(static_cast<unsigned char>(name[0])) &&
            entry.path().extension() == ".json") {
            samples.push_back(name);
        }
    }
    std::sort(samples.begin(), samples.end());
    ASSERT_EQ(samples.size(), expected.size()) << "every sample push has its expected result";
    for (const auto& name : samples) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(expected.count(name));
        auto r = run({(kSamples / name).string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expected.at(name) + "\n");
        EXPECT_EQ(r.err, "");
        // The same request on standard input gives the same result.
        auto piped = run({}, readFile(kSamples / name));
        EXPECT_EQ(piped.out, r.out);
    }
}

TEST_F(NotifyHost, BadInputIsRejectedWithExitTwo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        const char* message;
    };
    const Case cases[] = {
        {"not JSON", {}, "title: hello", "not valid JSON"},
        {"empty input", {}, "", "not valid JSON"},
        {"array", {}, "[1, 2]", "must be a JSON object, not an array"},
        {"text", {}, "\"push\"", "must be a JSON object, not text"},
        {"title not text", {}, R"({"title": 5})", "\"title\" must be text, not a number"},
        {"user info not an object", {}, R"({"userInfo": []})", "\"userInfo\" must be a JSON object"},
        {"unknown key", {}, R"({"titel": "x"})", "unknown key \"titel\""},
        {"invalid UTF-8", {}, "{\"title\": \"\xff\"}", "not valid JSON"},
        {"too deep", {}, std::string(100000, '[') + std::string(100000, ']'), "not valid JSON"},
        {"too large", {}, "{\"body\": \"" + std::string(2 << 20, 'x') + "\"}", "larger than"},
        {"missing file", {"/nonexistent/push.json"}, "", "cannot open /nonexistent/push.json"},
        {"two arguments", {"a.json", "b.json"}, "", "usage: tarvo-notify"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = run(c.args, c.input);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    auto unknown = run({"--verbose"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("unknown option: --verbose"), std::string::npos) << unknown.err;
    auto ok = run({}, "{}");
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, R"({"title":"","subtitle":"","body":"","sound":"default"})"
                      "\n");
}

// What is not a regular file is refused at once, named for what it is, as the other programs
// refuse it: a named pipe that nobody writes would otherwise hold the push for ever.
TEST_F(NotifyHost, WhatIsNotARegularFileIsRefusedAtOnce) {
    const fs::path pipe = root_ / "p.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path folder = root_ / "push.json";
    fs::create_directories(folder);
    const std::pair<std::string, std::string> cases[] = {
        {pipe.string(), "it is a named pipe (FIFO), not a file"},
        {"/dev/null", "it is a device, not a file"},
        {folder.string(), "it is a folder"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        tarvo_test::RunningProgram program(kExe.string(), {path}, {});
        program.closeInput();
        const auto r = program.finish(std::chrono::seconds(30));
        EXPECT_EQ(r.exitCode, 2) << "still waiting after 30 s: " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tarvo-notify: cannot open " + path + ": " + reason + "\n");
    }
}

// Help goes to standard output with exit 0, also beside a file name, without reading input.
TEST_F(NotifyHost, HelpIsAnsweredOnStandardOutput) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"push.json", "--help"}}) {
        auto r = run(args, "not read");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: tarvo-notify [REQUEST.json]", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\"sound\""), std::string::npos);
        EXPECT_NE(r.out.find("must be an absolute path"), std::string::npos) << r.out;
    }
}

TEST_F(NotifyHost, SoundsAndSettingsComeFromTheProgramsOwnPlaces) {
    writeSampleSettings();
    const std::string bell = R"({"userInfo": {"aps": {"sound": "bell.caf"}}})";
    const std::string cmd = R"({"userInfo": {"kind": "cmd"}})";

    // The installed sound folder has no bell.caf; an override folder does, and replaces it.
    EXPECT_EQ(platform::parseJson(run({}, bell).out).at("sound"), "default");
    const fs::path sounds = root_ / "sounds";
    notifytest::writeFile(sounds / "bell.caf", "snd");
    auto overridden = run({}, bell, {{"TARVO_SOUNDS_DIR", sounds.string()}});
    EXPECT_EQ(platform::parseJson(overridden.out).at("sound"), "named:bell.caf");
    auto chime = run({}, R"({"userInfo": {"aps": {"sound": "chime.caf"}}})", {{"TARVO_SOUNDS_DIR", sounds.string()}});
    EXPECT_EQ(platform::parseJson(chime.out).at("sound"), "default");

    // The settings are the app group's: "cmd" is silent there, but not for a program whose
    // info names another group.
    EXPECT_EQ(platform::parseJson(run({}, cmd).out).at("sound"), "none");
    const fs::path otherInfo = root_ / "other.info.json";
    notifytest::writeFile(otherInfo, R"({"APP_GROUP_ID": "group.other"})");
    EXPECT_EQ(platform::parseJson(run({}, cmd, {{"TARVO_BUNDLE_INFO", otherInfo.string()}}).out).at("sound"),
              "default");
    // A later change in the app group applies to the next push.
    platform::UserDefaults::suite(group_)->set("push.soundMapJSON", std::string(R"({"cmd": "ping.wav"})"));
    EXPECT_EQ(platform::parseJson(run({}, cmd).out).at("sound"), "named:ping.wav");
}

// A sound map written as an object (tarvo-defaults write ... --json, natural for a key named
// "...JSON") is the same map; one that cannot be used is named on standard error, and the push
// plays as without it.
TEST_F(NotifyHost, ASoundMapIsReadInEitherFormOrNamed) {
    const std::string cmd = R"({"userInfo": {"kind": "cmd"}})";
    auto suite = platform::UserDefaults::suite(group_);
    suite->set("push.soundMapJSON", platform::PropertyList(platform::PropertyList::Dictionary{{"cmd", "silent"}}));
    auto r = run({}, cmd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(platform::parseJson(r.out).at("sound"), "none");
    EXPECT_EQ(r.err, "");

    suite->set("push.soundMapJSON", std::string(R"({"cmd": "silent")"));
    r = run({}, cmd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(platform::parseJson(r.out).at("sound"), "default");
    EXPECT_EQ(r.err,
              "tarvo-notify: the sound map push.soundMapJSON cannot be used: it is not JSON; the built-in map "
              "is used\n");
}

// Sound settings that cannot be read never stop a push, and are named.
TEST_F(NotifyHost, SettingsThatCannotBeReadAreNamedAndThePushIsDelivered) {
    writeSampleSettings();
    const std::string store = (root_ / "home/defaults" / (group_ + ".sqlite")).string();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store + suffix);
    notifytest::writeFile(store, std::string(4096, 'x'));
    auto r = run({}, R"({"title": "t", "userInfo": {"kind": "cmd"}})");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(platform::parseJson(r.out).at("sound"), "default");
    EXPECT_EQ(r.err, "tarvo-notify: the settings store " + store +
                         " cannot be read: file is not a database; its sound settings are not used\n");

    const auto missing = run({(root_ / "no-such.json").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err,
              "tarvo-notify: cannot open " + (root_ / "no-such.json").string() + ": there is no such file\n");
}

// A default sound the program does not carry is named when a push falls to it, and the push
// plays the system's default as without the setting; a push that plays a sound of its own says
// nothing of it.
TEST_F(NotifyHost, ADefaultSoundThatIsNotThereIsNamed) {
    const fs::path sounds = root_ / "sounds";
    notifytest::writeFile(sounds / "chime.caf", "snd");
    const std::vector<std::pair<std::string, std::string>> env{{"TARVO_SOUNDS_DIR", sounds.string()}};
    auto suite = platform::UserDefaults::suite(group_);
    suite->set("push.soundMapJSON", std::string(R"({"cmd": "chime"})"));
    const std::string missing =
        "tarvo-notify: the default sound push.soundDefault cannot be used: there is no "
        "sound \"gong.caf\" in " +
        sounds.string() + "; the system's default sound plays\n";
    const struct {
        const char* soundDefault;
        const char* push;
        const char* sound;
        std::string err;
    } cases[] = {
        {"gong.caf", R"({"userInfo": {"kind": "deploy"}})", "default", missing},
        {" gong.caf ", R"({"userInfo": {"aps": {"sound": "nope.caf"}, "kind": "deploy"}})", "default", ""},
        {"gong.caf", R"({"userInfo": {"kind": "cmd"}})", "named:chime.caf", ""},
        {"chime", R"({"userInfo": {"kind": "deploy"}})", "named:chime.caf", ""},
        {"Silent", R"({"userInfo": {"kind": "deploy"}})", "none", ""},
        {"default", R"({"userInfo": {"kind": "deploy"}})", "default", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.soundDefault) + " for " + c.push);
        suite->set("push.soundDefault", std::string(c.soundDefault));
        const auto r = run({}, c.push, env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(platform::parseJson(r.out).at("sound"), c.sound);
        EXPECT_EQ(r.err, c.err);
    }
}

// "-" is standard input, as the usage's [REQUEST.json] leads a person to try.
TEST_F(NotifyHost, DashReadsStandardInput) {
    auto r = run({"-"}, R"({"title": "from input"})");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(platform::parseJson(r.out).at("title"), "from input");
    // Without an app group on disk the settings read as empty, and nothing is made.
    EXPECT_FALSE(fs::exists(root_ / "home"));
}

// What a push carries cannot drive the terminal, and the result is still the same JSON.
TEST_F(NotifyHost, PrintedTextsAreTerminalSafe) {
    const std::string hostile =
        "Run \x1b[2J\xc2\x9b"
        "31mdone\xe2\x80\xae";
    auto r = run({}, platform::Json{{"title", hostile}, {"body", "x\x7fy"}}.dump());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos);
    EXPECT_NE(r.out.find("\\u009b31mdone\\u202e"), std::string::npos) << r.out;
    EXPECT_EQ(platform::parseJson(r.out).at("title"), hostile);
    EXPECT_EQ(platform::parseJson(r.out).at("body"), "x\x7fy");
}

// A notification that did not reach its reader is not delivered.
TEST_F(NotifyHost, OutputThatIsNotWrittenWholeFails) {
    for (const auto how : {tarvo_test::LostOutput::fullDisk, tarvo_test::LostOutput::closed}) {
        auto r = tarvo_test::runProgramLosingOutput(kExe.string(), {}, how, "{}");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(
            r.err.find(how == tarvo_test::LostOutput::closed ? "tarvo-notify: standard output is closed"
                                                             : "tarvo-notify: standard output could not be written"),
            std::string::npos)
            << r.err;
    }
}

// The address sanitizer keeps freed memory aside for a while, so a program's peak then says how
// much it ever allocated rather than how much it held at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kNotifyPeakShowsWhatIsHeld = false;
#else
constexpr bool kNotifyPeakShowsWhatIsHeld = true;
#endif

// The highest peak resident size of the programs this test has run and waited for, in KiB.
long childrenPeakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// A push of a megabyte of small values is held once, however the service reads it: parsed, that
// megabyte is about thirty, and the request, the service's copy, its reading of the user info
// and what it delivered each held their own (130 MB at the peak).
TEST_F(NotifyHost, AMegabyteOfSmallValuesIsHeldOnce) {
    constexpr long kBoundKiB = 60 * 1024;
    ASSERT_LT(childrenPeakKiB(), kBoundKiB) << "an earlier program of this test run already passed the bound";
    // A push at the size limit, of as many units as fit between before and after.
    auto filled = [](const std::string& before, const std::string& unit, const std::string& after) {
        std::string push = before;
        push.reserve(1 << 20);
        while (push.size() + 1 + unit.size() + after.size() <= (1 << 20)) {
            if (push.size() > before.size()) push += ',';
            push += unit;
        }
        return push + after;
    };
    struct Case {
        const char* name;
        std::string push;
        const char* expected;
    };
    const Case cases[] = {
        {"empty objects", filled(R"({"userInfo": {"x": [)", "{}", "]}}"),
         R"({"title":"","subtitle":"","body":"","sound":"default"})"},
        {"zeros", filled(R"({"userInfo": {"x": [)", "0", "]}}"),
         R"({"title":"","subtitle":"","body":"","sound":"default"})"},
        {"as the sound", filled(R"({"title": "t", "userInfo": {"kind": "cmd", "aps": {"sound": [)", "{}", "]}}}"),
         R"({"title":"t","subtitle":"","body":"","sound":"default"})"},
        {"beside a run", filled(R"({"userInfo": {"kind": "run_failed", "script_name": "build.sh", "x": [)", "0", "]}}"),
         R"({"title":"Build failed","subtitle":"","body":"build.sh","sound":"default"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.push.size(), std::size_t(1) << 20);
        const auto r = run({}, c.push);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.expected) + "\n");
        EXPECT_EQ(r.err, "");
        if (kNotifyPeakShowsWhatIsHeld) {
            EXPECT_LT(childrenPeakKiB(), kBoundKiB) << "peak resident size in KiB";
        }
    }
}
