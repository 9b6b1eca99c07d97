// The command stream over real loopback sockets: the WebSocket task, opening with the path
// fallback, running commands, folder creation and detached runs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>

#include "TarvoShareExtension/Remote/RemoteTransferError.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/concurrency/TaskGroup.h"
#include "platform/net/URLSessionWebSocketTask.h"
#include "tests/cmdstream/CmdStreamTestSupport.h"

namespace {

using namespace cmdstream_test;
using platform::Async;
using platform::Json;
using remote_test::failureText;
using tarvo::RemoteAPI;
using tarvo::RemoteFailure;
using tarvo::RemoteTransferError;
using tarvo::TransportError;

// The text of whatever body() throws ("" and a test failure when it succeeds).
template <class F>
std::string anyFailureText(F body) {
    // Widening the caught type to std::exception lets one helper compare RemoteFailure,
    // TransportError and plain runtime errors by their text alone, as the table-driven tests below
    // do.
    return failureText<std::exception>(std::move(body));
}

// A short name for the recorded-header lookup; compared with a plain string, an empty optional
// never equals it, so a header the server did not record fails the expectation.
std::optional<std::string> headerOf(const Json& request, const std::string& name) {
    return remote_test::recordedHeader(request, name);
}

// Task bodies for one operation. The arguments are built here, outside the coroutine: GCC 12
// mishandles braced temporaries inside a co_await expression.
auto command(RemoteAPI api, std::string cmd, std::vector<std::string> args = {}, std::string cwd = "") {
    // Each call of the returned lambda starts a fresh run with the same copied arguments, so a
    // test can run one body several times, as the fallback cases do with a single run object.
    return [api, cmd, args, cwd]() -> Async<std::string> { co_return co_await api.runCommandAndWait(cmd, args, cwd); };
}

// policy and llm default to empty objects; the test that counts the start frame's keys passes an
// empty policy and null for llm, and finds exactly the twelve fixed keys.
auto detached(RemoteAPI api, std::string line, std::string cwd = "", std::map<std::string, std::string> env = {},
              Json policy = Json::object(), Json llm = Json::object()) {
    return [api, line, cwd, env, policy, llm]() -> Async<tarvo::RemoteCommandLaunchResult> {
        co_return co_await api.startCommandDetached(line, cwd, env, policy, llm);
    };
}

// ---- the platform's WebSocket task

struct CollectingDelegate : platform::URLSessionWebSocketDelegate {
    // Atomic because the test thread reads these counts while the delegate's callbacks may come
    // from the session's network side.
    std::atomic<int> opened{0};
    std::atomic<int> completed{0};
    // Counted so a test can check the open callback fired exactly once per task.
    void didOpenWithProtocol(platform::URLSession&, platform::URLSessionWebSocketTask&,
                             const std::optional<std::string>&) override {
        ++opened;
    }
    // Counts every completion, with or without an error; tests wait for it to reach one after
    // cancelling.
    void didCompleteWithError(platform::URLSession&, platform::URLSessionWebSocketTask&, std::exception_ptr) override {
        ++completed;
    }
};

// The server pings once, sends one text message in three fragments and one binary message in two
// fragments, sends a JSON object as a binary frame, then a final text message. The ping is
// answered, not delivered, so the client must receive exactly four messages.
TEST(WebSocketTask, ReassemblesFragmentsAnswersPingsAndClosesWithItsCode) {
    peer::PeerServer server;
    // The fragments "hel", "lo " and "world" must arrive as one message, "hello world"; the two
    // binary fragments must arrive as the three bytes 01 02 03.
    script(server, Json::array({Json{{"ping", "p1"}}, Json{{"fragments", {"hel", "lo ", "world"}}},
                                Json{{"fragments", {"\x01\x02", "\x03"}}, {"binary", true}},
                                Json{{"json_binary", {{"k", 1}}}}, Json{{"text", "last"}}}));
    auto session = platform::URLSession::make();
    platform::URLRequest request(*platform::URL::parse("ws://127.0.0.1:" + std::to_string(server.port()) + "/ws/cmd"));
    // X-Extra is an arbitrary header, checked below to show that request headers reach the server
    // unchanged on the upgrade.
    request.setValue("Bearer test-token", "Authorization");
    request.setValue("yes", "X-Extra");
    auto delegate = std::make_shared<CollectingDelegate>();
    auto task = platform::URLSessionWebSocketTask::make(session, request, delegate);
    task->resume();
    // The first message sent stands as the start frame the scripted endpoint takes before it plays
    // its steps.
    auto received = runTask([task]() -> Async<std::vector<platform::URLSessionWebSocketMessage>> {
        co_await task->send(platform::URLSessionWebSocketMessage::string("{}"));
        std::vector<platform::URLSessionWebSocketMessage> out;
        for (int i = 0; i < 4; ++i) out.push_back(co_await task->receive());
        co_return out;
    });
    using M = platform::URLSessionWebSocketMessage;
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0], M::string("hello world"));
    EXPECT_EQ(received[1], M::data(std::string("\x01\x02\x03")));
    // The server serialises the object with a space after the colon, so the binary payload is
    // compared as the exact text {"k": 1}.
    EXPECT_EQ(received[2], M::data(std::string(R"({"k": 1})")));
    EXPECT_EQ(received[3], M::string("last"));
    EXPECT_EQ(delegate->opened.load(), 1);
    // 101 is the HTTP status of a successful WebSocket upgrade.
    EXPECT_EQ(task->responseStatusCode(), 101);

    // Cancelling with goingAway must put close code 1001 on the wire, which the server records as
    // client_close_code.
    task->cancel(platform::URLSessionWebSocketCloseCode::goingAway, std::nullopt);
    // The server records the close after the client has moved on, so the test runs the queue until
    // the record shows it.
    ASSERT_TRUE(testQueue().runUntil(
        [&] {
            auto r = streamRequests(server);
            return r.size() == 1 && r[0]["ws"]["client_close_code"] == 1001;
        },
        kSettleLimit))
        << streamRequests(server).dump();
    const Json record = streamRequests(server)[0];
    // The pong must echo the ping's payload, p1, unchanged.
    EXPECT_EQ(record["ws"]["pongs"], Json::array({"p1"}));
    EXPECT_EQ(headerOf(record, "X-Extra"), "yes");
    // Completion is reported separately from the close, so the delegate count is waited for on its
    // own.
    EXPECT_TRUE(testQueue().runUntil([&] { return delegate->completed.load() == 1; }, kSettleLimit));
    // After the end, a receive reports it instead of waiting.
    EXPECT_EQ(anyFailureText([task]() -> Async<void> { co_await task->receive(); }), "cancelled");
}

TEST(WebSocketTask, ClosingWhileUnreadMessagesHoldTheReaderStillEndsTheTask) {
    peer::PeerServer server;
    // More messages than the task keeps unreceived (1024), so its reader stops before the
    // close. A ping just before the 1024th message shows when the reader has got that far: it
    // answers the ping in the read that brings the last message it takes.
    Json steps = Json::array();
    // 1100 messages against a limit of 1024 unreceived ones: the reader must stop with 76 still
    // unread on the wire.
    for (int i = 0; i < 1100; ++i) {
        // The ping goes in just before index 1023, the 1024th message, so its pong appears exactly
        // when the reader reaches its limit.
        if (i == 1023) steps.push_back(Json{{"ping", "full"}});
        steps.push_back(Json{{"text", "m"}});
    }
    script(server, steps);
    auto session = platform::URLSession::make();
    platform::URLRequest request(*platform::URL::parse("ws://127.0.0.1:" + std::to_string(server.port()) + "/ws/cmd"));
    request.setValue("Bearer test-token", "Authorization");
    auto delegate = std::make_shared<CollectingDelegate>();
    auto task = platform::URLSessionWebSocketTask::make(session, request, delegate);
    task->resume();
    // Only the start frame is sent; nothing is received, so every scripted message stays unread in
    // the task.
    runTask([task]() -> Async<void> { co_await task->send(platform::URLSessionWebSocketMessage::string("{}")); });
    // Waiting for the pong "full" proves the reader has filled its buffer before the close is
    // tried.
    ASSERT_TRUE(testQueue().runUntil(
        [&] {
            auto r = streamRequests(server);
            return r.size() == 1 && r[0]["ws"].value("pongs", Json::array()) == Json::array({"full"});
        },
        kSettleLimit));

    // The close must still end the task even though the reader is stopped on a full buffer.
    task->cancel(platform::URLSessionWebSocketCloseCode::goingAway, std::nullopt);
    EXPECT_TRUE(testQueue().runUntil([&] { return delegate->completed.load() == 1; }, 5000ms));
    // Beyond the delegate call, the task's own state must have reached completed.
    EXPECT_EQ(task->state(), platform::URLSessionWebSocketTask::State::completed);
}

// ---- batch writes and the frames the library writes itself

TEST(WebSocketTask, PingsThatArriveWhileABatchIsWrittenAreAnsweredBetweenWholeFrames) {
    peer::PeerServer server;
    // The server pings while it reads nothing, so the batch (more than the socket buffers hold)
    // is stuck half written when each ping arrives; a pong written then would land inside a
    // frame and break the stream.
    Json steps = Json::array();
    // Four pings, each after 50 ms, so they arrive while the batch below is still being written.
    for (int i = 0; i < 4; ++i) {
        steps.push_back(Json{{"sleep", 0.05}});
        steps.push_back(Json{{"ping", "p" + std::to_string(i)}});
    }
    script(server, steps);
    platform::URLSessionConfiguration configuration;
    configuration.closingHandshakeTimeout = 30;  // the server reads the whole batch before the close
    auto session = platform::URLSession::make(configuration);
    platform::URLRequest request(*platform::URL::parse("ws://127.0.0.1:" + std::to_string(server.port()) + "/ws/cmd"));
    request.setValue("Bearer test-token", "Authorization");
    auto task = platform::URLSessionWebSocketTask::make(session, request);
    task->resume();
    // 300 messages of 40000 bytes each make 12,000,000 bytes, far more than the socket buffers
    // hold, so the write stalls part way through.
    constexpr std::size_t kMessages = 300, kBytes = 40000;
    runTask([task]() -> Async<void> {
        co_await task->send(platform::URLSessionWebSocketMessage::string("{}"));
        std::vector<platform::URLSessionWebSocketMessage> batch;
        for (std::size_t i = 0; i < kMessages; ++i) {
            // Odd indexes are text filled with a letter, even ones binary filled with the index's
            // byte, so each frame's type and size can be checked against its position.
            batch.push_back(i % 2
                                ? platform::URLSessionWebSocketMessage::string(std::string(kBytes, char('a' + i % 26)))
                                : platform::URLSessionWebSocketMessage::data(std::string(kBytes, char(i))));
        }
        co_await task->send(std::move(batch));
    });
    // The cancel follows the awaited send, so the whole batch was handed over before the close is
    // asked for.
    task->cancel(platform::URLSessionWebSocketCloseCode::goingAway, std::nullopt);
    ASSERT_TRUE(testQueue().runUntil(
        [&] {
            auto r = streamRequests(server);
            return r.size() == 1 && !r[0]["ws"]["client_close_code"].is_null();
        },
        30000ms));
    const Json record = streamRequests(server)[0]["ws"];
    EXPECT_EQ(record["client_close_code"], 1001);
    // Every ping must have been answered, in order, with none lost to the stalled write.
    EXPECT_EQ(record["pongs"], Json::array({"p0", "p1", "p2", "p3"}));
    // One frame more than the batch: the first recorded frame is the "{}" start frame.
    ASSERT_EQ(record["frames"].size(), kMessages + 1);
    for (std::size_t i = 0; i < kMessages; ++i) {
        // Offset by one to skip the start frame; an interleaved pong would have split or shifted
        // these frames.
        const Json& f = record["frames"][i + 1];
        ASSERT_EQ(f["size"], kBytes) << i;
        ASSERT_EQ(f["type"], i % 2 ? "text" : "binary") << i;
    }
}

// A sender prepares its next batch while one is written: each batch joins the queue when it is
// sent, not when its wait is awaited, and a wait dropped unawaited still leaves its batch to go.
TEST(WebSocketTask, BatchesGoOutInTheOrderTheyWereSentWhicheverWaitIsAwaited) {
    peer::PeerServer server;
    // An empty script: the server only records the frames it reads.
    script(server, Json::array());
    auto session = platform::URLSession::make();
    platform::URLRequest request(*platform::URL::parse("ws://127.0.0.1:" + std::to_string(server.port()) + "/ws/cmd"));
    request.setValue("Bearer test-token", "Authorization");
    auto task = platform::URLSessionWebSocketTask::make(session, request);
    task->resume();
    // Each batch is three text messages named by a letter and an index, such as "a0", "a1", "a2",
    // so the recorded order shows which batch went first.
    auto batch = [](char name) {
        std::vector<platform::URLSessionWebSocketMessage> messages;
        for (int i = 0; i < 3; ++i)
            messages.push_back(platform::URLSessionWebSocketMessage::string(std::string(1, name) + std::to_string(i)));
        return messages;
    };
    const auto back = runTask([task, batch]() -> Async<std::vector<platform::URLSessionWebSocketMessage>> {
        co_await task->send(platform::URLSessionWebSocketMessage::string("{}"));
        // All three sends are started before any wait is awaited, so their queue order is fixed
        // here.
        auto first = task->send(batch('a'));
        auto second = task->send(batch('b'));
        auto third = task->send(batch('c'));
        { auto dropped = std::move(first); }
        // Awaiting the third wait first yields its own batch, which is why the result's first
        // payload is "c0".
        auto written = co_await std::move(third);
        co_await std::move(second);
        co_return written;
    });
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].payload, "c0");
    task->cancel(platform::URLSessionWebSocketCloseCode::goingAway, std::nullopt);
    ASSERT_TRUE(testQueue().runUntil(
        [&] {
            auto r = streamRequests(server);
            return r.size() == 1 && !r[0]["ws"]["client_close_code"].is_null();
        },
        kSettleLimit));
    const Json record = streamRequests(server)[0]["ws"];
    std::vector<std::string> texts;
    for (const Json& f : record["frames"]) texts.push_back(f["text"].get<std::string>());
    // The order on the wire is a, b, c, the order of sending, regardless of the order of awaiting
    // and the dropped wait.
    EXPECT_EQ(texts, (std::vector<std::string>{"{}", "a0", "a1", "a2", "b0", "b1", "b2", "c0", "c1", "c2"}));
}

TEST(WebSocketTask, ReleasingTheLastChannelReferenceEndsTheConnection) {
    peer::PeerServer server;
    script(server, Json::array());
    auto api = streamAPI(server);
    // An empty script, so the channel opens and nothing else happens on it.
    auto channel =
        runTask([api]() -> Async<std::shared_ptr<tarvo::StreamChannel>> { co_return co_await api.openCmdStream(); });
    // The cast reaches the concrete channel to get at the session it owns; a null result fails the
    // test before it dereferences anything.
    auto* concrete = dynamic_cast<tarvo::URLSessionWebSocketChannel*>(channel.get());
    ASSERT_NE(concrete, nullptr);
    // The test keeps its own reference to the session so it can inspect it after the channel is
    // gone.
    auto session = concrete->ownerSession;
    EXPECT_FALSE(session->isInvalidated());
    // Dropping the channel's last reference must invalidate the session at once, before any queue
    // run.
    channel.reset();
    EXPECT_TRUE(session->isInvalidated());
    // The server sees the close only later, so that part is waited for.
    EXPECT_TRUE(testQueue().runUntil(
        [&] {
            auto r = streamRequests(server);
            return r.size() == 1 && !r[0]["ws"]["client_close_code"].is_null();
        },
        kSettleLimit))
        << streamRequests(server).dump();
}

TEST(WebSocketTask, SoftTimeOutsNeverLoseAMessage) {
    peer::PeerServer server;
    // A fixed seed makes the delays the same on every run, so a failure can be reproduced.
    std::mt19937 random(11);
    Json steps = Json::array();
    constexpr int kFrames = 60;
    for (int i = 0; i < kFrames; ++i) {
        // random() % 70 gives 0 to 69, so frames arrive 0 to 69 ms apart.
        steps.push_back(Json{{"sleep", (random() % 70) / 1000.0}});
        steps.push_back(frame("stdout", {{"data", std::to_string(i) + ","}}));
    }
    // The exit frame ends the loop below.
    steps.push_back(frame("exit", {{"code", 0}}));
    script(server, steps);
    auto api = streamAPI(server);
    // Every receive races a timer of 0.05 s (the floor) against frames 0 to 70 ms apart, so many
    // races end just as a frame arrives.
    auto result = runTask([api]() -> Async<std::pair<std::string, int>> {
        auto channel = co_await api.openCmdStream();
        tarvo::ChannelCloseGuard closer(channel);
        co_await channel->send("{}");
        std::string seen;
        int timeouts = 0;
        for (;;) {
            // A limit of 0 is raised to the 0.05 s floor, so many receives end with no message
            // while a frame is in flight.
            auto message = co_await tarvo::receiveCmdFrameWithSoftTimeout(channel, 0);
            // An empty result is a time-out, not an end; the loop retries, and any message a
            // time-out lost would show as a gap in the joined text.
            if (!message) {
                ++timeouts;
                continue;
            }
            auto f = tarvo::decodeCmdFrame(*message);
            if (f->kind == tarvo::CmdStreamFrame::Kind::exit) break;
            seen += f->text;
        }
        co_return std::make_pair(seen, timeouts);
    });
    std::string expected;
    // The expected text is "0,1,2,...,59,", every frame in order.
    for (int i = 0; i < kFrames; ++i) expected += std::to_string(i) + ",";
    EXPECT_EQ(result.first, expected);
    // More than five time-outs shows the races actually happened; without them the test would
    // prove nothing.
    EXPECT_GT(result.second, 5);
}

// ---- opening

TEST(WebSocketTask, ASendTheServerNeverTakesFailsAtTheIdleLimit) {
    peer::PeerServer server;
    // The server takes the start frame and then reads nothing more, so the client's sends back up.
    script(server, Json::array({Json{{"sleep", 60}}}));
    platform::URLSessionConfiguration configuration;
    // The session's request limit, one second, is the idle limit that should end the stalled send.
    configuration.timeoutIntervalForRequest = 1;
    auto streams = std::make_shared<tarvo::URLSessionStreamTransport>(configuration);
    // A ten-second open limit, far beyond the idle limit, so the open itself cannot be what fails.
    streams->openTimeoutSeconds = 10;
    auto api = streamAPI(server, streams);
    // The idle limit's text: the open is over before the sends, and the bound below says
    // otherwise.
    const std::string text = anyFailureText([api]() -> Async<void> {
        auto channel = co_await api.openCmdStream();
        tarvo::ChannelCloseGuard closer(channel);
        auto sendAll = [channel]() -> Async<void> {
            // 512 sends of 1 MiB each, 512 MiB in all, far more than the socket buffers can absorb
            // while the server reads nothing.
            const std::string chunk(1 << 20, 'x');
            for (int i = 0; i < 512; ++i) co_await channel->send(chunk);
        };
        // Bounded, so that a send that never ends fails the test instead of hanging it.
        const bool ended = co_await platform::withTimeout(std::chrono::seconds(15), sendAll());
        if (!ended) throw std::runtime_error("the stalled send never failed");
    });
    EXPECT_EQ(text, "Network error: The request timed out.");
}

TEST(CmdStream, RunsACommandWithTheStartFrameAndCredentials) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    // The command is padded with spaces and a newline to check it is trimmed to "bash" in the
    // start frame; cwd "/" becomes "" in the frame, the server folder itself.
    const std::string out = runTask(command(api, "  bash \n", {"-c", "printf 'x\\n'; printf y; echo e >&2"}, "/"));
    // Only standard output is the result: "x\ny", without the "e" written to standard error.
    EXPECT_EQ(out, "x\ny");
    auto records = streamRequests(server);
    ASSERT_EQ(records.size(), 1u);
    const Json& r = records[0];
    EXPECT_EQ(r["path"], "/ws/cmd");
    // The token travels both in the query and as a bearer header on the upgrade request.
    EXPECT_EQ(r["query"], "token=test-token");
    EXPECT_EQ(headerOf(r, "Authorization"), "Bearer test-token");
    const Json expectedStart = {{"cmd", "bash"},
                                {"args", {"-c", "printf 'x\\n'; printf y; echo e >&2"}},
                                {"cwd", ""},
                                {"paths", Json::array()},
                                {"insert_token", "{sel}"},
                                {"append_paths", false},
                                {"stdin", ""},
                                {"interactive", false}};
    EXPECT_EQ(r["ws"]["start"], expectedStart);
    // The client sends the start frame and nothing more: no further input and no close frame
    // recorded as data.
    EXPECT_EQ(r["ws"]["frames"].size(), 1u);  // nothing after the start frame
    // The client closes with 1001 after the run has returned, so the close is waited for.
    EXPECT_TRUE(testQueue().runUntil([&] { return streamRequests(server)[0]["ws"]["client_close_code"] == 1001; },
                                     kSettleLimit));
}

TEST(CmdStream, FallsBackToTheSecondEndpointAndReportsTheFirstFailure) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    auto run = command(api, "echo", {"-n", "ok"});

    // A 404 on the first path makes the client try the second, "/api/ws/cmd", which succeeds.
    server.addRule(Json{{"path", "/ws/cmd"}, {"status", 404}});
    EXPECT_EQ(runTask(run), "ok");
    auto records = streamRequests(server);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["path"], "/api/ws/cmd");
    EXPECT_EQ(records[1]["query"], "token=test-token");

    // first and second are the rules for the two paths; kind and text are the failure the run must
    // end with.
    struct Case {
        Json first, second;
        RemoteFailure::Kind kind;
        std::string text;
    };
    // An upgrade answered with a status reads as that status does on any REST call; a token
    // refused at either path is a refused token.
    const Case cases[] = {
        {{{"status", 403}}, {{"close", true}}, RemoteFailure::Kind::auth, "Authentication failed"},
        {{{"status", 404}}, {{"status", 401}}, RemoteFailure::Kind::auth, "Authentication failed"},
        {{{"status", 502}}, {{"status", 500}}, RemoteFailure::Kind::transport, "HTTP 502"},
        {{{"close", true}},
         {{"status", 500}},
         RemoteFailure::Kind::transport,
         "Network error: The network connection was lost."},
    };
    // In the 502-then-500 and close-then-500 cases the reported text is the first path's failure,
    // not the second's.
    for (const auto& c : cases) {
        // reset clears the recorded requests, so each case counts only its own two connections.
        server.reset();
        Json first = c.first, second = c.second;
        first["path"] = "/ws/cmd";
        second["path"] = "/api/ws/cmd";
        server.addRule(first);
        server.addRule(second);
        auto failure = remote_test::captureFailure<RemoteFailure>(run);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), c.kind);
        EXPECT_EQ(failure->errorDescription(), c.text);
        // Both paths were tried in every case, even when the first answer already refused the
        // token.
        EXPECT_EQ(streamRequests(server).size(), 2u);
    }

    // A wrong token is refused by both endpoints the same way.
    auto wrong = api;
    wrong.cfg.token = "nope";
    EXPECT_EQ(failureText<RemoteFailure>([wrong]() -> Async<void> { co_await wrong.openCmdStream(); }),
              "Authentication failed");
    // Nothing listening.
    auto nowhere = streamAPI("http://127.0.0.1:" + std::to_string(peer::PeerServer::unusedPort()), "t");
    EXPECT_EQ(failureText<RemoteFailure>([nowhere]() -> Async<void> { co_await nowhere.openCmdStream(); }),
              "Network error: Could not connect to the server.");
    // No path at all.
    auto noPaths = [api]() -> Async<void> {
        std::vector<std::string> paths;
        std::vector<platform::URLQueryItem> query;
        co_await api.openWS(paths, query);
    };
    EXPECT_EQ(failureText<RemoteFailure>(noPaths), "Network error: WebSocket open failed.");
}

TEST(CmdStream, AStalledHandshakeEndsAtTheOpenLimit) {
    peer::PeerServer server;
    // Both paths stall their handshake, so only the task's own open limit can end the wait.
    server.addRule(Json{{"path", "/ws/cmd"}, {"stall", true}, {"times", 0}});
    server.addRule(Json{{"path", "/api/ws/cmd"}, {"stall", true}, {"times", 0}});
    // An open limit of 0.5 s per path.
    auto api = streamAPI(server, streamTransport(0.5));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureText<RemoteFailure>([api]() -> Async<void> { co_await api.openCmdStream(); }),
              "Network error: The request timed out.");
    // Both paths waited their limit (a timer never fires early); the session's request limit of
    // a minute would have outlasted the task's own limit, which fails otherwise.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 950ms);
}

TEST(CmdStream, OpensOverTLSWithTheServerCertificateVerified) {
    peer::PeerServer::Options options;
    options.tls = true;
    peer::PeerServer server(options);
    platform::URLSessionConfiguration trusting;
    // The server's certificate is trusted only through this configuration, so this API can verify
    // it.
    trusting.additionalTrustedCertificateFiles = {server.certificateFile()};
    auto api = streamAPI(server, std::make_shared<tarvo::URLSessionStreamTransport>(trusting));
    EXPECT_EQ(runTask(command(api, "echo", {"hi"})), "hi\n");
    // Over TLS the token is still sent in the query.
    EXPECT_EQ(streamRequests(server)[0]["query"], "token=test-token");

    // The default configuration does not trust the test certificate, so the open must fail
    // verification.
    auto untrusting = streamAPI(server);
    const std::string text =
        failureText<RemoteFailure>([untrusting]() -> Async<void> { co_await untrusting.openCmdStream(); });
    // rfind with position 0 checks only that the text starts with the certificate error; more
    // detail may follow.
    EXPECT_EQ(text.rfind("Network error: The certificate for this server is invalid.", 0), 0u) << text;
}

// ---- running a command

TEST(CmdStream, ServerFramesDecideTheRun) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    struct Case {
        const char* name;
        Json steps;
        // Results starting with "!" are failures; the loop below strips that mark before
        // comparing.
        std::string expected;  // the output, or the failure text after "!"
    };
    // Standard error supplies a failure's detail, trimmed ("boom\n" gives "boom"); a code given as
    // text is parsed; a missing or null code counts as success; 1e300 is clamped to
    // 9223372036854775807, the largest 64-bit signed value; run metadata or, when the run id is
    // blank, meta data fills the detail; an error frame fails the run even with exit 0 after it;
    // unknown streams and non-object JSON are skipped; text that is not JSON fails decoding.
    const Case cases[] = {
        {"stderr wins",
         {frame("stdout", {{"data", "a"}}), frame("stderr", {{"data", "boom\n"}}), frame("stdout", {{"data", "b"}}),
          frame("exit", {{"code", 2}})},
         "!Command failed: exit 2: boom"},
        {"silent failure", {frame("exit", {{"code", 1}})}, "!Command failed: exit 1: unknown"},
        {"chunks joined",
         {frame("stdout", {{"data", "x\n"}}), frame("stdout", {{"data", "y"}}), frame("exit", {{"code", 0}})},
         "x\ny"},
        {"code as text", {frame("exit", {{"code", "3"}})}, "!Command failed: exit 3: unknown"},
        {"code missing", {frame("stdout", {{"data", "m"}}), frame("exit")}, "m"},
        {"code null", {frame("exit", {{"code", nullptr}})}, ""},
        {"code too large", {frame("exit", {{"code", 1e300}})}, "!Command failed: exit 9223372036854775807: unknown"},
        {"run meta",
         {frame("meta", {{"run_id", "r1"}, {"log_path", "/tmp/l"}}), frame("exit", {{"code", 5}})},
         "!Command failed: exit 5: run_id=r1 log=/tmp/l"},
        {"blank run id",
         {frame("meta", {{"run_id", "  "}, {"data", "d"}}), frame("exit", {{"code", 1}})},
         "!Command failed: exit 1: d"},
        {"error frame",
         {frame("error", {{"data", "disk full"}}), frame("exit", {{"code", 0}})},
         "!Server error: disk full"},
        {"error without data", {frame("error")}, "!Server error: unknown error"},
        {"ignored frames",
         {frame("progress", {{"data", "50%"}}), Json{{"text", "[1,2]"}}, frame("stdout", {{"data", "ok"}}),
          frame("exit", {{"code", 0}})},
         "ok"},
        {"not JSON",
         {frame("stdout", {{"data", "a"}}), Json{{"text", "garbage"}}},
         "!The data couldn't be read because it isn't in the correct format."},
        {"binary frames",
         {Json{{"json_binary", {{"stream", "stdout"}, {"data", "b"}}}},
          Json{{"json_binary", {{"stream", "exit"}, {"code", 0}}}}},
         "b"},
    };
    for (const auto& c : cases) {
        script(server, c.steps);
        // One command body per case; the scripted frames, not the command, decide the outcome.
        auto run = command(api, "true");
        // Output expectations and failure expectations share the table, told apart by the leading
        // "!".
        if (c.expected.rfind("!", 0) == 0) {
            EXPECT_EQ(anyFailureText(run), c.expected.substr(1)) << c.name;
        } else {
            EXPECT_EQ(runTask(run), c.expected) << c.name;
        }
    }
}

// The result is all the command printed, up to 64 KiB; past that there is no result, only an
// error, whatever the exit would have been.
TEST(CmdStream, OutputIsWholeUpToItsBoundAndAnErrorPastIt) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    // The one failure text for any output past the bound, whatever the exit code.
    const std::string tooLong = "Command failed: command output is longer than 64 KiB";
    // Two halves of 32 KiB make 65536 bytes, exactly the bound, which is still a result.
    const std::string half(32 * 1024, 'a');
    script(server,
           {frame("stdout", {{"data", half}}), frame("stdout", {{"data", half}}), frame("exit", {{"code", 0}})});
    EXPECT_EQ(runTask(command(api, "true")), half + half);
    // The second chunk is one byte longer, 65537 bytes in all, and the run fails.
    script(server,
           {frame("stdout", {{"data", half}}), frame("stdout", {{"data", half + "b"}}), frame("exit", {{"code", 0}})});
    EXPECT_EQ(anyFailureText(command(api, "true")), tooLong);
    // Standard error is no result: only its end is kept, for a failure's detail.
    script(server, {frame("stderr", {{"data", half + half + half}}), frame("stdout", {{"data", "ok"}}),
                    frame("exit", {{"code", 0}})});
    EXPECT_EQ(runTask(command(api, "true")), "ok");

    // Real processes: exactly the bound, one byte more, and a megabyte before a failing exit.
    EXPECT_EQ(runTask(command(api, "bash", {"-c", "head -c 65536 /dev/zero | tr '\\0' x"})), std::string(65536, 'x'));
    EXPECT_EQ(anyFailureText(command(api, "bash", {"-c", "head -c 65537 /dev/zero | tr '\\0' x"})), tooLong);
    // A megabyte of output before exit 3 still reports the size failure, not the exit.
    EXPECT_EQ(anyFailureText(command(api, "bash", {"-c", "head -c 1000000 /dev/zero | tr '\\0' y; exit 3"})), tooLong);
}

TEST(CmdStream, RealProcessesReportTheirExitAndOutput) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    // The failure's detail is the standard error line; "partial" on standard output is dropped.
    EXPECT_EQ(anyFailureText(command(api, "bash", {"-c", "echo partial; echo 'it broke' >&2; exit 7"})),
              "Command failed: exit 7: it broke");
    // A binary-frame server is read the same way.
    server.addRule(Json{{"path", "/ws/cmd"}, {"binary_frames", true}});
    EXPECT_EQ(runTask(command(api, "echo", {"bin"})), "bin\n");
}

TEST(CmdStream, TimeLimitsAndLostConnections) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    // A 0.3 s command limit, so the time-out comes well inside the bound checked below.
    api.cmdStreamLimits.commandSeconds = 0.3;
    // An empty script: the server sends nothing, and only the command limit can end the run.
    script(server, Json::array());  // the server never answers
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(anyFailureText(command(api, "true")), "Network error: Command timed out.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, kShortLimitBound) << "the 20 s limit decided";

    // A real command whose exit frame never comes.
    server.addRule(Json{{"path", "/ws/cmd"}, {"suppress_exit", true}});
    EXPECT_EQ(anyFailureText(command(api, "echo", {"x"})), "Network error: Command timed out.");

    // Back to 20 s so the remaining cases end by the connection, not the clock.
    api.cmdStreamLimits.commandSeconds = 20;
    // A close from the server with code 1011 after some output surfaces as a network error, not as
    // output.
    script(server, {frame("stdout", {{"data", "a"}}), Json{{"close", 1011}, {"reason", "bye"}}});
    EXPECT_EQ(anyFailureText(command(api, "true")), "Network error: Socket is not connected");
    // Dropping the connection without a close gives the lost-connection error.
    script(server, {frame("stdout", {{"data", "a"}}), Json{{"drop", true}}});
    EXPECT_EQ(anyFailureText(command(api, "true")), "Network error: The network connection was lost.");
}

TEST(CmdStream, CancellingARunClosesItsChannel) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    // Beyond the wait below: only the cancellation can interrupt the pending receive in time.
    api.cmdStreamLimits.receiveSeconds = 25;
    platform::MainQueue& queue = remote_test::testQueue();  // outlives late network completions
    // The task is started without waiting so the test can cancel it while it runs.
    auto task = platform::startTask(queue.executor(), command(api, "sleep", {"30"}));
    // The start frame has reached the server: the run is waiting for its output.
    ASSERT_TRUE(queue.runUntil(
        [&] {
            auto r = streamRequests(server);
            return !r.empty() && !r[0]["ws"]["start"].is_null();
        },
        10000ms));
    // The cancel is asked for while the run waits on its receive for the 30 s sleep's output.
    task.cancel();
    ASSERT_TRUE(queue.runUntil([&] { return task.isDone(); }, 15000ms));
    // Either error kind is accepted: a cancelled transport error or the platform's cancellation
    // error; any other exception fails the test.
    try {
        task.result();
        ADD_FAILURE() << "no error";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::cancelled);
    } catch (const platform::CancellationError&) {}
    // Cancelling must also close the channel, which the server sees as close code 1001.
    EXPECT_TRUE(testQueue().runUntil([&] { return streamRequests(server)[0]["ws"]["client_close_code"] == 1001; },
                                     kSettleLimit));
}

TEST(CmdStream, BlankCommandsAndEmptyFoldersNeverOpenAStream) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    // A command of only whitespace is refused before any connection, for both the waiting and the
    // detached run.
    EXPECT_EQ(failureText<RemoteFailure>(command(api, " \n\t")), "Server error: Missing command.");
    EXPECT_EQ(failureText<RemoteFailure>(detached(api, "  ")), "Server error: Missing command.");
    // Each of these names the server folder itself or nothing at all, so none is a folder that can
    // be created.
    for (const char* path : {"/", "./..", "", " / "}) {
        EXPECT_EQ(
            failureText<RemoteTransferError>([api, path]() -> Async<void> { co_await api.createDirectory(path); }),
            "Invalid destination path.")
            << path;
    }
    // None of the refused calls reached the server.
    EXPECT_TRUE(streamRequests(server).empty());
}

TEST(CmdStream, CreatesADirectoryRelativeToTheServerFolder) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    // The leading and trailing slashes are dropped: the folder is made as "a/b" under the server
    // folder.
    runTask([api]() -> Async<void> { co_await api.createDirectory("/a/b/"); });
    EXPECT_TRUE(std::filesystem::is_directory(server.filesRoot() + "/a/b"));
    const Json start = streamRequests(server)[0]["ws"]["start"];
    EXPECT_EQ(start["cmd"], "mkdir");
    // mkdir -p creates the missing parents; "--" ends the options, so a name starting with "-"
    // cannot be read as one.
    EXPECT_EQ(start["args"], Json::array({"-p", "--", "a/b"}));
    EXPECT_EQ(start["cwd"], "");
}

// ---- detached runs

TEST(DetachedRun, ReturnsTheRunAndLeavesItRunning) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    // The run's working folder must exist before it starts.
    std::filesystem::create_directories(server.filesRoot() + "/logs");
    // The line is trimmed before it is sent; "/logs/" becomes the relative cwd "logs".
    auto launched = runTask(detached(api, "  sleep 0.3; echo \"$GREETING from $(basename \"$PWD\")\" \n", "/logs/",
                                     {{"GREETING", "hi"}}, Json{{"job_id", "j1"}, {"notify", {{"on", {"done"}}}}}));
    // The server names runs with a "run-" prefix, and a launched run has a log path.
    EXPECT_EQ(launched.runID.rfind("run-", 0), 0u);
    ASSERT_TRUE(launched.logPath);
    const Json start = streamRequests(server)[0]["ws"]["start"];
    // The start frame gains the shell line, persistence, the environment and the run policy; the
    // empty llm object adds no key.
    const Json expected = {{"cmd", "bash"},
                           {"args", Json::array()},
                           {"cwd", "logs"},
                           {"paths", Json::array()},
                           {"insert_token", "{sel}"},
                           {"append_paths", false},
                           {"stdin", ""},
                           {"interactive", false},
                           {"shell", true},
                           {"shell_line", "sleep 0.3; echo \"$GREETING from $(basename \"$PWD\")\""},
                           {"persist", true},
                           {"from_beginning", true},
                           {"env", {{"GREETING", "hi"}}},
                           {"run_policy", {{"job_id", "j1"}, {"notify", {{"on", {"done"}}}}}}};
    EXPECT_EQ(start, expected);
    // The client is gone by now; the run finishes on its own.
    EXPECT_TRUE(testQueue().runUntil([&] { return readFile(*launched.logPath) == "hi from logs\n"; }, kSettleLimit))
        << readFile(*launched.logPath);

    // Nothing optional: exactly the twelve fixed keys.
    runTask(detached(api, "true", "", {}, Json::object(), nullptr));
    EXPECT_EQ(streamRequests(server)[1]["ws"]["start"].size(), 12u);
}

TEST(DetachedRun, ARunOverBeforeItIsNamedOrNeverNamed) {
    peer::PeerServer server;
    auto api = streamAPI(server);
    auto start = [api](std::string line) { return detached(api, line); };
    // A real run that is over before the server names it.
    server.addRule(Json{{"path", "/ws/cmd"}, {"meta_delay", 1.5}});
    // A non-zero exit before the metadata fails, with the output "hello" as detail.
    EXPECT_EQ(anyFailureText(start("echo hello; exit 3")),
              "Run failed: command exited before run metadata arrived (exit 3): hello");
    // Over with 0 before it was named: it ran, and has no identity to give.
    server.addRule(Json{{"path", "/ws/cmd"}, {"meta_delay", 1.5}});
    // Exit 0 before any metadata is a success with an empty run id and no log path.
    EXPECT_EQ(runTask(start("echo hello")), (tarvo::RemoteCommandLaunchResult{"", std::nullopt, 0}));

    struct Case {
        Json steps;
        std::string text;
    };
    // Standard error, trimmed to "b", wins over standard output, and blank meta data adds nothing;
    // exit 255 with no output leaves the detail empty; an empty run id does not name the run, so
    // the later error frame decides.
    const Case cases[] = {
        {{frame("stdout", {{"data", "a\n"}}), frame("stderr", {{"data", " b "}}), frame("meta", {{"data", "  "}}),
          frame("exit", {{"code", 1}})},
         "Run failed: command exited before run metadata arrived (exit 1): b"},
        {{frame("exit", {{"code", 255}})}, "Run failed: command exited before run metadata arrived (exit 255): "},
        {{frame("meta", {{"run_id", ""}, {"data", "queued"}}), frame("error", {{"data", "no slots"}})},
         "Server error: no slots"},
    };
    for (const auto& c : cases) {
        script(server, c.steps);
        EXPECT_EQ(anyFailureText(start("true")), c.text);
    }

    // Metadata first: the call returns at once with it.
    script(server, {frame("meta", {{"run_id", " r7 "}})});
    auto launched = runTask(detached(api, "x"));
    // The run id comes back exactly as sent, spaces included; only a blank one counts as absent.
    EXPECT_EQ(launched, (tarvo::RemoteCommandLaunchResult{" r7 ", std::nullopt}));

    // A run that never names itself, with the limit shortened.
    auto quick = api;
    // A 0.4 s metadata limit on a copy, so the 10 s limit of the other tests cannot decide.
    quick.cmdStreamLimits.runMetadataSeconds = 0.4;
    // The server never sends the metadata, and the five-second sleep keeps the run going past the
    // limit.
    server.addRule(Json{{"path", "/ws/cmd"}, {"suppress_meta", true}});
    const auto t0 = std::chrono::steady_clock::now();
    // The metadata limit ends the launch before the command exits.
    EXPECT_EQ(anyFailureText(detached(quick, "sleep 5")), "Network error: Timed out waiting for durable run metadata.");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kShortLimitBound) << "the 10 s limit decided";
}

}  // namespace
