// The URL-session stand-in over real loopback sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/crypto/Sha256.h"
#include "tests/net/NetTestSupport.h"

namespace {

using namespace net_test;
using platform::Async;
using platform::URL;
using platform::URLError;
using platform::URLRequest;
using platform::URLSession;
using platform::URLSessionDataResult;

// Dereferences the parse result without a check, so every URL passed here must parse; the
// remaining URLRequest arguments keep their defaults.
URLRequest requestFor(const std::string& url) { return URLRequest(*URL::parse(url)); }

// Wraps session->data in a coroutine, so runTask, startTask and captureFailure can each take a
// callable that returns an Async.
Async<URLSessionDataResult> fetch(std::shared_ptr<URLSession> session, URLRequest request) {
    co_return co_await session->data(std::move(request));
}

// The lambda copies the session pointer and the request, so the body does not depend on this
// frame. Returns the URLError's code, or 0 when nothing was thrown, in which case captureFailure
// has already failed the test.
std::int64_t failureCode(std::shared_ptr<URLSession> session, URLRequest request) {
    auto error = captureFailure<URLError>([session, request]() { return fetch(session, request); });
    return error ? error->code() : 0;
}

// A request to a path the server never answers, started on the queue and seen by the server.
platform::TaskHandle<URLSessionDataResult> startStalledRequest(peer::PeerServer& server,
                                                               std::shared_ptr<URLSession> session,
                                                               platform::MainQueue& queue) {
    // The stall rule makes the server take the request and never answer, so the task stays in
    // flight until something on the client ends it.
    server.addRule({{"path", "/slow"}, {"stall", true}});
    // startTask returns the handle at once without running the request to completion. The lambda
    // holds server by reference, so the server must outlive the task.
    auto task = platform::startTask(
        queue.executor(), [&server, session]() { return fetch(session, requestFor(server.baseURL() + "/slow")); });
    // Pumps the queue until the server has recorded exactly one request to /slow, or 10 s pass.
    // The callers then cancel or invalidate a request that is known to be in flight rather than
    // one not yet sent. runUntil's result is not checked here.
    queue.runUntil([&] { return server.requestsTo("/slow").size() == 1; }, 10000ms);
    return task;
}

// The 302 comes back to the caller as an ordinary response, with its headers and body.
TEST(URLSessionTest, ReturnsEveryStatusAndNeverFollowsRedirects) {
    peer::PeerServer server;
    server.addRule({{"path", "/moved"},
                    {"status", 302},
                    {"headers", {{"Location", server.baseURL() + "/elsewhere"}, {"X-Mixed-Case", "v"}}},
                    {"body", "see elsewhere"}});
    auto session = URLSession::make();
    auto result = runTask([&]() { return fetch(session, requestFor(server.baseURL() + "/moved")); });
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->statusCode, 302);
    // value() finds headers regardless of case: "location" finds Location, and "X-MIXED-CASE"
    // finds X-Mixed-Case.
    EXPECT_EQ(result.response->value("location"), server.baseURL() + "/elsewhere");
    EXPECT_EQ(result.response->value("X-MIXED-CASE"), "v");
    EXPECT_EQ(std::string(result.data.begin(), result.data.end()), "see elsewhere");
    // A single recorded request proves the client never went on to /elsewhere.
    EXPECT_EQ(server.requests().size(), 1u) << "the redirect must not be followed";
}

TEST(URLSessionTest, SendsMethodHeadersAndBodyWithItsOwnFraming) {
    peer::PeerServer server;
    auto session = URLSession::make();
    URLRequest request = requestFor(server.baseURL() + "/probe?a=1&b=x%20y");
    request.httpMethod = "PUT";
    request.setValue("first", "X-Thing");
    // The second setValue replaces the first even though the name is spelled differently, so the
    // server sees only "second".
    request.setValue("second", "x-thing");      // replaces, whatever the spelling
    // The caller's 999 is dropped. The server sees 10, the length of "hello body".
    request.setValue("999", "Content-Length");  // the connection's framing is never the caller's
    const std::string body = "hello body";
    request.httpBody = std::vector<std::uint8_t>(body.begin(), body.end());
    // The result is discarded; only what the server recorded is checked.
    runTask([&]() { return fetch(session, request); });

    auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    const auto& r = recorded[0];
    EXPECT_EQ(r["method"], "PUT");
    // Path and query are recorded separately, and the query keeps its percent-encoding exactly as
    // given.
    EXPECT_EQ(r["path"], "/probe");
    EXPECT_EQ(r["query"], "a=1&b=x%20y");
    EXPECT_EQ(r["body_text"], body);
    EXPECT_EQ(recordedHeader(r, "X-Thing"), "second");
    EXPECT_EQ(recordedHeader(r, "Content-Length"), std::to_string(body.size()));
    // Host carries the loopback address together with the server's own port.
    EXPECT_EQ(recordedHeader(r, "Host"), "127.0.0.1:" + std::to_string(server.port()));
}

TEST(URLSessionTest, RefusesHeaderInjectionBeforeAnythingIsSent) {
    peer::PeerServer server;
    auto session = URLSession::make();
    // The values contain CR and LF, CR alone, LF alone, or an embedded NUL (the length 8 keeps the
    // NUL and the "byte" after it). The names contain a space or a colon.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"X-File-Name", "a.txt\r\nX-Injected: 1"},
        {"X-File-Name", "line\nbreak"},
        {"X-File-Name", "carriage\rreturn"},
        {"X-File-Name", std::string("nul\0byte", 8)},
        {"Bad Name", "value"},
        {"X-Colon:", "value"},
    };
    for (const auto& [name, value] : cases) {
        URLRequest request = requestFor(server.baseURL() + "/probe");
        // setValue takes the value first and the header name second.
        request.setValue(value, name);
        auto error = captureFailure<URLError>([&]() { return fetch(session, request); });
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->code(), URLError::badURL) << name;
        // The message has to say that the request was not sent, not merely that it failed.
        EXPECT_NE(error->localizedDescription().find("was not sent"), std::string::npos)
            << error->localizedDescription();
    }
    // None of the six cases reached the server.
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST(URLSessionTest, ConnectionFailuresCarryThePlatformCodes) {
    auto session = sessionWithTimeout(30);  // a slow resolver must still answer "not found"
    // unusedPort gives a port with no listener, so the connection is refused rather than timing
    // out.
    const std::string refused = "http://127.0.0.1:" + std::to_string(peer::PeerServer::unusedPort()) + "/";
    EXPECT_EQ(failureCode(session, requestFor(refused)), URLError::cannotConnectToHost);
    // The .invalid top-level domain is reserved and never resolves.
    EXPECT_EQ(failureCode(session, requestFor("http://no-such-host.invalid/")), URLError::cannotFindHost);
    // Any scheme other than the supported ones fails before a connection is made.
    EXPECT_EQ(failureCode(session, requestFor("ftp://127.0.0.1/")), URLError::unsupportedURL);
    EXPECT_EQ(URLError(URLError::cannotConnectToHost).localizedDescription(), "Could not connect to the server.");
}

TEST(URLSessionTest, ServerThatNeverAnswersTimesOutAtTheSessionsLimit) {
    peer::PeerServer server;
    server.addRule({{"path", "/slow"}, {"stall", true}});
    // The session's request limit is 0.5 s, so the stalled reply ends long before runTask's own
    // limit.
    auto session = sessionWithTimeout(0.5);
    const auto start = std::chrono::steady_clock::now();
    // Another limit (a default session's minute) would outlast the task's own limit, which
    // fails the capture with another error.
    auto error = captureFailure<URLError>([&]() { return fetch(session, requestFor(server.baseURL() + "/slow")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), URLError::timedOut);
    EXPECT_EQ(error->localizedDescription(), "The request timed out.");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);  // a timer never fires early
}

TEST(URLSessionTest, ServerClosingWithoutAReplyIsALostConnection) {
    peer::PeerServer server;
    server.addRule({{"path", "/drop"}, {"close", true}});
    // The close rule makes the server drop the connection without writing a response.
    EXPECT_EQ(failureCode(URLSession::make(), requestFor(server.baseURL() + "/drop")), URLError::networkConnectionLost);
}

TEST(URLSessionTest, ReplyBodyAboveTheSessionsMaximumIsRefused) {
    peer::PeerServer server;
    // The 5,000-byte body exceeds the 1,000-byte maximum set below, so the read is refused.
    server.addRule({{"path", "/big"}, {"body", std::string(5000, 'x')}});
    platform::URLSessionConfiguration configuration;
    configuration.maximumResponseBodyBytes = 1000;
    EXPECT_EQ(failureCode(URLSession::make(configuration), requestFor(server.baseURL() + "/big")),
              URLError::dataLengthExceedsMaximum);
}

TEST(URLSessionTest, CancellingTheAwaitingTaskEndsTheRequestPromptly) {
    peer::PeerServer server;
    auto session = URLSession::make();
    platform::MainQueue& queue = testQueue();
    auto task = startStalledRequest(server, session, queue);
    // The request has already reached the server, so the cancellation ends a request that is in
    // flight.
    task.cancel();
    // Well before the session's request limit of a minute: the cancellation ended it.
    ASSERT_TRUE(queue.runUntil([&] { return task.isDone(); }, 20000ms));
    try {
        // result() rethrows the task's failure. Only a URLError is caught; any other exception
        // escapes and fails the test.
        task.result();
        ADD_FAILURE() << "a cancelled request succeeded";
    } catch (const URLError& e) {
        EXPECT_EQ(e.code(), URLError::cancelled);
        EXPECT_EQ(e.localizedDescription(), "cancelled");
    }
}

TEST(URLSessionTest, InvalidateAndCancelEndsRunningTasksAndRefusesNewOnes) {
    peer::PeerServer server;
    auto session = URLSession::make();
    platform::MainQueue& queue = testQueue();
    auto task = startStalledRequest(server, session, queue);
    // Ends the stalled task without cancelling the task handle itself.
    session->invalidateAndCancel();
    ASSERT_TRUE(queue.runUntil([&] { return task.isDone(); }, 5000ms));
    EXPECT_THROW(task.result(), URLError);
    // After invalidation, a new request fails with cancelled instead of being sent.
    EXPECT_EQ(failureCode(session, requestFor(server.baseURL() + "/probe")), URLError::cancelled);
}

// Records every body-progress callback with the thread it ran on.
struct RecordingDelegate : platform::URLSessionTaskDelegate {
    // sent is the number of bytes in this one callback, total is the running count, and expected
    // is the whole body size; the test loop checks how these relate.
    struct Call {
        std::int64_t sent, total, expected;
        std::thread::id thread;
    };
    // The callbacks run on threads other than the test's, so every push into calls takes the lock.
    std::mutex mutex;
    std::vector<Call> calls;
    void didSendBodyData(URLSession&, std::int64_t sent, std::int64_t total, std::int64_t expected) override {
        std::lock_guard lock(mutex);
        calls.push_back({sent, total, expected, std::this_thread::get_id()});
    }
};

TEST(URLSessionTest, UploadStreamsAFileAndReportsProgressOffTheCallersThread) {
    peer::PeerServer server;
    // 3,145,745 bytes, which is 17 bytes past 3 MiB.
    const std::size_t size = 3 * 1024 * 1024 + 17;
    // The file is written under the server's root and read back later, so the received body can be
    // compared with it.
    const std::string path = writePatternFile(server.root() + "/upload.bin", size);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::make();
    URLRequest request = requestFor(server.baseURL() + "/emit");
    request.httpMethod = "POST";
    request.setValue("upload.bin", "X-File-Name");
    // The token taken from the server's options is sent in X-Auth-Token; with it, /emit answers
    // 201 below.
    request.setValue(server.options().receptionistToken, "X-Auth-Token");
    auto result = runTask([&]() -> Async<URLSessionDataResult> {
        URL file = URL::fileURL(path);
        co_return co_await session->upload(request, file, delegate);
    });
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->statusCode, 201);

    const auto recorded = server.requestsTo("/emit");
    ASSERT_EQ(recorded.size(), 1u);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The server records only the size and the SHA-256 of the body it received, so these are
    // compared with the bytes of the file.
    EXPECT_EQ(recorded[0]["body_size"], size);
    EXPECT_EQ(recorded[0]["body_sha256"], platform::SHA256::hexDigest(bytes));
    EXPECT_EQ(recordedHeader(recorded[0], "Content-Length"), std::to_string(size));

    // At least two callbacks, so the body went out in more than one piece.
    ASSERT_GE(delegate->calls.size(), 2u);
    std::int64_t previous = 0;
    std::int64_t sum = 0;
    // The totals must form a running sum of the sent amounts. For example, totals of 1000 and then
    // 3000 mean the second call reported 2000 bytes.
    for (const auto& call : delegate->calls) {
        EXPECT_NE(call.thread, std::this_thread::get_id()) << "callbacks never run on the caller's thread";
        EXPECT_EQ(call.expected, static_cast<std::int64_t>(size));
        EXPECT_GT(call.total, previous);
        EXPECT_EQ(call.total - previous, call.sent);
        previous = call.total;
        sum += call.sent;
    }
    // Both the last total and the sum of sent amounts equal the file size, so no byte was reported
    // twice or left out.
    EXPECT_EQ(previous, static_cast<std::int64_t>(size));
    EXPECT_EQ(sum, static_cast<std::int64_t>(size));
}

TEST(URLSessionTest, UploadOfAMissingFileFailsBeforeConnecting) {
    peer::PeerServer server;
    auto session = URLSession::make();
    URLRequest request = requestFor(server.baseURL() + "/emit");
    request.httpMethod = "POST";
    auto error = captureFailure<URLError>([&]() -> Async<URLSessionDataResult> {
        URL file = URL::fileURL(server.root() + "/missing.bin");
        // The file does not exist. The upload fails with fileDoesNotExist, and the server
        // recording no request shows the failure came before any connection.
        co_return co_await session->upload(request, file);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), URLError::fileDoesNotExist);
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST(URLSessionTest, HttpsVerifiesTheServersCertificate) {
    peer::PeerServer::Options options;
    options.tls = true;
    peer::PeerServer server(options);
    ASSERT_EQ(server.baseURL().rfind("https://", 0), 0u);

    // Signed by nobody the system trusts: refused.
    auto error =
        captureFailure<URLError>([&]() { return fetch(URLSession::make(), requestFor(server.baseURL() + "/probe")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), URLError::serverCertificateUntrusted);
    // The message names the host that was refused.
    EXPECT_NE(error->localizedDescription().find("127.0.0.1"), std::string::npos);
    // The handshake is refused, so no HTTP request ever reaches the server.
    EXPECT_EQ(server.requests().size(), 0u);

    // Trusted through the session's configuration: the exchange goes through, by address and
    // by name.
    platform::URLSessionConfiguration configuration;
    // The server's own certificate file is added to the certificates the session trusts.
    configuration.additionalTrustedCertificateFiles = {server.certificateFile()};
    auto trusting = URLSession::make(configuration);
    // Both spellings of the host have to pass verification against the same certificate.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        auto result = runTask([&]() {
            return fetch(trusting, requestFor("https://" + host + ":" + std::to_string(server.port()) + "/probe"));
        });
        ASSERT_TRUE(result.response) << host;
        // Any HTTP status shows that the TLS exchange completed; here /probe answers 404.
        EXPECT_EQ(result.response->statusCode, 404) << host;
    }
    // Only the two trusted exchanges were recorded, not the refused one.
    EXPECT_EQ(server.requestsTo("/probe").size(), 2u);
}

}  // namespace
