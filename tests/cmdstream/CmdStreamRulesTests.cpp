// The command stream's pure rules: frame decoding, exit codes, paths and file names, failure
// details, and the server-side writer program run on its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

#include "TarvoShareExtension/Remote/CmdStream.h"
#include "TarvoShareExtension/Remote/RemoteFailure.h"
#include "TarvoShareExtension/Remote/RemoteTransfer.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "tests/cmdstream/CmdStreamTestSupport.h"

extern char** environ;

namespace {

using cmdstream_test::listing;
using cmdstream_test::runTask;
using platform::Json;
using tarvo::CmdStreamFrame;
using tarvo::decodeCmdFrame;
using tarvo::StreamMessage;
using namespace std::chrono_literals;

// Wraps the text in a text message, the form a frame most often arrives in, so each case below can
// be written as plain JSON.
std::optional<CmdStreamFrame> decodeText(const std::string& text) {
    return decodeCmdFrame(StreamMessage::string(text));
}

// Each row pairs a message with the frame it yields, or with nullopt when it is valid JSON but no
// frame. The rows pin down several fallbacks. A non-string stdout/stderr payload becomes empty
// text. A non-string meta payload is rendered in a property-list style: 42 gives "42", true gives
// "1", null gives "<null>", arrays use parentheses and objects use braces. A run_id that is not a
// string, or is all blanks, falls back to plain meta. Stream names are matched case-sensitively.
TEST(CmdStreamRules, DecodesEveryFrameKind) {
    struct Case {
        const char* json;
        std::optional<CmdStreamFrame> expected;
    };
    const Case cases[] = {
        {R"({"stream":"stdout","data":"a\n"})", CmdStreamFrame::standardOutput("a\n")},
        {R"({"stream":"stdout","data":5})", CmdStreamFrame::standardOutput("")},
        {R"({"stream":"stderr"})", CmdStreamFrame::standardError("")},
        {R"({"stream":"meta","data":"m"})", CmdStreamFrame::meta("m")},
        {R"({"stream":"meta"})", CmdStreamFrame::meta("")},
        {R"({"stream":"meta","data":42})", CmdStreamFrame::meta("42")},
        {R"({"stream":"meta","data":true})", CmdStreamFrame::meta("1")},
        {R"({"stream":"meta","data":null})", CmdStreamFrame::meta("<null>")},
        {R"({"stream":"meta","data":[1,"a b"]})", CmdStreamFrame::meta("(\n    1,\n    \"a b\"\n)")},
        {R"({"stream":"meta","data":{"k":"v"}})", CmdStreamFrame::meta("{\n    k = v;\n}")},
        {R"({"stream":"meta","run_id":"r1","log_path":"/tmp/l"})", CmdStreamFrame::runMeta("r1", "/tmp/l")},
        {R"({"stream":"meta","run_id":" r2 ","log_path":7})", CmdStreamFrame::runMeta(" r2 ", std::nullopt)},
        {R"({"stream":"meta","run_id":"  \n","data":"plain"})", CmdStreamFrame::meta("plain")},
        {R"({"stream":"meta","run_id":3,"data":"x"})", CmdStreamFrame::meta("x")},
        {R"({"stream":"error","data":"boom"})", CmdStreamFrame::error("boom")},
        {R"({"stream":"error"})", CmdStreamFrame::error("unknown error")},
        {R"({"stream":"exit","code":2})", CmdStreamFrame::exit(2)},
        {R"({"stream":"exit","code":"3"})", CmdStreamFrame::exit(3)},
        {R"({"stream":"exit"})", CmdStreamFrame::exit(0)},
        {R"({"stream":"exit","code":null})", CmdStreamFrame::exit(0)},
        {R"({"stream":"Exit","code":1})", std::nullopt},
        {R"({"stream":"progress","data":"x"})", std::nullopt},
        {R"({"data":"x"})", std::nullopt},
        {R"({"stream":1})", std::nullopt},
        {R"([{"stream":"exit","code":1}])", std::nullopt},
        {R"("stdout")", std::nullopt},
    };
    // Each failure message carries the JSON, so a table row that breaks can be found at once.
    for (const auto& c : cases) {
        EXPECT_EQ(decodeText(c.json), c.expected) << c.json;
    }
}

// A binary message decodes the same as a text one. Nullopt means well-formed JSON that is no
// frame; text that is not JSON at all, including empty text and a stray 0xff byte inside a string,
// throws instead.
TEST(CmdStreamRules, BinaryMessagesDecodeLikeTextAndJunkThrows) {
    EXPECT_EQ(decodeCmdFrame(StreamMessage::data(std::string(R"({"stream":"exit","code":4})"))),
              CmdStreamFrame::exit(4));
    EXPECT_THROW(decodeText("not json"), platform::JsonParseError);
    EXPECT_THROW(decodeText(""), platform::JsonParseError);
    EXPECT_THROW(decodeCmdFrame(StreamMessage::data(std::string("{\"stream\":\"stdout\",\"data\":\"\xff\"}"))),
                 platform::JsonParseError);
}

// The frame decoder reads a message by itself, member by member: it accepts and refuses exactly
// what the JSON reader does, and reads every member as the reader would.
TEST(CmdStreamRules, FramesAreReadAsTheJsonReaderReadsThem) {
    // These two sit one level apart around the reader's nesting limit. Counting the outer object,
    // deepest nests 512 containers and tooDeep 513. Whichever the reader refuses, the frame
    // decoder must refuse as well.
    const std::string deepest = "{\"a\":" + std::string(511, '[') + std::string(511, ']') + "}";
    const std::string tooDeep = "{\"a\":" + std::string(512, '[') + std::string(512, ']') + "}";
    // Covers a BOM, surrounding whitespace, the number grammar, escapes, lone or mismatched
    // surrogates, overlong and truncated UTF-8, cut-off input, and embedded NULs. The NUL cases
    // are built with explicit lengths so the NUL byte is not lost.
    const std::string texts[] = {
        R"({"stream":"stdout","data":"a"})",
        "\xEF\xBB\xBF{\"stream\":\"stdout\",\"data\":\"a\"}",
        " \t\r\n{\"stream\" : \"stdout\" , \"data\" : \"x\" } \n",
        R"({"stream":"stdout","n":[1,-0,0.5,1e5,1E+2,-1.5e-3,{},[],true,false,null,"\u00e9"]})",
        R"({"stream":"stdout","big":1e308,"tiny":1e-400,"wide":123456789012345678901234567890})",
        R"({"stream":"stdout","s":"\ud83d\ude00 \u0000 \/"})",
        "{\"stream\":\"stdout\",\"s\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}",
        deepest,
        tooDeep,
        R"({"stream":"stdout",})",
        R"({"stream" "stdout"})",
        R"({"stream":"stdout"} x)",
        "{} {}",
        "{'a':1}",
        R"({"a":01})",
        R"({"a":1.})",
        R"({"a":.5})",
        R"({"a":-})",
        R"({"a":1e})",
        R"({"a":+1})",
        R"({"a":tru})",
        R"({"a":NaN})",
        R"({"a":1e400})",
        R"({"a":-1e400})",
        "{\"a\":" + std::string(400, '9') + "}",
        "{\"a\":0." + std::string(400, '0') + "1}",
        "{\"a\":\"\x01\"}",
        R"({"a":"\ud800"})",
        R"({"a":"\udc00"})",
        R"({"a":"\ud800\u0041"})",
        R"({"a":"\x"})",
        R"({"a":"\u12g4"})",
        "{\"a\":\"\xc0\xaf\"}",
        "{\"a\":\"\xed\xa0\x80\"}",
        "{\"a\":\"\xf4\x90\x80\x80\"}",
        "{\"a\":\"\xe2\x82\"}",
        R"({"a":"unterminated)",
        R"({"a":[1,2})",
        "[",
        "\xEF\xBB{}",
        "",
        std::string("9\0\0", 3),
        std::string("{\"stream\":\"stdout\"}\0 x", 22),
        std::string("{\"a\":\0}", 7),
    };
    // Only a thrown parse error counts as a refusal, since a valid non-frame returns nullopt
    // without throwing. The test expects a refusal exactly when tryParseJson yields nothing.
    for (const auto& text : texts) {
        bool refused = false;
        try {
            decodeText(text);
        } catch (const platform::JsonParseError&) {
            refused = true;
        }
        // Truncated to 60 bytes so the multi-megabyte or deeply nested texts do not flood the
        // failure log.
        EXPECT_EQ(refused, !platform::tryParseJson(text).has_value()) << text.substr(0, 60);
    }

    // The key is spelled with an escape yet still matches "stream", showing that names are
    // compared after unescaping. Every escape kind in the data decodes as well.
    EXPECT_EQ(decodeText(R"({"str\u0065am":"stdout","data":"a\u00e9\ud83d\ude00\n\"\\\/\b\f\r\t"})"),
              CmdStreamFrame::standardOutput("a\u00e9\U0001F600\n\"\\/\b\f\r\t"));
    // Of members of one name, the last counts.
    EXPECT_EQ(decodeText(R"({"stream":"stderr","data":"a","stream":"stdout","data":"b"})"),
              CmdStreamFrame::standardOutput("b"));
    // Each code is parsed by the JSON reader and passed to readExitCode. The streaming decoder
    // must land on the same result for fractions, values beyond int64, quoted numbers and
    // non-scalar kinds.
    for (const char* code :
         {"7", "-1", "-0", "2.9", "-2.9", "1e300", "-1e300", "1e-400", "18446744073709551615", "-9223372036854775808",
          "-9223372036854775809", "99999999999999999999999", "\"42\"", "\"+5\"", "\"4\\u0032\"", "true", "[1]", "{}"}) {
        const Json v = platform::parseJson(code);
        EXPECT_EQ(decodeText(std::string(R"({"stream":"exit","code":)") + code + "}"),
                  CmdStreamFrame::exit(tarvo::readExitCode(&v)))
            << code;
    }
}

// A text far longer than anything read of it is not held whole: of output and meta only the end
// the output keeps is decoded, of an error only its beginning, and what they come to is what the
// whole text would have come to.
TEST(CmdStreamRules, OfALongTextOnlyWhatIsReadIsDecoded) {
    // The most decoded text a single frame keeps.
    constexpr std::size_t kept = tarvo::CmdStreamOutput::kKeptBytes;
    // Characters of one to four bytes, some as written and some as escapes, over 3 MiB.
    std::string written, whole;
    // Each pair holds the form written in the JSON and the bytes it decodes to, covering one- to
    // four-byte characters and both escape styles.
    const std::pair<const char*, const char*> pieces[] = {
        {"a", "a"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\\u00e9", "\xc3\xa9"},
        {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
        {"\\n", "\n"},
        {"\xe2\x82\xac", "\xe2\x82\xac"},
        {"\\\"", "\""},
    };
    // The index (i * 7 + i / 3) % 7 varies which piece comes next. This puts escapes and multibyte
    // characters at shifting offsets, so some land right where the kept window is cut. The loop
    // stops once the decoded text passes 3 MiB.
    for (std::size_t i = 0; whole.size() < (std::size_t(3) << 20); ++i) {
        const auto& [w, d] = pieces[(i * 7 + i / 3) % std::size(pieces)];
        written += w;
        whole += d;
    }
    std::string expectedEnd;
    // What the output keeps had the whole decoded text been appended at once; each streamed frame
    // must come to this same end.
    tarvo::appendKeepingEnd(expectedEnd, whole);
    for (const std::string stream : {"stdout", "stderr", "meta"}) {
        const auto frame = decodeText(R"({"stream":")" + stream + R"(","data":")" + written + "\"}");
        ASSERT_TRUE(frame) << stream;
        EXPECT_LE(frame->text.size(), kept) << stream;
        // The frame counts the decoded bytes it dropped from the front, so the dropped count plus
        // the kept text adds back up to the full decoded length.
        EXPECT_EQ(frame->cutBytes + frame->text.size(), whole.size()) << stream;
        tarvo::CmdStreamOutput output;
        output.append(*frame);
        const std::string& held = stream == "stdout"   ? output.stdoutText
                                  : stream == "stderr" ? output.stderrText
                                                       : output.meta;
        EXPECT_EQ(held, expectedEnd) << stream;
        if (stream == "stdout") {
            // The stdout byte count includes the dropped bytes, not just what is held.
            EXPECT_EQ(output.stdoutBytes, whole.size());
        }
    }
    const auto error = decodeText(R"({"stream":"error","data":")" + written + "\"}");
    ASSERT_TRUE(error);
    EXPECT_LE(error->text.size(), kept);
    // A match at position 0 proves an error keeps the beginning of the text, not its end.
    EXPECT_EQ(whole.rfind(error->text, 0), 0u);
    // The cut must fall between characters, never inside a multibyte sequence.
    EXPECT_TRUE(platform::text::isValidUTF8(error->text));
    // The failure description is built only from the start of the error text, so the truncated
    // error reads the same as the whole one.
    EXPECT_EQ(tarvo::RemoteFailure::server(error->text).errorDescription(),
              tarvo::RemoteFailure::server(whole).errorDescription());
}

// Numbers are truncated toward zero and clamped to the int64 range: "-2.9" gives -2 and "1e300"
// gives the maximum. Strings are read strictly, allowing only an optional sign and digits. Any
// other string, including one out of range such as "9223372036854775808", gives 0 rather than
// being clamped. Booleans, arrays and objects also give 0.
TEST(CmdStreamRules, ExitCodesAreReadWithoutOverflow) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* code;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"7", 7},
        {"-1", -1},
        {"2.9", 2},
        {"-2.9", -2},
        {"1e300", kMax},
        {"-1e300", kMin},
        {"18446744073709551615", kMax},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"99999999999999999999999", kMax},
        {"\"42\"", 42},
        {"\"+5\"", 5},
        {"\"-0\"", 0},
        {"\" 5\"", 0},
        {"\"5 \"", 0},
        {"\"\"", 0},
        {"\"-\"", 0},
        {"\"3.5\"", 0},
        {"\"9223372036854775807\"", kMax},
        {"\"-9223372036854775808\"", kMin},
        {"\"9223372036854775808\"", 0},
        {"\"-9223372036854775809\"", 0},
        {"\"99999999999999999999999\"", 0},
        {"true", 0},
        {"[1]", 0},
        {"{}", 0},
    };
    for (const auto& c : cases) {
        const Json v = platform::parseJson(c.code);
        EXPECT_EQ(tarvo::readExitCode(&v), c.expected) << c.code;
    }
    // A missing code reads as 0, matching a frame whose "code" member is absent.
    EXPECT_EQ(tarvo::readExitCode(nullptr), 0);
}

// Both normalizers must agree. Surrounding whitespace goes, slashes are stripped, "." and empty or
// blank pieces are dropped, and ".." removes the piece before it. A ".." with nothing before it,
// as in "./..", simply disappears. Blanks inside a name are kept.
TEST(CmdStreamRules, CommandPathsAreMadeRelative) {
    const std::pair<const char*, const char*> cases[] = {
        {" /srv/./app/../logs/ ", "srv/app/logs"},
        {"/", ""},
        {"", ""},
        {"a//b", "a/b"},
        {"a/ b /c", "a/ b /c"},  // names keep their blanks: " b " is a folder of its own
        {"./..", ""},
        {"/a/b/", "a/b"},
        {" / photos//./2024/../raw/", " photos/2024/raw"},  // a blank piece is none; " photos" is a name
        {"/ lead/x", " lead/x"},
        {"\n\t/x/\n", "x"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(tarvo::normalizeCommandPath(in), out) << in;
        EXPECT_EQ(tarvo::RemoteTransfer::normalizeRelPath(in), out) << in;
    }
}

// The result is the last path piece, trimmed, with NUL bytes removed. A trailing slash is ignored,
// so "dir/sub/" gives "sub". When nothing usable is left, as with empty, ".", ".." or blank input,
// the name falls back to "shared.bin".
TEST(CmdStreamRules, SafeFileNames) {
    using tarvo::RemoteTransfer;
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report.pdf"},
        {"", "shared.bin"},
        {"..", "shared.bin"},
        {".", "shared.bin"},
        {"/", "shared.bin"},
        {"  ", "shared.bin"},
        {"dir/sub/file.txt", "file.txt"},
        {"dir/sub/", "sub"},
        {" name with spaces.txt ", "name with spaces.txt"},
        {" spaced.txt ", "spaced.txt"},
        {"dir/ inner.txt \n", "inner.txt"},
        {" \t/", "shared.bin"},
        {std::string("a\0b", 3), "ab"},
        {std::string("\0", 1), "shared.bin"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(RemoteTransfer::safeFileName(in), out) << in;
}

// The detail is trimmed stderr if it is non-blank, otherwise stdout, otherwise the meta text, and
// "unknown" when all three are empty. Here blank stderr leaves stdout's "said" in charge until
// real stderr arrives.
TEST(CmdStreamRules, FailureDetailPrefersStderrThenStdoutThenMeta) {
    tarvo::CmdStreamOutput out;
    EXPECT_EQ(out.failureDetail(), "unknown");
    out.append(CmdStreamFrame::runMeta("r9", "/var/log/r9"));
    EXPECT_EQ(out.failureDetail(), "run_id=r9 log=/var/log/r9");
    out.append(CmdStreamFrame::standardOutput(" said \n"));
    out.append(CmdStreamFrame::standardError(" \n\t"));
    EXPECT_EQ(out.failureDetail(), "said");
    out.append(CmdStreamFrame::standardError("boom\n"));
    EXPECT_EQ(out.failureDetail(), "boom");
    EXPECT_EQ(out.failureOutput(), "") << "the detail is all there is";

    // A traceback is told whole, trimmed: every line of it.
    tarvo::CmdStreamOutput traceback;
    // The traceback arrives in two frames. The detail keeps every line, trimming only the leading
    // newline and the trailing "\r\n \n".
    traceback.append(
        CmdStreamFrame::standardError("\nTraceback (most recent call last):\n  File \"<string>\", line 4\n"));
    traceback.append(CmdStreamFrame::standardError("FileExistsError: [Errno 17] File exists: 'd'\r\n \n"));
    EXPECT_EQ(traceback.failureDetail(),
              "Traceback (most recent call last):\n  File \"<string>\", line 4\nFileExistsError: [Errno 17] File "
              "exists: 'd'");
    EXPECT_EQ(traceback.failureOutput(), "");

    // Output longer than an error quotes is told by its end, where a failing program says why,
    // and kept whole beside it.
    tarvo::CmdStreamOutput longer;
    // Twice the detail length of filler followed by the reason. The detail is an ellipsis plus the
    // last kDetailCharacters characters, while failureOutput still returns the full text.
    const std::string lines = std::string(2 * tarvo::CmdStreamOutput::kDetailCharacters, 'x') + "\nthe reason";
    longer.append(CmdStreamFrame::standardError(lines));
    EXPECT_EQ(longer.failureDetail(),
              "\u2026" + lines.substr(lines.size() - tarvo::CmdStreamOutput::kDetailCharacters));
    EXPECT_EQ(longer.failureOutput(), lines);

    tarvo::CmdStreamOutput noLog;
    // An empty log path leaves only "run_id=r1". Later meta is appended straight after it with no
    // separator.
    noLog.append(CmdStreamFrame::runMeta("r1", ""));
    noLog.append(CmdStreamFrame::meta("+m"));
    EXPECT_EQ(noLog.meta, "run_id=r1+m");
}

// The gate keeps the first finish it sees, even before anyone waits, and ignores the rest. So
// waitOpen returns at once on the earlier success instead of the later error.
TEST(CmdStreamRules, OpenGateRemembersTheFirstEventOnly) {
    using tarvo::WebSocketOpenGate;
    // An event before anyone waits is kept; a later one changes nothing.
    auto gate = WebSocketOpenGate::make();
    gate->finish(nullptr);
    gate->finish(std::make_exception_ptr(std::runtime_error("late")));
    // A limit beyond the task's own: had the wait gone on to it, the task would have failed.
    EXPECT_NO_THROW(runTask([gate]() -> platform::Async<void> { co_await gate->waitOpen(600); }));

    auto closed = WebSocketOpenGate::make();
    // A close code and reason become an NSError in the "WebSocketClose" domain. The transport
    // error wraps its message with a "Network error: " prefix.
    closed->finish(std::make_exception_ptr(tarvo::WebSocketOpenDelegate::closeError(1008, "policy")));
    try {
        runTask([closed]() -> platform::Async<void> { co_await closed->waitOpen(30); });
        ADD_FAILURE() << "no error";
    } catch (const platform::NSError& e) {
        EXPECT_EQ(e.domain(), "WebSocketClose");
        EXPECT_EQ(e.code(), 1008);
        EXPECT_EQ(e.localizedDescription(), "Closed (1008) policy");
        EXPECT_EQ(tarvo::streamTransportError(std::current_exception(), false).errorDescription(),
                  "Network error: Closed (1008) policy");
    }
    EXPECT_EQ(tarvo::WebSocketOpenDelegate::closeError(1000, std::nullopt).localizedDescription(), "Closed (1000)");
    // A reason that is not valid UTF-8 is left out, just as a missing one is.
    EXPECT_EQ(tarvo::WebSocketOpenDelegate::closeError(1001, std::string("\xff\xfe")).localizedDescription(),
              "Closed (1001)");
}

// A zero, negative or NaN limit does not mean "no wait" or "forever". Each ends in a timedOut
// URLError after at least 190 ms and before the short bound.
TEST(CmdStreamRules, OpenGateTimesOutAfterAtLeastTheFloor) {
    for (double limit : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        auto gate = tarvo::WebSocketOpenGate::make();
        const auto start = std::chrono::steady_clock::now();
        try {
            runTask([gate, limit]() -> platform::Async<void> { co_await gate->waitOpen(limit); });
            ADD_FAILURE() << "no time-out";
        } catch (const platform::URLError& e) {
            EXPECT_EQ(e.urlCode(), platform::URLError::timedOut);
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, 190ms);  // a timer never fires early, however busy the machine
        EXPECT_LT(waited, cmdstream_test::kShortLimitBound) << "no floor: the wait ran on to another limit";
    }
    // A completion without an error is no event; the open still ends with the time-out.
    auto gate = tarvo::WebSocketOpenGate::make();
    // The session and task exist only to be passed to the delegate callbacks, which are called
    // directly here.
    tarvo::WebSocketOpenDelegate delegate(gate);
    auto session = platform::URLSession::make();
    auto task = platform::URLSessionWebSocketTask::make(
        session, platform::URLRequest(*platform::URL::parse("ws://127.0.0.1:1/")));
    // A completion with no error leaves the gate open, while didOpenWithProtocol finishes it.
    delegate.didCompleteWithError(*session, *task, nullptr);
    EXPECT_FALSE(gate->isFinished());
    delegate.didOpenWithProtocol(*session, *task, std::nullopt);
    EXPECT_TRUE(gate->isFinished());
}

// ---- the writer program, run as the server runs it

struct WriterRun {
    // Stays -1 if the spawn fails or the child does not exit normally, for instance when killed by
    // a signal.
    int exitCode = -1;
    std::string stderrText;
};

WriterRun runWriter(const std::string& dir, const std::string& dest, const std::string& input) {
    const std::string inPath = dir + "/.input";
    const std::string errPath = dir + "/.stderr";
    { std::ofstream(inPath, std::ios::binary) << input; }
    const std::string script = tarvo::RemoteTransfer::writerScript();
    std::vector<std::string> argv = {TARVO_PYTHON, "-u", "-c", script, dest};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The _np call is a glibc extension; without it the relative destination would resolve against
    // the test's own working directory.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid;
    WriterRun run;
    // posix_spawn does no PATH search, so TARVO_PYTHON must be a usable path. The child inherits
    // this process's environment through environ.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.stderrText = cmdstream_test::readFile(errPath);
    std::filesystem::remove(inPath);
    std::filesystem::remove(errPath);
    return run;
}

TEST(CmdStreamRules, WriterReplacesTheDestinationOnlyWithACompleteFile) {
    // The process id keeps parallel test runs apart, and remove_all clears leftovers from an
    // earlier run that crashed.
    const std::string dir = std::filesystem::temp_directory_path() / ("tarvo-writer-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/sub");
    { std::ofstream(dir + "/sub/keep.txt") << "old contents"; }
    // Unusual permissions, so that a replacement which kept the new file's defaults would be
    // noticed.
    std::filesystem::permissions(dir + "/sub/keep.txt", std::filesystem::perms(0750));

    // The input ends without "__END__": a failure that leaves the old file as it was.
    auto cut = runWriter(dir, "sub/keep.txt", "aGVsbG8=\n");
    EXPECT_NE(cut.exitCode, 0);
    EXPECT_NE(cut.stderrText.find("upload incomplete"), std::string::npos) << cut.stderrText;
    EXPECT_EQ(cmdstream_test::readFile(dir + "/sub/keep.txt"), "old contents");
    // Only keep.txt remains, so the failed run left no temporary file beside it.
    EXPECT_EQ(listing(dir + "/sub"), std::vector<std::string>{"keep.txt"});

    // Bad base64 is a failure too, and leaves nothing behind.
    auto bad = runWriter(dir, "sub/keep.txt", "a!!=\n__END__\n");
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_EQ(cmdstream_test::readFile(dir + "/sub/keep.txt"), "old contents");
    EXPECT_EQ(listing(dir + "/sub"), std::vector<std::string>{"keep.txt"});

    // A complete input replaces it, keeping its permissions; blank lines are skipped.
    auto ok = runWriter(dir, "sub/keep.txt", "aGVs\n\nbG8=\n__END__\nignored\n");
    EXPECT_EQ(ok.exitCode, 0) << ok.stderrText;
    EXPECT_EQ(cmdstream_test::readFile(dir + "/sub/keep.txt"), "hello");
    EXPECT_EQ(std::filesystem::status(dir + "/sub/keep.txt").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0750));
    EXPECT_EQ(listing(dir + "/sub"), std::vector<std::string>{"keep.txt"});

    // Missing folders are made; a folder in the way is a failure that leaves no stray file.
    EXPECT_EQ(runWriter(dir, "new/deep/f.bin", "__END__\n").exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(dir + "/new/deep/f.bin"), 0u);
    // The destination is an existing folder. The writer must fail with the system's "Is a
    // directory" error, and the listing below shows no temporary file left in dir.
    auto inTheWay = runWriter(dir, "sub", "aGVsbG8=\n__END__\n");
    EXPECT_NE(inTheWay.exitCode, 0);
    EXPECT_NE(inTheWay.stderrText.find("Is a directory"), std::string::npos) << inTheWay.stderrText;
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"new", "sub"}));

    // A name the file system still takes (84 three-byte characters, 252 bytes) writes: the
    // temporary file beside it must not outgrow the 255-byte limit.
    std::string longName;
    // Eighty-four characters of three UTF-8 bytes each make 252 bytes, just under the 255-byte
    // name limit the test relies on.
    for (int i = 0; i < 84; ++i) longName += "\u754c";
    auto longOk = runWriter(dir, "sub/" + longName, "aGk=\n__END__\n");
    EXPECT_EQ(longOk.exitCode, 0) << longOk.stderrText;
    EXPECT_EQ(cmdstream_test::readFile(dir + "/sub/" + longName), "hi");
    // Removes the whole scratch folder, including the created new/deep path.
    std::filesystem::remove_all(dir);
}

}  // namespace
