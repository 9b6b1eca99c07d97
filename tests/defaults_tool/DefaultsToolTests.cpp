#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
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
        {{"servers.json", servers}, "servers.json", PropertyList(servers), "\"" + std::string(R"([{\"id\":\"a\",\"name\":\"Box\",\"baseURL\":\"http://127.0.0.1:1/\"}])") + "\""},
        {{"s", "--string", "42"}, "s", PropertyList("42"), "\"42\""},
        {{"n", "--int", "-5"}, "n", PropertyList(std::int64_t{-5}), "-5"},
        {{"d", "--double", "0.25"}, "d", PropertyList(0.25), "0.25"},
        {{"b", "--bool", "YES"}, "b", PropertyList(true), "true"},
        {{"b2", "--bool", "0"}, "b2", PropertyList(false), "false"},
        {{"j", "--json", R"({"z":[1,"x"],"a":2.5})"}, "j",
         PropertyList(PropertyList::Dictionary{
             {"z", PropertyList(PropertyList::Array{PropertyList(1), PropertyList("x")})}, {"a", PropertyList(2.5)}}),
         R"({"a":2.5,"z":[1,"x"]})"},
        {{"bin", "--data", dataFile}, "bin", PropertyList(PropertyList::Data{0x00, 0xFF, 'h', 'i'}), "\"AP9oaQ==\""},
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
    EXPECT_EQ(run({"--help"}).exitCode, 0);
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
        {{"write", "group.tool", "k", "--json", R"({"token": "secret-token-123")"}, "", 2, "the value is not valid JSON"},
        {{"write", "group.tool", "k", "--json", "--from", "-"}, "\"secret-token-123\"", 2, "not a JSON array or object"},
        {{"write", "group.tool", "k", "--from", home_.path() + "/none.txt"}, "", 1, "there is no such file"},
        {{"write", "group.tool", "k", "--from", home_.path()}, "", 1, "cannot read " + home_.path() + ": it is a folder"},
        {{"write", "group.tool", "k", "--data", home_.path()}, "", 1, "cannot read " + home_.path() + ": it is a folder"},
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

// What is printed cannot drive the terminal, and stays the JSON of what is stored.
TEST_F(DefaultsToolTest, PrintedValuesAreTerminalSafeJson) {
    const std::string hostile = "\x1b]0;owned\x07\xc2\x9b" "31m\xe2\x80\xae";
    UserDefaults::suite("group.tool")->set("title", PropertyList(hostile));
    ToolRun r = run({"read", "group.tool", "title"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\"\\u001b]0;owned\\u0007\\u009b31m\\u202e\"\n");
    EXPECT_EQ(platform::parseJson(r.out), platform::Json(hostile));
}

// A script that stores what was read must not take lost output for the settings.
TEST_F(DefaultsToolTest, OutputThatIsNotWrittenWholeFails) {
    UserDefaults::suite("group.tool")->set("k", PropertyList("v"));
    for (const auto how : {tarvo_test::LostOutput::fullDisk, tarvo_test::LostOutput::closed}) {
        ToolRun r = tarvo_test::runProgramLosingOutput(TARVO_DEFAULTS_TOOL, {"read", "group.tool"}, how);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(how == tarvo_test::LostOutput::closed ? "standard output is closed"
                                                                   : "No space left on device"),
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
