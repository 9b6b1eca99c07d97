#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempHome.h"

using platform::PropertyList;
using platform::UserDefaults;

namespace {

using ToolRun = tarvo_test::ProcessResult;

class DefaultsToolTest : public tarvo_test::HomeTest {
protected:
    ToolRun run(const std::vector<std::string>& args, const std::string& input = "") {
        return tarvo_test::runProgram(TARVO_DEFAULTS_TOOL, args, input);
    }
};

TEST_F(DefaultsToolTest, WritesEachTypeThatTheStoreReadsBack) {
    const std::string dataFile = home_.path() + "/bytes.bin";
    std::ofstream(dataFile, std::ios::binary) << std::string("\x00\xFFhi", 4);
    const std::string servers = R"([{"id":"a","name":"Box","baseURL":"http://127.0.0.1:1/"}])";
    struct Case {
        std::vector<std::string> writeArgs;
        std::string key;
        PropertyList expected;
        std::string printed;
    };
    const Case cases[] = {
        {{"servers.json", servers},
         "servers.json",
         PropertyList(servers),
         "\"" + std::string(R"([{\"id\":\"a\",\"name\":\"Box\",\"baseURL\":\"http://127.0.0.1:1/\"}])") + "\""},
        {{"s", "--string", "42"}, "s", PropertyList("42"), "\"42\""},
        {{"n", "--int", "-5"}, "n", PropertyList(std::int64_t{-5}), "-5"},
        {{"d", "--double", "0.25"}, "d", PropertyList(0.25), "0.25"},
        {{"b", "--bool", "YES"}, "b", PropertyList(true), "true"},
        {{"b2", "--bool", "0"}, "b2", PropertyList(false), "false"},
        {{"j", "--json", R"({"z":[1,"x"],"a":2.5})"},
         "j",
         PropertyList(PropertyList::Dictionary{
             {"z", PropertyList(PropertyList::Array{PropertyList(1), PropertyList("x")})}, {"a", PropertyList(2.5)}}),
         R"({"a":2.5,"z":[1,"x"]})"},
        // Marked as data: its base64 text alone would read as a string.
        {{"bin", "--data", dataFile},
         "bin",
         PropertyList(PropertyList::Data{0x00, 0xFF, 'h', 'i'}),
         R"({"$data":"AP9oaQ=="})"},
        {{"dash", "--", "--not-an-option"}, "dash", PropertyList("--not-an-option"), "\"--not-an-option\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"write", "group.tool"};
        args.insert(args.end(), c.writeArgs.begin(), c.writeArgs.end());
        ToolRun w = run(args);
        ASSERT_EQ(w.exitCode, 0) << c.key << ": " << w.err;
        EXPECT_EQ(UserDefaults::suite("group.tool")->object(c.key), c.expected) << c.key;
        ToolRun r = run({"read", "group.tool", c.key});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, c.printed + "\n") << c.key;
    }
    ToolRun all = run({"read", "group.tool"});
    ASSERT_EQ(all.exitCode, 0);
    auto parsed = platform::parseJson(all.out);
    EXPECT_EQ(parsed.size(), std::size(cases));
    EXPECT_EQ(parsed["n"], -5);

    EXPECT_EQ(run({"delete", "group.tool", "n"}).exitCode, 0);
    EXPECT_FALSE(UserDefaults::suite("group.tool")->object("n"));
    ToolRun missing = run({"read", "group.tool", "n"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_NE(missing.err.find("n"), std::string::npos);
    EXPECT_EQ(run({"delete", "group.tool", "n"}).exitCode, 1);
}

TEST_F(DefaultsToolTest, StandardStoreOfAProgram) {
    ASSERT_EQ(run({"write", "standard:tarvo-share", "k", "v"}).exitCode, 0);
    platform::paths::setProgramName("tarvo-share");
    EXPECT_EQ(UserDefaults::standard()->string("k"), "v");
    platform::paths::setProgramName("tarvo");
    UserDefaults::atPath(platform::paths::standardDatabasePath("tarvo-notify"))->set("x", PropertyList(1));
    ToolRun r = run({"read", "standard:tarvo-notify"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "{\"x\":1}\n");
}

TEST_F(DefaultsToolTest, BadArgumentsExitWithUsage) {
    const std::vector<std::string> bad[] = {
        {},
        {"frobnicate", "g"},
        {"read"},
        {"read", "g", "k", "extra"},
        {"write", "g", "k"},
        {"write", "g", "k", "v", "extra"},
        {"write", "g", "k", "--int", "12abc"},
        {"write", "g", "k", "--int", "99999999999999999999"},
        {"write", "g", "k", "--double", "nan"},
        {"write", "g", "k", "--bool", "maybe"},
        {"write", "g", "k", "--json", "[1,"},
        {"write", "g", "k", "--json", "\"scalar\""},
        {"write", "g", "k", "--json", "[null]"},
        {"write", "g", "k", "caf\xE9"},
        {"write", "g", "k", "--int", "--bool", "1"},
        {"write", "g", "k", "--data"},
        {"write", "g", "k", "--color", "v"},
        {"delete", "g"},
        {"read", "a/b"},
        {"read", ".."},
        {"read", "standard:"},
        {"read", "standard:../x"},
        {"read", "g", "--int"},
    };
    for (const auto& args : bad) {
        ToolRun r = run(args);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(r.exitCode, 2) << joined;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << joined;
        EXPECT_TRUE(r.out.empty()) << joined;
    }
    EXPECT_FALSE(UserDefaults::suite("g")->object("k"));  // nothing was written
    ToolRun unreadable = run({"write", "g", "k", "--data", home_.path() + "/no-such-file"});
    EXPECT_EQ(unreadable.exitCode, 1);
    ToolRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* told : {"TARVO_HOME", "absolute path", "-- -VALUE", "--string \"\"", "$data"}) {
        EXPECT_NE(help.out.find(told), std::string::npos) << told << " in " << help.out;
    }
}

// A read creates nothing: a suite that is not there answers as empty and stays absent.
TEST_F(DefaultsToolTest, ReadingCreatesNothing) {
    ToolRun all = run({"read", "nosuch.suite"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(all.out, "{}\n");
    EXPECT_EQ(run({"read", "nosuch.suite", "k"}).exitCode, 1);
    EXPECT_EQ(run({"delete", "nosuch.suite", "k"}).exitCode, 1);
    EXPECT_EQ(run({"read", "standard:tarvo-widgets"}).out, "{}\n");
    EXPECT_FALSE(std::filesystem::exists(home_.path() + "/defaults")) << "nothing made under the home";
}

// A token need not stand on a command line, and no message ever repeats a value.
TEST_F(DefaultsToolTest, ValueFromAFileOrStandardInputAndNeverEchoed) {
    const std::string tokenFile = home_.path() + "/token.txt";
    std::ofstream(tokenFile) << "secret-token-123\n";
    ToolRun fromFile = run({"write", "group.tool", "token", "--from", tokenFile});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(UserDefaults::suite("group.tool")->string("token"), "secret-token-123");
    const std::string servers = R"([{"id":"home","token":"secret-token-123"}])";
    ToolRun fromInput = run({"write", "group.tool", "servers.json", "--string", "--from", "-"}, servers + "\r\n");
    ASSERT_EQ(fromInput.exitCode, 0) << fromInput.err;
    EXPECT_EQ(UserDefaults::suite("group.tool")->string("servers.json"), servers);
    ToolRun number = run({"write", "group.tool", "n", "--int", "--from", "-"}, "42\n");
    ASSERT_EQ(number.exitCode, 0) << number.err;
    EXPECT_EQ(UserDefaults::suite("group.tool")->integer("n"), 42);

    struct Refused {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string message;
    };
    const Refused refused[] = {
        {{"write", "group.tool", "k", "--int", "--from", tokenFile}, "", 2, "the value is not an integer"},
        {{"write", "group.tool", "k", "--bool", "secret-token-123"}, "", 2, "the value is not a boolean"},
        {{"write", "group.tool", "k", "--double", "--from", "-"}, "secret-token-123", 2, "not a finite number"},
        {{"write", "group.tool", "k", "--json", R"({"token": "secret-token-123")"},
         "",
         2,
         "the value is not valid JSON"},
        {{"write", "group.tool", "k", "--json", "--from", "-"},
         "\"secret-token-123\"",
         2,
         "not a JSON array or object"},
        {{"write", "group.tool", "k", "--from", home_.path() + "/none.txt"}, "", 1, "there is no such file"},
        {{"write", "group.tool", "k", "--from", home_.path()},
         "",
         1,
         "cannot read " + home_.path() + ": it is a folder"},
        {{"write", "group.tool", "k", "--data", home_.path()},
         "",
         1,
         "cannot read " + home_.path() + ": it is a folder"},
        {{"write", "group.tool", "k", "--data", tokenFile, "--from", tokenFile}, "", 2, "cannot be given together"},
        {{"write", "group.tool", "k", "v", "--from", tokenFile}, "", 2, "write --from takes SUITE KEY and the file"},
        {{"read", "group.tool", "--from", tokenFile}, "", 2, "read takes no --from"},
    };
    for (const auto& c : refused) {
        ToolRun r = run(c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("basic_filebuf"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(UserDefaults::suite("group.tool")->object("k"));
}

// A number JSON text holds that the store would keep otherwise is refused with the reason; the
// others are kept as written.
TEST_F(DefaultsToolTest, JsonNumbersAreKeptAsWrittenOrRefused) {
    const std::pair<std::string, std::string> refused[] = {
        {R"({"a":1e400})", "the number at \"/a\" is beyond the range of a double"},
        {"[12345678901234567890]", "the number at \"/0\" lies beyond the 64-bit integers"},
        {"[1e-400]", "the number at \"/0\" is too small for a double"},
    };
    for (const auto& [json, message] : refused) {
        ToolRun r = run({"write", "group.tool", "j", "--json", json});
        EXPECT_EQ(r.exitCode, 2) << json;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(UserDefaults::suite("group.tool")->object("j"));
    ASSERT_EQ(run({"write", "group.tool", "j", "--json", "[9223372036854775807,0.1,1e300,-2.5e-3]"}).exitCode, 0);
    EXPECT_EQ(run({"read", "group.tool", "j"}).out, "[9223372036854775807,0.1,1e+300,-0.0025]\n");
}

// A token may begin with a dash: passed without --, it is refused, never repeated, and the
// usage names -- as the way to pass it.
TEST_F(DefaultsToolTest, AValueThatBeginsWithADashIsNeverRepeated) {
    ToolRun r = run({"write", "grp", "token", "--string", "-Xk9SECRETtok"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.find("SECRET"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("argument 5 begins with -"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("goes after --"), std::string::npos) << r.err;
    ASSERT_EQ(run({"write", "grp", "token", "--string", "--", "-Xk9SECRETtok"}).exitCode, 0);
    EXPECT_EQ(UserDefaults::suite("grp")->string("token"), "-Xk9SECRETtok");
}

// --from with nothing to read (standard input closed or a folder, a producer that failed and
// wrote nothing) is an error that names the reason, and the stored value stays.
TEST_F(DefaultsToolTest, WritingFromNothingKeepsTheStoredValue) {
    ASSERT_EQ(run({"write", "group.tool", "relay.token", "--from", "-"}, "s3cret\n").exitCode, 0);
    const std::string servers = R"([{"id":"a","token":"t"}])";
    ASSERT_EQ(run({"write", "group.tool", "servers.json", "--string", servers}).exitCode, 0);
    auto shell = [&](const std::string& redirect, const std::string& key) {
        return tarvo_test::runProgram(
            "/bin/sh", {"-c", "exec \"$0\" write group.tool \"$1\" --from - " + redirect, TARVO_DEFAULTS_TOOL, key});
    };
    const std::string emptyFile = home_.path() + "/empty.txt";
    tarvo_test::writeFile(emptyFile, "");
    struct Case {
        const char* what;
        ToolRun result;
        std::string reason;
    } cases[] = {
        {"closed", shell("<&-", "relay.token"), "standard input is closed"},
        {"a folder", shell("< \"" + home_.path() + "\"", "relay.token"), "standard input is a folder"},
        {"a failed producer", shell("< /dev/null", "servers.json"), "standard input holds no value"},
        {"a line break only", run({"write", "group.tool", "relay.token", "--from", "-"}, "\n"),
         "standard input holds no value"},
        {"an empty file", run({"write", "group.tool", "relay.token", "--from", emptyFile}),
         emptyFile + " holds no value"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.exitCode, 1) << c.what << ": " << c.result.err;
        EXPECT_NE(c.result.err.find(c.reason), std::string::npos) << c.what << ": " << c.result.err;
    }
    EXPECT_NE(cases[2].result.err.find("--string \"\""), std::string::npos) << "how to store an empty value";
    EXPECT_EQ(UserDefaults::suite("group.tool")->string("relay.token"), "s3cret");
    EXPECT_EQ(UserDefaults::suite("group.tool")->string("servers.json"), servers);
    // An empty value on purpose.
    ASSERT_EQ(run({"write", "group.tool", "relay.token", "--string", ""}).exitCode, 0);
    EXPECT_EQ(UserDefaults::suite("group.tool")->string("relay.token"), "");
}

// The address sanitizer keeps freed memory aside for a while, so a program's peak then says how
// much it ever allocated rather than how much it held at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kToolPeakShowsWhatIsHeld = false;
#else
constexpr bool kToolPeakShowsWhatIsHeld = true;
#endif

// The highest peak resident size of the programs this test has run and waited for (and theirs).
std::size_t childrenPeakBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// A value larger than the store takes is refused, naming the bound, and nothing is written: a
// file from its size before it is read, as standard input too; a pipe without end once the bound
// is passed, having held no more than it. Reading on to the end held every byte (3 GiB of
// input took 10.7 GB) before the store refused it.
TEST_F(DefaultsToolTest, AValueLargerThanTheStoreTakesIsRefusedWithoutReadingOn) {
    const std::size_t largest = UserDefaults::largestValueBytes();
    ASSERT_EQ(run({"write", "group.tool", "relay.token", "--from", "-"}, "s3cret\n").exitCode, 0);
    const std::string huge = home_.path() + "/huge.txt";
    {
        // Past the bound by more than a line break; sparse, so it costs no disk.
        std::ofstream(huge).close();
        std::filesystem::resize_file(huge, largest + 3);
    }
    const std::string pipe = home_.path() + "/value.fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string refusal = " holds more than " + std::to_string(largest) +
                                " bytes, the most the store takes for a value; nothing was written\n";
    auto shell = [](const std::string& line) {
        tarvo_test::RunningProgram program("/bin/sh", {"-c", line, TARVO_DEFAULTS_TOOL}, {});
        program.closeInput();
        return program.finish(std::chrono::minutes(4));
    };
    ASSERT_LT(childrenPeakBytes(), std::size_t(256) << 20) << "an earlier program already passed the bound";
    struct Case {
        const char* what;
        ToolRun result;
        std::string err;
    } cases[] = {
        {"a file", run({"write", "group.tool", "relay.token", "--from", huge}), "tarvo-defaults: " + huge + refusal},
        {"a file as standard input", shell("exec \"$0\" write group.tool relay.token --from - < " + huge),
         "tarvo-defaults: standard input" + refusal},
        {"data", run({"write", "group.tool", "relay.token", "--data", huge}), "tarvo-defaults: " + huge + refusal},
        // Nothing that is not a file is opened, so nothing can be read from it without end.
        {"a named pipe", run({"write", "group.tool", "relay.token", "--from", pipe}),
         "tarvo-defaults: cannot read " + pipe + ": it is a named pipe (FIFO), not a file\n"},
        {"a device", run({"write", "group.tool", "relay.token", "--from", "/dev/zero"}),
         "tarvo-defaults: cannot read /dev/zero: it is a device, not a file\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.exitCode, 1) << c.what << ": " << c.result.err;
        EXPECT_EQ(c.result.err, c.err) << c.what;
    }
    // None of them was read.
    if (kToolPeakShowsWhatIsHeld) {
        EXPECT_LT(childrenPeakBytes(), std::size_t(256) << 20);
    }

    const ToolRun endless = shell("yes | \"$0\" write group.tool relay.token --from -");
    EXPECT_EQ(endless.exitCode, 1) << endless.err;
    EXPECT_EQ(endless.err, "tarvo-defaults: standard input" + refusal);
    // What was read, as it grew, and no more.
    if (kToolPeakShowsWhatIsHeld) {
        EXPECT_LT(childrenPeakBytes(), largest / 2 * 3 + (std::size_t(256) << 20));
    }
    EXPECT_EQ(UserDefaults::suite("group.tool")->string("relay.token"), "s3cret");
}

// Bytes overwritten in the file of a store: never read as empty or as missing keys, never
// written over.
void overwrite(const std::string& path, long offset, const std::string& bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file) << "cannot damage " << path;
}

TEST_F(DefaultsToolTest, ADamagedStoreIsNamedWithTheReasonAndNeverWritten) {
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(run({"write", "group.tool", "key" + std::to_string(i), std::string(300, 'a' + i % 26)}).exitCode, 0);
    }
    const std::string store = home_.path() + "/defaults/group.tool.sqlite";
    ASSERT_FALSE(std::filesystem::exists(store + "-wal")) << "every write is in the store's own file";
    // The table's first page: its header no longer says what the page is.
    overwrite(store, 4096, "ABCDEFGH");
    const std::string damaged = tarvo_test::readFile(store);
    const std::string named = "group.tool (" + store + "): ";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"read", "group.tool"},
                                               {"read", "group.tool", "key3"},
                                               {"delete", "group.tool", "key3"},
                                               {"write", "group.tool", "x", "y"}}) {
        ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.err;
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err.find("cannot open the defaults store " + named), std::string::npos) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("damaged"), std::string::npos) << args[0] << ": " << r.err;
    }
    EXPECT_TRUE(tarvo_test::readFile(store) == damaged) << "nothing written over the damaged store";
}

// A value whose stored form cannot be decoded is named, never left out or read as missing, and
// can be deleted.
TEST_F(DefaultsToolTest, AValueThatCannotBeDecodedIsNamedAndCanBeDeleted) {
    ASSERT_EQ(run({"write", "group.tool", "good", "fine"}).exitCode, 0);
    ASSERT_EQ(run({"write", "group.tool", "servers.json", "[]"}).exitCode, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home_.path() + "/defaults/group.tool.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "UPDATE defaults SET value = '{{{' WHERE key = 'servers.json'", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    ToolRun all = run({"read", "group.tool"});
    EXPECT_EQ(all.exitCode, 1);
    EXPECT_EQ(all.out, "");
    EXPECT_NE(all.err.find("the value of \"servers.json\" in group.tool"), std::string::npos) << all.err;
    EXPECT_NE(all.err.find("cannot be decoded: its stored form is not JSON"), std::string::npos) << all.err;
    ToolRun one = run({"read", "group.tool", "servers.json"});
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(one.err.find("does not exist"), std::string::npos) << one.err;
    EXPECT_NE(one.err.find("cannot be decoded"), std::string::npos) << one.err;

    ToolRun deleted = run({"delete", "group.tool", "servers.json"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(run({"read", "group.tool"}).out, "{\"good\":\"fine\"}\n");
}

// Why a write fails is said: a home that is a file, one that cannot be made, a name too long
// for the store's files, a store another program holds for writing.
TEST_F(DefaultsToolTest, AWriteThatFailsSaysWhy) {
    const std::string file = home_.path() + "/a-file";
    tarvo_test::writeFile(file, "x");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        int exitCode;
        std::string reason;
    } cases[] = {
        {{"write", "g", "k", "v"}, {{"TARVO_HOME", file}}, 1, "the home " + file + " is not a folder"},
        {{"read", "g"}, {{"TARVO_HOME", file}}, 1, "the home " + file + " is not a folder"},
        {{"write", "g", "k", "v"}, {{"TARVO_HOME", file + "/home"}}, 1, "lies under a file, not a folder"},
        {{"write", std::string(250, 's'), "k", "v"}, {}, 2, "it is longer than 240 bytes"},
    };
    for (const auto& c : cases) {
        ToolRun r = tarvo_test::runProgram(TARVO_DEFAULTS_TOOL, c.args, "", c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.reason << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }

    // Held by another writer through all of the tool's waits (three of five seconds).
    ASSERT_EQ(run({"write", "group.tool", "k", "before"}).exitCode, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home_.path() + "/defaults/group.tool.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ToolRun busy = run({"write", "group.tool", "k", "after"});
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_NE(busy.err.find("could not write \"k\" to group.tool (" + home_.path() +
                            "/defaults/group.tool.sqlite): it is busy: another program has kept it locked for writing "
                            "for 15 s"),
              std::string::npos)
        << busy.err;
    EXPECT_EQ(UserDefaults::suite("group.tool")->string("k"), "before");
}

// A relative home would be another home from another folder: TARVO_HOME and XDG_DATA_HOME must
// be absolute paths, and a relative one is refused rather than taken from the working directory
// or passed over.
TEST_F(DefaultsToolTest, ARelativeHomeIsRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"TARVO_HOME", "TARVO_HOME (rel/home) is not an absolute path"},
        {"XDG_DATA_HOME", "XDG_DATA_HOME (rel/home) is not an absolute path"},
    };
    for (const auto& [variable, reason] : cases) {
        std::vector<std::pair<std::string, std::string>> env{{variable, "rel/home"}};
        if (variable != "TARVO_HOME") env.emplace_back("TARVO_HOME", "");
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"read", "g"}, {"write", "g", "k", "v"}}) {
            // From the test's own folder, where rel/home could be made.
            std::vector<std::string> shell{"-c", "cd \"$0\" && exec \"$@\"", home_.path(), TARVO_DEFAULTS_TOOL};
            shell.insert(shell.end(), args.begin(), args.end());
            ToolRun r = tarvo_test::runProgram("/bin/sh", shell, "", env);
            EXPECT_EQ(r.exitCode, 1) << variable << " " << args[0] << ": " << r.err;
            EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(home_.path() + "/rel")) << "nothing made from the working directory";
}

// The home holds the servers' tokens. Folders and stores that another user owns or may write
// (planted in a shared folder before the person's first write) are refused, saying so, and no
// token lands in them; the person's own folders that others may read are closed to them.
class DefaultsToolOthersTest : public DefaultsToolTest {
protected:
    static constexpr uid_t kOther = 4242;
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "files of another user can only be made by root";
    }
    ToolRun writeToken(const std::string& home) {
        return tarvo_test::runProgram(TARVO_DEFAULTS_TOOL,
                                      {"write", "group.nolvek.Tarvo", "servers.json", "--from", "-"},
                                      R"([{"id":"a","token":"s3cret-token"}])", {{"TARVO_HOME", home}});
    }
    static bool holdsToken(const std::string& dir) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (entry.is_regular_file() &&
                tarvo_test::readFile(entry.path()).find("s3cret-token") != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(DefaultsToolOthersTest, FoldersAndStoresOfOthersAreRefused) {
    struct Case {
        const char* what;
        std::function<void(const std::string& home)> plant;
        std::string reason;
    };
    const std::string store = "/defaults/group.nolvek.Tarvo.sqlite";
    const Case cases[] = {
        {"another user's folder open to all",
         [](const std::string& home) {
             std::filesystem::create_directories(home + "/defaults");
             ::chmod((home + "/defaults").c_str(), 0777);
             ::chown((home + "/defaults").c_str(), kOther, kOther);
         },
         "belongs to another user (uid 4242)"},
        {"another user's empty store open to all",
         [&](const std::string& home) {
             tarvo_test::writeFile(home + store, "");
             ::chmod((home + store).c_str(), 0666);
             ::chown((home + store).c_str(), kOther, kOther);
         },
         "belongs to another user (uid 4242)"},
        {"another user's log planted beside the store",
         [&](const std::string& home) {
             tarvo_test::writeFile(home + "/elsewhere", "");
             ::chown((home + "/elsewhere").c_str(), kOther, kOther);
             std::filesystem::create_directories(home + "/defaults");
             std::filesystem::create_hard_link(home + "/elsewhere", home + store + "-wal");
         },
         "-wal belongs to another user (uid 4242)"},
    };
    for (const auto& c : cases) {
        tarvo_test::TempDir shared("shared");
        const std::string home = shared.path() + "/tarvo";
        c.plant(home);
        const ToolRun r = writeToken(home);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(holdsToken(shared.path())) << c.what;
    }
}

// The person's own folders: one others may write in is refused like another user's; one
// others may only read is closed to them.
TEST_F(DefaultsToolTest, OwnFoldersOpenToOthersAreRefusedOrClosed) {
    const std::string home = home_.path() + "/tarvo";
    std::filesystem::create_directories(home + "/defaults/standard");
    ::chmod((home + "/defaults").c_str(), 0777);
    const ToolRun refused =
        tarvo_test::runProgram(TARVO_DEFAULTS_TOOL, {"write", "g", "token", "s3cret"}, "", {{"TARVO_HOME", home}});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("other users may write in the folder " + home + "/defaults"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(home + "/defaults/g.sqlite"));

    for (const char* dir : {"", "/defaults", "/defaults/standard"}) ::chmod((home + dir).c_str(), 0755);
    const ToolRun read =
        tarvo_test::runProgram(TARVO_DEFAULTS_TOOL, {"read", "standard:tarvo-share"}, "", {{"TARVO_HOME", home}});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    for (const char* dir : {"", "/defaults", "/defaults/standard"}) {
        EXPECT_EQ(tarvo_test::permissionsOf(home + dir), 0700u) << dir;
    }
}

// Another user who may write in the folder above the home could put another home in its place:
// the tool says so and makes nothing there.
TEST_F(DefaultsToolTest, AHomeBelowAFolderOthersMayWriteInIsRefused) {
    const std::string open = home_.path() + "/open";
    std::filesystem::create_directory(open);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    const ToolRun r = tarvo_test::runProgram(TARVO_DEFAULTS_TOOL, {"write", "g", "token", "s3cret"}, "",
                                             {{"TARVO_HOME", open + "/home"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("other users may write in the folder " + open + " above the home " + open +
                         "/home, and it is not sticky"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(open));
}

// The owner of a folder above the home may move the home away whatever the folder's mode: the tool
// refuses a home below another user's sticky folder, saying whose, and makes nothing there.
TEST_F(DefaultsToolTest, AHomeBelowAnotherUsersFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const std::string theirs = home_.path() + "/theirs";
    std::filesystem::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 01777), 0);
    const ToolRun r = tarvo_test::runProgram(TARVO_DEFAULTS_TOOL, {"write", "g", "token", "s3cret"}, "",
                                             {{"TARVO_HOME", theirs + "/home"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the folder " + theirs + " above the home " + theirs +
                         "/home belongs to another user (uid "
                         "12345): they could move the home away"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
}

// Another user's link in the sticky temporary folder that points at the user's own home: its owner
// could point it elsewhere later. The tool refuses it, naming the link and whose it is, and
// writes nothing where it leads.
TEST_F(DefaultsToolTest, AHomeThatIsAnotherUsersLinkIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const std::string shared = home_.path() + "/shared";
    const std::string real = home_.path() + "/real";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(real);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string link = shared + "/home";
    std::filesystem::create_directory_symlink(real, link);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    const ToolRun r =
        tarvo_test::runProgram(TARVO_DEFAULTS_TOOL, {"write", "g", "token", "s3cret"}, "", {{"TARVO_HOME", link}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the home " + link +
                         " is a link that belongs to another user (uid 65534): they could point it at another folder"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(real));
}

// What is printed cannot drive the terminal, and stays the JSON of what is stored.
TEST_F(DefaultsToolTest, PrintedValuesAreTerminalSafeJson) {
    const std::string hostile =
        "\x1b]0;owned\x07\xc2\x9b"
        "31m\xe2\x80\xae\u200E\u2028\u061C";
    UserDefaults::suite("group.tool")->set("title", PropertyList(hostile));
    ToolRun r = run({"read", "group.tool", "title"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\"\\u001b]0;owned\\u0007\\u009b31m\\u202e\\u200e\\u2028\\u061c\"\n");
    EXPECT_EQ(platform::parseJson(r.out), platform::Json(hostile));
}

// A script that stores what was read must not take lost output for the settings.
TEST_F(DefaultsToolTest, OutputThatIsNotWrittenWholeFails) {
    UserDefaults::suite("group.tool")->set("k", PropertyList("v"));
    for (const auto how : {tarvo_test::LostOutput::fullDisk, tarvo_test::LostOutput::closed}) {
        ToolRun r = tarvo_test::runProgramLosingOutput(TARVO_DEFAULTS_TOOL, {"read", "group.tool"}, how);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(
            r.err.find(how == tarvo_test::LostOutput::closed ? "standard output is closed" : "No space left on device"),
            std::string::npos)
            << r.err;
    }
    // A write prints nothing, so nothing is lost.
    EXPECT_EQ(tarvo_test::runProgramLosingOutput(TARVO_DEFAULTS_TOOL, {"write", "group.tool", "k", "w"},
                                                 tarvo_test::LostOutput::fullDisk)
                  .exitCode,
              0);
}

}  // namespace
