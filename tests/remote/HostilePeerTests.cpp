// The public clients against a server that misbehaves on purpose (tests/peer/raw_peer.py, every
// byte chosen), over real loopback sockets: each case ends by what the server did rather than by a
// time limit, with a text that says what happened, and nothing the server sends makes the client
// keep an unbounded amount. How long the cases take is measured in bench/remote/HostilePeerBench.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "Core/DisplayText.h"
#include "Core/ReceptionistClient.h"
#include "TarvoShareExtension/Remote/RemoteReply.h"
#include "TarvoShareExtension/Remote/RemoteTransfer.h"
#include "TarvoShareExtension/Remote/ShareFileAPI.h"
#include "TarvoShareExtension/Remote/URLSessionStreamTransport.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLSessionWebSocketTask.h"
#include "tests/cmdstream/CmdStreamTestSupport.h"
#include "tests/peer/RawPeer.h"

namespace {

using namespace std::chrono_literals;
using platform::Async;
using platform::Json;
using remote_test::failureText;
using remote_test::runTask;
using Clock = std::chrono::steady_clock;

constexpr double kClosingSeconds = 0.3;
// The sessions' request limit in the closing cases: far beyond the closing limit, and beyond
// kStateBound, so a handshake that has ended within the bound was ended by the closing limit.
constexpr double kRequestSeconds = 30;
// How long a test waits for a state before it gives up: a bound for a fault, never a figure.
constexpr auto kStateBound = 20s;
const std::string kEllipsis = "\u2026";

// Stream channels whose sessions have a short closing handshake and an idle limit far below the
// default, so a regression fails the test instead of stalling it for a minute.
std::shared_ptr<tarvo::URLSessionStreamTransport> quickStreams() {
    platform::URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 8;
    configuration.closingHandshakeTimeout = kClosingSeconds;
    auto streams = std::make_shared<tarvo::URLSessionStreamTransport>(configuration);
    streams->openTimeoutSeconds = 5;
    return streams;
}

tarvo::RemoteAPI apiFor(const peer::RawPeer& peer, const std::string& act) {
    return cmdstream_test::streamAPI(peer.urlFor(act), "t", quickStreams());
}

struct Delegate : platform::URLSessionWebSocketDelegate {
    std::atomic<int> closeCode{0};
    void didCloseWith(platform::URLSession&, platform::URLSessionWebSocketTask&,
                      platform::URLSessionWebSocketCloseCode code, const std::optional<std::string>&) override {
        closeCode = static_cast<int>(code);
    }
    void didCompleteWithError(platform::URLSession&, platform::URLSessionWebSocketTask&, std::exception_ptr) override {
        {
            std::lock_guard lock(mutex);
            completed = true;
        }
        changed.notify_all();
    }
    // Waits until the task has completed, at most kStateBound.
    bool waitForCompletion() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kStateBound, [this] { return completed; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool completed = false;
};

struct OpenTask {
    std::shared_ptr<platform::URLSessionWebSocketTask> task;
    std::shared_ptr<Delegate> delegate;
};

OpenTask openTask(const peer::RawPeer& peer, const std::string& act) {
    platform::URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = kRequestSeconds;
    configuration.closingHandshakeTimeout = kClosingSeconds;
    // A flood's end is the same at any bound; a small one keeps a flood of one-byte frames (a
    // resumption of the reader each) short under a sanitizer on a busy machine. The default bound
    // is met by the command stream's and the upload's floods.
    configuration.maximumWebSocketFramingBytes = std::int64_t(64) << 10;
    auto session = platform::URLSession::make(configuration);
    auto delegate = std::make_shared<Delegate>();
    auto task = platform::URLSessionWebSocketTask::make(
        session, platform::URLRequest(*platform::URL::parse(peer.webSocketURLFor(act))), delegate);
    task->resume();
    return {task, delegate};
}

const std::string kLost = "The network connection was lost.";
const std::string kNotConnected = "Socket is not connected";
const std::string kTooLong = "Message too long";
const std::string kNoMessage = "The server kept sending WebSocket frames without completing a message.";

struct FrameCase {
    std::string act;
    std::string text;  // the platform's text for a receive
};

const FrameCase kFrameCases[] = {
    {"rsv", kLost},
    {"opcode", kLost},
    {"fragping", kLost},
    {"bigping", kLost},
    {"orphancont", kLost},
    {"badutf8", kLost},
    {"toplen", kTooLong},
    {"close", kNotConnected},
    // Frames without end that never make a message: empty continuations, unsolicited pongs, or
    // continuations of one byte, far more of them than a message of the largest size may have.
    {"emptycont", kNoMessage},
    {"pongflood", kNoMessage},
    {"bytecont", kNoMessage},
};

TEST(HostilePeer, APendingReceiveEndsAtOnceOnAnInvalidFrameOrAClose) {
    peer::RawPeer peer;
    for (const auto& c : kFrameCases) {
        auto [task, delegate] = openTask(peer, c.act);
        // The frame's text, not the request limit's: the frame ended the receive.
        const std::string received = failureText<std::exception>([task]() -> Async<void> { co_await task->receive(); });
        EXPECT_EQ(received, c.text) << c.act;
        // A send after the end fails the same way.
        const std::string sent = failureText<std::exception>(
            [task]() -> Async<void> { co_await task->send(platform::URLSessionWebSocketMessage::string("late")); });
        EXPECT_EQ(sent, c.text) << c.act;
        // The server holds the connection open and never answers: the closing handshake still
        // ends, at its own limit (the request limit lies beyond the wait).
        EXPECT_TRUE(delegate->waitForCompletion()) << c.act;
        EXPECT_EQ(task->state(), platform::URLSessionWebSocketTask::State::completed) << c.act;
        if (c.act == "close") {
            EXPECT_EQ(delegate->closeCode.load(), 1000);
        }
    }
}

TEST(HostilePeer, OurCloseEndsAtTheClosingLimitWhenTheServerNeverAnswers) {
    peer::RawPeer peer;
    auto [task, delegate] = openTask(peer, "silent");
    runTask([task]() -> Async<void> { co_await task->send(platform::URLSessionWebSocketMessage::string("{}")); });
    const auto start = Clock::now();
    task->cancel(platform::URLSessionWebSocketCloseCode::goingAway, std::nullopt);
    // Ended by the closing limit: the request limit lies beyond the wait.
    EXPECT_TRUE(delegate->waitForCompletion());
    // A timer never fires early, however busy the machine: the server was given its time.
    EXPECT_GE(Clock::now() - start, 250ms);
}

// ---- the command stream, detached runs and the upload engine

using Operation = std::function<Async<std::string>(tarvo::RemoteAPI)>;

Async<std::string> runTrue(tarvo::RemoteAPI api) { co_return co_await api.runCommandAndWait("true", {}, ""); }

Async<std::string> startDetached(tarvo::RemoteAPI api) {
    auto launched = co_await api.startCommandDetached("sleep 1", "", {}, Json::object(), Json::object());
    co_return launched.runID;
}

struct UploadFile {
    std::string path;
    explicit UploadFile(std::size_t size) {
        path = (std::filesystem::temp_directory_path() /
                ("tarvo-hostile-" + std::to_string(::getpid()) + "-" + std::to_string(size)))
                   .string();
        remote_test::writePatternFile(path, size);
    }
    ~UploadFile() { std::filesystem::remove(path); }
};

TEST(HostilePeer, CmdStreamOperationsEndWithTheRightErrorLongBeforeTheirLimits) {
    peer::RawPeer peer;
    UploadFile small(100000);
    // Large enough that the socket buffers fill and a send is pending when the server closes.
    UploadFile large(std::size_t(48) << 20);
    auto upload = [](const std::string& path) -> Operation {
        return [path](tarvo::RemoteAPI api) -> Async<std::string> {
            co_return co_await cmdstream_test::testEnvironment().remoteTransfer.uploadLocalFileStreaming(
                api, platform::URL::fileURL(path), "in", std::nullopt, std::nullopt, nullptr);
        };
    };
    struct Case {
        std::string act;
        std::string operation;
        Operation run;
        std::string text;
    };
    const std::string lost = "Network error: " + kLost;
    const std::string notConnected = "Network error: " + kNotConnected;
    const Case cases[] = {
        {"rsv", "command", runTrue, lost},
        {"opcode", "command", runTrue, lost},
        {"toplen", "command", runTrue, "Network error: " + kTooLong},
        {"fragping", "command", runTrue, lost},
        {"bigping", "command", runTrue, lost},
        {"orphancont", "command", runTrue, lost},
        {"badutf8", "command", runTrue, lost},
        {"close", "command", runTrue, notConnected},
        {"emptycont", "command", runTrue, "Network error: " + kNoMessage},
        {"pongflood", "command", runTrue, "Network error: " + kNoMessage},
        {"pongflood", "detached", startDetached, "Network error: " + kNoMessage},
        {"emptycont", "upload", upload(small.path), "Network error: " + kNoMessage},
        {"pongflood", "upload", upload(small.path), "Network error: " + kNoMessage},
        {"badutf8", "detached", startDetached, lost},
        {"close", "detached", startDetached, notConnected},
        {"rsv", "upload", upload(small.path), lost},
        {"close", "upload", upload(small.path), notConnected},
        // The server closes once the client's sends have backed up, and never reads again.
        {"closenoread", "upload", upload(large.path), notConnected},
    };
    // Each text is the server's doing; a limit would have said "timed out".
    for (const auto& c : cases) {
        auto api = apiFor(peer, c.act);
        const std::string o = failureText<std::exception>([api, run = c.run]() { return run(api); });
        EXPECT_EQ(o, c.text) << c.operation << " " << c.act;
    }
}

// A server may cut its messages into many frames, empty ones among them, and send pings and
// pongs between them: far more of those in all than a message may bring, but never that much
// between two messages, so every message arrives whole.
TEST(HostilePeer, FramesAndControlFramesAroundRealMessagesAreFine) {
    peer::RawPeer peer;
    auto api = apiFor(peer, "chatty");
    std::string expected;
    for (int i = 0; i < 12; ++i) expected += "round " + std::to_string(i) + "\n";
    EXPECT_EQ(runTask([api]() { return runTrue(api); }), expected);
}

// A command's output past its bound is no result: the run fails as soon as the bound is passed,
// whether the output would have ended or not.
TEST(HostilePeer, OutputPastItsBoundFailsAtOnce) {
    // Output without end would otherwise run into the command's time limit.
    peer::RawPeer peer;
    for (const char* act : {"flood", "floodexit"}) {
        auto api = apiFor(peer, act);
        api.cmdStreamLimits.commandSeconds = 10;
        const std::string o = failureText<std::exception>([api]() { return runTrue(api); });
        EXPECT_EQ(o, "Command failed: command output is longer than 64 KiB") << act;
    }
}

// The processor time this process has used, all its threads together.
std::chrono::microseconds processorTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto micros = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// After the file, an upload's server is given time, never room nor a core: what it sends past
// what the writer can print fails the upload at once, naming the server, and pings without end
// are answered without the client spending itself on them while it waits.
TEST(HostilePeer, AnUploadsServerIsGivenTimeButNeitherRoomNorACore) {
    peer::RawPeer peer;
    UploadFile small(1000);
    auto upload = [&small](tarvo::RemoteAPI api) {
        return failureText<std::exception>([api, path = small.path]() -> Async<std::string> {
            co_return co_await cmdstream_test::testEnvironment().remoteTransfer.uploadLocalFileStreaming(
                api, platform::URL::fileURL(path), "in", std::nullopt, std::nullopt, nullptr);
        });
    };

    auto flood = apiFor(peer, "flood");
    flood.cmdStreamLimits.uploadExitSeconds = 10;  // the wait would otherwise end it, much later
    EXPECT_EQ(upload(flood), "Upload failed: the server at 127.0.0.1:" + std::to_string(peer.port()) +
                                 " sent more than 1 MiB before the end of its writer, far more than the writer prints");

    auto pings = apiFor(peer, "pingflood");
    // Long enough that the upload's own start costs little beside the wait.
    pings.cmdStreamLimits.uploadExitSeconds = 4;
    const auto spentBefore = processorTime();
    const auto start = Clock::now();
    EXPECT_EQ(upload(pings), "Network error: Upload timed out while waiting for the server write to finish.");
    const auto spent = processorTime() - spentBefore;
    const auto waited = Clock::now() - start;
    // Answering each ping as it came kept a whole core busy for the whole wait; a sanitizer's build
    // on a loaded machine spends about a quarter of it on the pings let through.
    EXPECT_LT(spent, waited / 2) << "processor " << std::chrono::duration<double>(spent).count() << " s in "
                                 << std::chrono::duration<double>(waited).count() << " s";
}

TEST(HostilePeer, AHugeMetaValueIsDescribedBriefly) {
    peer::RawPeer peer;
    for (const char* act : {"nested", "wide"}) {
        auto api = apiFor(peer, act);
        // Reading and describing 2 MiB under a sanitizer on a loaded machine has taken over the
        // quick limit; the wait only bounds a fault here.
        api.cmdStreamLimits.commandSeconds = 120;
        const std::string o = failureText<std::exception>([api]() { return runTrue(api); });
        // The meta text is the only output, so it becomes the failure's detail, cut to its end.
        EXPECT_EQ(o.rfind("Command failed: exit 3: " + kEllipsis, 0), 0u) << act << ": " << o.substr(0, 80);
        EXPECT_LE(platform::text::graphemeCount(o), 24 + tarvo::kDisplayTextLimit) << act;
    }
}

// ---- the bounds themselves

TEST(HostilePeerBounds, OutputKeepsItsEndWholeCharactersAndOneMark) {
    constexpr std::size_t kept = tarvo::CmdStreamOutput::kKeptBytes;
    std::string small;
    tarvo::appendKeepingEnd(small, "ab");
    tarvo::appendKeepingEnd(small, "c");
    EXPECT_EQ(small, "abc");

    std::string accents;
    for (std::size_t i = 0; i < kept; ++i) accents += "\u00E9";  // two bytes each
    for (const bool piecewise : {false, true}) {
        std::string text = "start ";
        if (piecewise) {
            for (std::size_t i = 0; i < accents.size(); i += 999) tarvo::appendKeepingEnd(text, accents.substr(i, 999));
        } else {
            tarvo::appendKeepingEnd(text, accents);
        }
        tarvo::appendKeepingEnd(text, "end");
        EXPECT_EQ(text.rfind(kEllipsis, 0), 0u) << piecewise;
        EXPECT_EQ(text.find(kEllipsis, 1), std::string::npos) << piecewise;
        EXPECT_TRUE(platform::text::isValidUTF8(text)) << piecewise;
        EXPECT_LE(text.size(), kept + kEllipsis.size()) << piecewise;
        EXPECT_GE(text.size(), kept) << piecewise;
        EXPECT_EQ(text.substr(text.size() - 5), "\u00E9end") << piecewise;
    }
}

TEST(HostilePeerBounds, DescriptionsStopAtTheirLimitAndStayExact) {
    EXPECT_EQ(tarvo::describeJsonValue(Json::parse(R"([1, "a b", {"k": []}])")),
              "(\n    1,\n    \"a b\",\n    {\n        k = (\n        );\n    }\n)");
    std::string accents;
    for (int i = 0; i < 5000; ++i) accents += "\u00E9";
    const std::string cut = tarvo::describeJsonValue(Json::array({accents}), 1001);
    EXPECT_TRUE(platform::text::isValidUTF8(cut));
    EXPECT_LE(cut.size(), 1001 + kEllipsis.size());
    EXPECT_EQ(cut.substr(cut.size() - kEllipsis.size()), kEllipsis);

    // A "data" far larger than any description: the decoder keeps only its first values, and
    // says exactly what a full parse would have said.
    std::string wide = "[";
    for (int i = 0; i < 200000; ++i) wide += i ? ",[]" : "[]";
    wide += "]";
    const std::string frame = R"({"junk":)" + wide + R"(,"stream":"meta","data":)" + wide + "}";
    const auto decoded = tarvo::decodeCmdFrame(platform::URLSessionWebSocketMessage::string(frame));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->text, tarvo::describeJsonValue(Json::parse(wide)));
    EXPECT_EQ(decoded->text.substr(decoded->text.size() - kEllipsis.size()), kEllipsis);
    const std::string small = R"({"junk":)" + wide + R"(,"stream":"meta","data":[1,[2]]})";
    EXPECT_EQ(tarvo::decodeCmdFrame(platform::URLSessionWebSocketMessage::string(small))->text,
              "(\n    1,\n    (\n        2\n    )\n)");
}

TEST(HostilePeerBounds, AServerMessageOfOneEndlessCharacterIsCutToo) {
    std::string marks = "{\"error\": \"a";
    for (int i = 0; i < (1 << 19); ++i) marks += "\u0301";
    marks += "\"}";
    const tarvo::HTTPResponse reply{500, {}, std::vector<std::uint8_t>(marks.begin(), marks.end())};
    try {
        tarvo::throwIfServerError(reply);
        ADD_FAILURE() << "no error";
    } catch (const tarvo::RemoteFailure& e) {
        EXPECT_EQ(e.kind(), tarvo::RemoteFailure::Kind::server);
        EXPECT_LE(e.serverMessage().size(), 32 * tarvo::kDisplayTextLimit + kEllipsis.size());
        EXPECT_LE(e.errorDescription().size(), 32 * tarvo::kDisplayTextLimit + 64);
    }
    const std::vector<std::uint8_t> body(marks.begin(), marks.end());
    try {
        tarvo::ReceptionistClient::decodeEmitReply(500, body);
        ADD_FAILURE() << "no error";
    } catch (const tarvo::ReceptionistClientError& e) {
        EXPECT_LE(e.text().size(), 32 * tarvo::kDisplayTextLimit + kEllipsis.size());
    }
}

// An error's body read only up to its call's bound still gives the message it holds before the
// cut; a message the cut falls in is kept up to there, marked as cut.
TEST(HostilePeerBounds, AMessageIsFoundInABodyCutShort) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"error": "disk f)", "Server error: disk f" + kEllipsis},
        {R"({"error": "disk f\u00)", "Server error: disk f" + kEllipsis},  // an escape cut short
        {R"({"error": "caf\u00e9 \u00)", "Server error: caf\u00e9 " + kEllipsis},
        {R"({"error": "disk full", "det)", "Server error: disk full"},                 // cut inside a key
        {R"({"error": "disk full", "detail": "mo)", "Server error: disk full"},        // the first one counts
        {R"({"error": "disk full", "error": "quo)", "Server error: quo" + kEllipsis},  // the last value counts
        {R"({"error": 7, "detail": "disk f)", "Server error: disk f" + kEllipsis},
        {R"({"error": ")", "HTTP 500"},                  // nothing of it read
        {R"({"other": {"error": "disk f)", "HTTP 500"},  // not at the top level
        {R"(["disk f)", "HTTP 500"},
    };
    for (const auto& [body, text] : cases) {
        tarvo::HTTPResponse reply{500, {}, std::vector<std::uint8_t>(body.begin(), body.end())};
        reply.bodyCut = true;
        try {
            tarvo::throwIfServerError(reply);
            ADD_FAILURE() << "no error";
        } catch (const tarvo::RemoteFailure& e) {
            EXPECT_EQ(e.errorDescription(), text) << body;
        }
    }
    // A whole body that does not parse holds no message.
    const std::string broken = R"({"error": "disk full")";
    try {
        tarvo::throwIfServerError(
            tarvo::HTTPResponse{500, {}, std::vector<std::uint8_t>(broken.begin(), broken.end())});
        ADD_FAILURE() << "no error";
    } catch (const tarvo::RemoteFailure& e) {
        EXPECT_EQ(e.errorDescription(), "HTTP 500");
    }
}

// The message is looked for in one pass over the body, reading it as a strict parser reads it: a
// body the parser refuses holds no message, whatever came before the fault, and what it takes
// gives the message the parser's document gives.
TEST(HostilePeerBounds, AMessageIsReadAsTheParserReadsTheBody) {
    const std::string digits309(309, '9');
    const std::string longText(70000, 'a');
    std::string accents;
    for (int i = 0; i < 40000; ++i) accents += "\u00e9";
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    const std::string bodies[] = {
        R"({"error":"disk full"})",
        "\r\n\t {\"error\" : \"spaced\" }\n",
        "\xEF\xBB\xBF{\"error\":\"after a mark\"}",
        "\xEF\xBB{\"error\":\"half a mark\"}",
        R"({"error":"x","n":1e400})",
        R"({"error":"x","n":-1e400})",
        R"({"error":"x","n":1e-400})",
        R"({"error":"x","n":[1E+2,-0,0.5e-3,123456789012345678901234567890]})",
        R"({"error":"x","n":1.7976931348623157e308})",
        R"({"error":"x","n":1.7976931348623159e308})",
        "{\"error\":\"x\",\"n\":" + digits309 + "}",
        "{\"error\":\"x\",\"n\":1" + digits309 + "}",
        "{\"error\":\"x\",\"n\":0.0000" + digits309 + "e-300}",
        R"({"error":"x","n":01})",
        R"({"error":"x","n":1.})",
        R"({"error":"x","n":.5})",
        R"({"error":"x","n":-})",
        R"({"error":"x","n":1e})",
        R"({"error":"x","n":+1})",
        R"({"\u0065rror":"escaped key"})",
        R"({"error":"\ud83d\ude00 \" \\ \/ \b \f \n \r \t \u0000"})",
        R"({"error":"\ud83d"})",
        R"({"error":"\ude00"})",
        R"({"error":"\ud83d\u0041"})",
        R"({"error":"\x"})",
        R"({"error":"\u12G4"})",
        "{\"error\":\"caf\xC3\xA9 \xF0\x9F\x98\x80 \x7F\"}",
        "{\"error\":\"\xC0\x80\"}",
        "{\"error\":\"\xE0\x80\x80\"}",
        "{\"error\":\"\xED\xA0\x80\"}",
        "{\"error\":\"\xF4\x90\x80\x80\"}",
        "{\"error\":\"\xFF\"}",
        "{\"error\":\"a\tb\"}",
        R"({"error":"x",})",
        R"({"error":"x"} trailing)",
        R"({"error":"x"}/* comment */)",
        R"({"error":"x" "detail":"y"})",
        R"({"error" "x"})",
        R"([{"error":"x"}])",
        R"({})",
        "",
        "  ",
        R"({"error":7,"detail":"d"})",
        R"({"error":"","detail":"d"})",
        R"({"error":"a","error":"b"})",
        R"({"error":"a","error":null})",
        R"({"error":"a","error":{"x":1}})",
        R"({"o":{"error":"deep"},"detail":"top"})",
        R"({"a":[1,2,{"b":[]}],"message":"m","detail":"d"})",
        R"({"error":tru})",
        R"({"error":true,"detail":"d"})",
        R"({"message\u00e9":"no key of ours","message":"ours"})",
        "{\"error\":\"x\",\"d\":" + deep + "}",
        "{\"error\":\"" + longText + "\"}",
        "{\"error\":\"" + accents + "\"}",
    };
    for (const std::string& body : bodies) {
        // What the parser's document says.
        std::string expected = "HTTP 500";
        const Json document = Json::parse(body, nullptr, false);
        if (!document.is_discarded() && document.is_object()) {
            for (const char* key : {"error", "detail", "message"}) {
                const auto it = document.find(key);
                if (it == document.end() || !it->is_string()) continue;
                const std::string message = it->get<std::string>();
                if (!message.empty()) expected = "Server error: " + tarvo::displayText(message);
                break;
            }
        }
        std::string got = "(no error)";
        try {
            tarvo::throwIfServerError(
                tarvo::HTTPResponse{500, {}, std::vector<std::uint8_t>(body.begin(), body.end())});
        } catch (const tarvo::RemoteFailure& e) {
            got = e.errorDescription();
        }
        EXPECT_EQ(got, expected) << platform::text::terminalSafe(body.substr(0, 120));
    }
}

// ---- the REST client and the emit client

TEST(HostilePeer, AnEnormousServerMessageIsCutForThePerson) {
    peer::RawPeer peer;
    const std::string cut = std::string(tarvo::kDisplayTextLimit, 'E') + kEllipsis;

    auto api = remote_test::makeAPI(peer.urlFor("bigerror"), "t");
    const std::string listed = failureText<std::exception>([api]() -> Async<void> { co_await api.list("/"); });
    EXPECT_EQ(listed, "Server error: " + cut);

    UploadFile file(1000);
    auto emit = [&file](const std::string& base, std::shared_ptr<platform::URLSession> session) {
        return [base, path = file.path, session]() -> Async<tarvo::EmitHTTPResponse> {
            co_return co_await tarvo::ReceptionistClient::emitFile(
                session, *platform::URL::parse(base), std::nullopt, platform::URL::fileURL(path), "f", "d", "k",
                "text/plain", "a", std::nullopt, std::nullopt, nullptr);
        };
    };
    try {
        runTask(emit(peer.urlFor("bigerror"), platform::URLSession::make()));
        ADD_FAILURE() << "no error";
    } catch (const tarvo::ReceptionistClientError& e) {
        const std::string body = "{\"error\": \"" + std::string(tarvo::kDisplayTextLimit - 11, 'E') + kEllipsis;
        EXPECT_EQ(e.text(), body);
        EXPECT_EQ(e.errorDescription(), "Receptionist HTTP 500: " + body);
    }

    // A message without end is read no further than the call's bound, and still shown cut.
    auto flooded = remote_test::makeAPI(peer.urlFor("errorflood"), "t");
    EXPECT_EQ(failureText<std::exception>([flooded]() -> Async<void> {
                  std::string path = "/";
                  co_await flooded.stat(std::move(path));
              }),
              "Server error: " + cut);
    EXPECT_EQ(failureText<std::exception>(emit(peer.urlFor("errorflood"), platform::URLSession::make())),
              "Receptionist HTTP 500: {\"error\": \"" + std::string(tarvo::kDisplayTextLimit - 11, 'E') + kEllipsis);

    // The caller's session, with its own limit, carries the emit: a default session's minute
    // would outlast the task's limit, which says so in another text.
    const std::string stalled =
        failureText<std::exception>(emit(peer.urlFor("stall"), remote_test::sessionWithTimeout(0.5)));
    EXPECT_EQ(stalled, "The request timed out.");
}

// A server that answers a byte at a time keeps every wait short, yet a call that moves no file
// ends at its overall deadline with the time-out's text, however long the answer would take
// (1,000 bytes, one every fifth of a second: 200 s).
TEST(HostilePeer, ATrickledAnswerEndsAtTheCallsDeadline) {
    peer::RawPeer peer;
    tarvo::ServerProfile server;
    server.id = "a";
    server.urlString = peer.urlFor("trickle200");
    server.token = "t";
    server.normalizeConnectionTargets();
    tarvo::ShareSendLimits limits;
    limits.requestSeconds = 30;  // each byte comes long before it
    limits.resourceSeconds = 2;
    const auto deadline = std::chrono::duration<double>(limits.resourceSeconds);
    const auto api = tarvo::share::makeShareFileAPI(server, limits);
    ASSERT_TRUE(api);
    struct Case {
        const char* name;
        std::function<Async<void>(tarvo::RemoteAPI)> call;
    };
    const Case cases[] = {
        {"listing",
         [](tarvo::RemoteAPI a) -> Async<void> {
             std::string path = "/";
             co_await a.list(std::move(path));
         }},
        {"recommendation",
         [](tarvo::RemoteAPI a) -> Async<void> {
             // Named: g++ 12 destroys a temporary of a full-expression that holds a co_await twice.
             tarvo::ArtifactProjectSignature signature;
             std::vector<tarvo::ArtifactShellCandidate> candidates;
             std::string destination = "/";
             co_await a.artifactRecommendations(std::move(signature), std::move(candidates), std::move(destination));
         }},
    };
    for (const auto& c : cases) {
        const auto start = Clock::now();
        const std::string o = failureText<std::exception>([a = *api, call = c.call] { return call(a); });
        const auto took = Clock::now() - start;
        EXPECT_EQ(o, "Network error: The request timed out.") << c.name;
        // A timer never fires early, however busy the machine; the trickle would have gone on
        // for minutes.
        EXPECT_GE(took, deadline) << c.name;
        EXPECT_LT(took, 25s) << c.name;
    }
}

// The address sanitizer keeps freed memory aside for a while, so the resident size then says how
// much was ever allocated rather than how much was held at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakShowsWhatIsHeld = false;
#else
constexpr bool kPeakShowsWhatIsHeld = true;
#endif

// The highest resident size of the process since restartPeak(), in bytes.
std::optional<std::size_t> residentPeakBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return std::nullopt;
}

bool restartPeak() {
    ::malloc_trim(0);  // what was freed before leaves, so that taking it again shows
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// An error whose text never ends is read up to its call's bound and held once: the reply, and of
// its message no more than a person could be shown. (Its copies took eight times the bound.)
TEST(HostilePeer, AnErrorWithoutEndIsHeldOnce) {
    peer::RawPeer peer;
    auto api = remote_test::makeAPI(peer.urlFor("errorflood"), "t");
    // Where the peak cannot be measured, a smaller bound shows the text at a part of the time.
    if (!kPeakShowsWhatIsHeld) api.listingLimits.bodyBytes = std::int64_t(4) << 20;
    const std::string cut = "Server error: " + std::string(tarvo::kDisplayTextLimit, 'E') + kEllipsis;
    struct Case {
        const char* name;
        std::int64_t bound;
        std::function<Async<void>()> call;
    };
    const Case cases[] = {
        {"listing", api.listingLimits.bodyBytes,
         [api]() -> Async<void> {
             std::string path = "/";
             co_await api.list(std::move(path));
         }},
        {"recommendation", tarvo::kRecommendationReplyBytes,
         [api]() -> Async<void> {
             // Named: g++ 12 destroys a temporary of a full-expression that holds a co_await twice.
             tarvo::ArtifactProjectSignature signature;
             std::vector<tarvo::ArtifactShellCandidate> candidates;
             std::string destination = "/";
             co_await api.artifactRecommendations(std::move(signature), std::move(candidates), std::move(destination));
         }},
    };
    for (const auto& c : cases) {
        const bool measured = kPeakShowsWhatIsHeld && restartPeak() && residentPeakBytes();
        const std::size_t before = measured ? *residentPeakBytes() : 0;
        EXPECT_EQ(failureText<std::exception>(c.call), cut) << c.name;
        if (measured) {
            EXPECT_LT(*residentPeakBytes() - before, static_cast<std::size_t>(c.bound) * 5 / 2)
                << c.name << ": a reply cut at " << c.bound << " bytes";
        }
    }
}

// Framing that never ends: a chunk-size line whose extension goes on, a chunk size of endless
// zeros, a trailer without end, interim replies without end. The server stops after 4 MiB and
// holds the connection open, where a client that kept it all would wait for its limit and say
// so: every byte read counts against a bound, and the reply fails to parse long before.
TEST(HostilePeer, FramingWithoutEndFailsToParseAfterABoundedRead) {
    peer::RawPeer peer;
    auto session = remote_test::sessionWithTimeout(8);
    auto streams = quickStreams();
    const std::string unusable = "Network error: The server returned a response the client cannot use.";
    struct Case {
        std::string act;
        std::string upgrade;  // what opening a WebSocket says
    };
    // An interim reply is a whole answer to an upgrade, and not the one asked for.
    const Case cases[] = {{"chunkext4096", unusable},
                          {"chunkzeros4096", unusable},
                          {"chunktrailer4096", unusable},
                          {"interim4096", "HTTP 100"}};
    for (const auto& [act, upgrade] : cases) {
        // Whether the whole body is wanted or only its beginning.
        for (const bool prefix : {false, true}) {
            platform::URLRequest request(*platform::URL::parse(peer.urlFor(act)));
            if (prefix) request.responseBodyPrefixBytes = 100;
            const auto error = remote_test::captureFailure<platform::URLError>(
                [session, request]() -> Async<void> { co_await session->data(request); });
            ASSERT_TRUE(error) << act;
            EXPECT_EQ(error->urlCode(), platform::URLError::cannotParseResponse) << act << " prefix " << prefix;
        }
        // The same answer to a WebSocket upgrade.
        const std::string opened =
            failureText<std::exception>([streams, url = peer.webSocketURLFor(act)]() -> Async<void> {
                // Named: g++ 12 destroys a temporary of a full-expression that holds a co_await twice.
                tarvo::StreamRequest request{*platform::URL::parse(url), {}};
                co_await streams->open(std::move(request));
            });
        EXPECT_EQ(opened, upgrade) << act;
    }
    // And to an emit, whose body goes up from a file.
    UploadFile file(1000);
    const auto base = *platform::URL::parse(peer.urlFor("chunkext4096"));
    const auto emitted = remote_test::captureFailure<platform::URLError>([session, base, path = file.path]() {
        return tarvo::ReceptionistClient::emitFile(session, base, std::nullopt, platform::URL::fileURL(path), "f", "d",
                                                   "k", "text/plain", "a", std::nullopt, std::nullopt, nullptr);
    });
    ASSERT_TRUE(emitted);
    EXPECT_EQ(emitted->urlCode(), platform::URLError::cannotParseResponse);
}

}  // namespace
