// The URL session's whole-task limit: a task that has not ended when the resource time-out
// passes fails with timedOut, even while each wait is well inside the per-request limit.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/net/NetTestSupport.h"
#include "tests/peer/RawPeer.h"
#include "tests/support/TempHome.h"

namespace {

using namespace net_test;
using namespace std::chrono_literals;
using platform::Async;
using platform::URL;
using platform::URLError;
using platform::URLRequest;
using platform::URLSession;
using platform::URLSessionDataResult;

Async<URLSessionDataResult> fetch(std::shared_ptr<URLSession> session, URLRequest request) {
    co_return co_await session->data(std::move(request));
}

Async<URLSessionDataResult> send(std::shared_ptr<URLSession> session, URLRequest request, URL file) {
    co_return co_await session->upload(std::move(request), std::move(file));
}

URLRequest post(const std::string& url) {
    URLRequest request(*URL::parse(url), {}, 30);
    request.httpMethod = "POST";
    return request;
}

TEST(URLSessionResourceTimeoutTest, WholeTaskLimitEndsAStalledReply) {
    peer::PeerServer server;
    server.addRule({{"path", "/slow"}, {"stall", true}, {"times", 0}});
    platform::URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 30;
    configuration.timeoutIntervalForResource = 0.5;
    auto session = URLSession::make(configuration);
    const auto start = std::chrono::steady_clock::now();
    auto error = captureFailure<URLError>(
        [&]() { return fetch(session, URLRequest(*URL::parse(server.baseURL() + "/slow"), {}, 30)); });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), URLError::timedOut);
    EXPECT_GE(elapsed, 400ms);
    EXPECT_LT(elapsed, 10s) << "the per-request limit of 30 s did not decide";

    // The default leaves an ordinary exchange alone.
    EXPECT_GT(platform::URLSessionConfiguration{}.timeoutIntervalForResource, 24 * 3600.0);
    auto result = runTask(
        [&]() { return fetch(URLSession::make(), URLRequest(*URL::parse(server.baseURL() + "/api/list?path="))); });
    ASSERT_TRUE(result.response);
}

// The reply's own limit starts once the request has gone out: a reply that trickles ends by it,
// while a large body over a slow link takes as long as it needs.
TEST(URLSessionResourceTimeoutTest, TheReplyLimitCountsFromTheEndOfTheRequest) {
    peer::RawPeer raw;
    platform::URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 30;
    configuration.timeoutIntervalForReply = 2;
    auto session = URLSession::make(configuration);

    // 1,000 bytes, one every 0.5 s: 500 s, were it not for the reply's limit.
    const auto start = std::chrono::steady_clock::now();
    auto error = captureFailure<URLError>([&]() {
        URLRequest request = post(raw.urlFor("trickle500") + "/emit");
        request.httpBody = std::vector<std::uint8_t>{'h', 'i'};
        return fetch(session, std::move(request));
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), URLError::timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s) << "the trickle decided, not the reply's limit";

    // 32 MiB to a server that takes none of it for 5 s, far more than the sockets hold, then all
    // of it as fast as it comes: the sending outlasts the reply's limit, which would have ended
    // it had it counted from the start. Once the last byte has gone out, only what the sockets
    // still hold is left to read, at full speed, before the answer: a few MiB, against a limit
    // of seconds that no load on the machine comes near.
    platform::URLSessionConfiguration patient = configuration;
    patient.timeoutIntervalForReply = 4;
    auto slowLink = URLSession::make(patient);
    tarvo_test::TempDir dir("reply-limit");
    const std::string file = writePatternFile((dir / "body.bin").string(), std::size_t(32) << 20);
    const auto sending = std::chrono::steady_clock::now();
    auto result =
        runTask([&]() { return send(slowLink, post(raw.urlFor("lateread5000") + "/emit"), URL::fileURL(file)); });
    ASSERT_TRUE(result.response);
    EXPECT_GT(std::chrono::steady_clock::now() - sending,
              std::chrono::duration<double>(patient.timeoutIntervalForReply));
    EXPECT_EQ(result.response->statusCode, 201);
}

}  // namespace
