// The HTTP transport and the REST API client, against the loopback server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TarvoShareExtension/Remote/RemoteAPI.h"
#include "TarvoShareExtension/Remote/URLSessionHTTPTransport.h"
#include "tests/remote/RemoteTestSupport.h"

namespace {

using namespace remote_test;
using platform::Async;
using platform::Json;
using platform::URL;
using tarvo::HTTPRequest;
using tarvo::HTTPResponse;
using tarvo::RemoteAPI;
using tarvo::RemoteFailure;
using tarvo::TransportError;

// ---- errors and URL building (no network)

TEST(TransportErrorTest, Texts) {
    // A missing or empty message both give the bare status; only a non-empty message is appended
    // after a colon.
    EXPECT_EQ(TransportError::httpStatus(404, std::nullopt).errorDescription(), "HTTP 404");
    EXPECT_EQ(TransportError::httpStatus(404, "").errorDescription(), "HTTP 404");
    EXPECT_EQ(TransportError::httpStatus(409, "exists").errorDescription(), "HTTP 409: exists");
    EXPECT_EQ(TransportError::network("timed out").errorDescription(), "Network error: timed out");
    EXPECT_EQ(TransportError::badResponse().errorDescription(), "Bad response");
    EXPECT_EQ(TransportError::cancelled().errorDescription(), "Cancelled");
    // A transport failure keeps the transport's own text; a server failure prefixes the server's
    // message with "Server error: ".
    EXPECT_EQ(RemoteFailure::transport(TransportError::network("x")).errorDescription(), "Network error: x");
    EXPECT_EQ(RemoteFailure::server("disk full").errorDescription(), "Server error: disk full");
    EXPECT_EQ(RemoteFailure::decoding().errorDescription(), "Could not decode response");
    EXPECT_EQ(RemoteFailure::auth().errorDescription(), "Authentication failed");
    EXPECT_EQ(RemoteFailure::badURL().errorDescription(), "Bad URL");
}

// The cases expect that when the relative part starts with a slash, every trailing slash of the
// base is dropped ("//" gives "/api/list"). Otherwise a slash is added only when the base lacks
// one, and inner double slashes stay.
TEST(RemoteAPITest, JoinPathAddsAndRemovesExactlyOneSlash) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"", "/api/list", "/api/list"},
        {"/", "/api/list", "/api/list"},
        {"//", "/api/list", "/api/list"},
        {"/srv", "/api/list", "/srv/api/list"},
        {"/srv/", "/api/list", "/srv/api/list"},
        {"/srv//", "api/list", "/srv//api/list"},
        {"/a//b", "x", "/a//b/x"},
    };
    for (const auto& [base, rel, expected] : cases) {
        EXPECT_EQ(RemoteAPI::joinPath(base, rel), expected) << base << " + " << rel;
    }
}

TEST(RemoteAPITest, BuildsHTTPAndWebSocketURLs) {
    // Every client here uses the token "t"; only the base URL varies.
    auto api = [](const std::string& base) { return makeAPI(base, "t"); };
    EXPECT_EQ(api("http://h:8080/srv/").buildURL("/api/list").absoluteString(), "http://h:8080/srv/api/list");
    EXPECT_EQ(api("http://h").buildURL("/api/list").absoluteString(), "http://h/api/list");
    // A base query stays for a call without query items and gives way to one with them.
    EXPECT_EQ(api("http://h/srv?keep=1").buildURL("/api/jobs/submit").absoluteString(),
              "http://h/srv/api/jobs/submit?keep=1");
    // A query item replaces the base's `keep=1` query rather than joining it, and the value is
    // percent-encoded: space becomes %20 and & becomes %26.
    EXPECT_EQ(api("http://h/srv?keep=1").buildURL("/api/list", {{"path", "a b&c"}}).absoluteString(),
              "http://h/srv/api/list?path=a%20b%26c");
    // The scheme is matched without regard to case: HTTPS becomes wss, http becomes ws, and any
    // other scheme is kept as it is.
    EXPECT_EQ(api("HTTPS://h/x").buildWSURL("/ws/cmd").scheme(), "wss");
    EXPECT_EQ(api("http://h/x").buildWSURL("/ws/cmd").absoluteString(), "ws://h/x/ws/cmd");
    EXPECT_EQ(api("ftp://h/x").buildWSURL("/ws/cmd").scheme(), "ftp");
    EXPECT_EQ(api("http://h").authHeader(), (std::map<std::string, std::string>{{"Authorization", "Bearer t"}}));
    // An empty token still yields an Authorization header, with nothing after "Bearer ".
    EXPECT_EQ(makeAPI("http://h", "").authHeader().at("Authorization"), "Bearer ");
}

// ---- the transport over loopback

Async<HTTPResponse> send(std::shared_ptr<tarvo::HTTPTransport> transport, HTTPRequest request) {
    // Wraps the transport call in a coroutine so `runTask` can drive it; the request is moved into
    // the coroutine frame.
    co_return co_await transport->send(std::move(request));
}

TEST(URLSessionHTTPTransportTest, ReturnsErrorRepliesUnchangedWithLowercasedHeaderNames) {
    peer::PeerServer server;
    server.addRule({{"path", "/boom"},
                    {"status", 500},
                    {"headers", {{"X-Custom-Header", "Value"}}},
                    {"json", {{"error", "disk full"}}}});
    // The bare transport is used without the API client, so a 500 comes back as a response and not
    // as a failure.
    auto transport = std::make_shared<tarvo::URLSessionHTTPTransport>(platform::URLSession::make());
    auto response = runTask([&]() {
        return send(transport, HTTPRequest{"GET", *URL::parse(server.baseURL() + "/boom"), {}, std::nullopt});
    });
    EXPECT_EQ(response.status, 500);
    // Header names come back lowercased, with values kept as sent; the original-case key is
    // absent.
    EXPECT_EQ(response.headers.at("x-custom-header"), "Value");
    EXPECT_EQ(response.headers.count("X-Custom-Header"), 0u);
    EXPECT_EQ(response.headers.at("content-type"), "application/json");
    EXPECT_EQ(std::string(response.data.begin(), response.data.end()), R"({"error": "disk full"})");

    // No headers of the caller's own and no body: none go out.
    const auto recorded = server.requestsTo("/boom");
    ASSERT_EQ(recorded.size(), 1u);
    // The request was built with no headers, so the transport adds no Authorization of its own.
    EXPECT_FALSE(recordedHeader(recorded[0], "Authorization"));
    EXPECT_FALSE(recordedHeader(recorded[0], "Content-Length"));
    // A `nullopt` body sends no Content-Length and zero body bytes.
    EXPECT_EQ(recorded[0]["body_size"], 0);
}

// ---- the REST calls over loopback

class RemoteAPILoopbackTest : public ::testing::Test {
protected:
    peer::PeerServer server;

    // Runs `list("/")` and returns its failure text. The session parameter lets a test pass one
    // with a short timeout.
    std::string listFailure(std::shared_ptr<platform::URLSession> session = platform::URLSession::make()) {
        auto api = makeAPI(server, std::move(session));
        return failureText<RemoteFailure>([api]() { return api.list("/"); });
    }
};

TEST_F(RemoteAPILoopbackTest, ListsAndStatsRealFiles) {
    // `filesRoot()` is the folder the server lists: one directory and one file are created here.
    std::filesystem::create_directories(server.filesRoot() + "/photos");
    std::ofstream(server.filesRoot() + "/run.sh") << "echo hi\n";
    // `owner_all` includes the execute bit, which the listing must report as `executable`.
    std::filesystem::permissions(server.filesRoot() + "/run.sh", std::filesystem::perms::owner_all);
    auto api = makeAPI(server);

    // An empty path lists the root; the test expects the directory before the file.
    auto listing = runTask([api]() { return api.list(""); });
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[0].id(), "dir:photos");
    EXPECT_EQ(listing.entries[1].name, "run.sh");
    // "echo hi\n" is 8 bytes, so size 8 checks that sizes are reported in bytes.
    EXPECT_EQ(listing.entries[1].size, 8);
    EXPECT_TRUE(listing.entries[1].executable);

    auto stat = runTask([api]() { return api.stat("run.sh"); });
    EXPECT_EQ(stat.type, "file");
    EXPECT_EQ(stat.size, 8);
    EXPECT_EQ(stat.ok, true);

    const auto recorded = server.requestsTo("/api/list");
    ASSERT_EQ(recorded.size(), 1u);
    // An empty path is still sent, as `path=` with an empty value.
    EXPECT_EQ(recorded[0]["query"], "path=");
    EXPECT_EQ(recordedHeader(recorded[0], "Authorization"), "Bearer " + server.options().token);
}

TEST_F(RemoteAPILoopbackTest, PathPrefixOfTheBaseURLAndItsQuery) {
    std::filesystem::create_directories(server.filesRoot() + "/a b/ü");
    // The base has both a path prefix and a query. Because `list` adds a query item, `keep=1` is
    // dropped, as in the URL test above.
    auto api = makeAPI(server.baseURL() + "/srv/?keep=1", server.options().token);
    runTask([api]() { return api.list("a b/ü"); });
    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]["path"], "/srv/api/list");
    // The space and the non-ASCII letter arrive at the server exactly as given once decoded.
    EXPECT_EQ(recorded[0]["query_items"], Json::parse(R"([["path", "a b/ü"]])"));
}

TEST_F(RemoteAPILoopbackTest, ErrorRepliesBecomeTheirFailures) {
    struct Case {
        int status;
        Json rule;  // body part of the rule
        std::string text;
    };
    // 401 and 403 mean authentication failure whatever their body. A message comes from `detail`,
    // `message` or a string `error` (the 7 is skipped for `detail`). A 404 gives "HTTP 404: …"
    // while a 500 or a 302 gives "Server error: …". An empty message, an HTML body or a JSON array
    // leaves only "HTTP n".
    const std::vector<Case> cases = {
        {401, {{"json", {{"error", "no"}}}}, "Authentication failed"},
        {403, {{"json", {{"error", "forbidden"}}}}, "Authentication failed"},
        {404, {{"json", {{"detail", "no such file"}}}}, "HTTP 404: no such file"},
        {404, {{"body", ""}}, "HTTP 404"},
        {405, {{"json", {{"error", ""}}}}, "HTTP 405"},
        {500, {{"json", {{"error", 7}, {"detail", "disk full"}}}}, "Server error: disk full"},
        {500, {{"json", {{"message", "m"}}}}, "Server error: m"},
        {500, {{"body", ""}}, "HTTP 500"},
        {500, {{"json", {{"error", ""}}}}, "HTTP 500"},
        {502, {{"body", "<html>bad gateway</html>"}}, "HTTP 502"},
        {503, {{"json", Json::array({"error"})}}, "HTTP 503"},
        {302, {{"headers", {{"Location", "http://127.0.0.1:1/api/list"}}}}, "HTTP 302"},
        {302, {{"json", {{"error", "moved"}}}}, "Server error: moved"},
    };
    for (const auto& c : cases) {
        Json rule = c.rule;
        rule["path"] = "/api/list";
        rule["status"] = c.status;
        // Each case adds a new rule for the same path; `listFailure` builds a fresh client for
        // each.
        server.addRule(rule);
        EXPECT_EQ(listFailure(), c.text) << c.status << " " << c.rule.dump();
    }
    EXPECT_EQ(server.requests().size(), cases.size()) << "a redirect must not be followed";
}

TEST_F(RemoteAPILoopbackTest, WrongTokenIsAnAuthenticationFailure) {
    // The server's rejection of a token it does not know maps to the same text as a 401 or 403.
    auto api = makeAPI(server.baseURL(), "wrong");
    EXPECT_EQ(failureText<RemoteFailure>([api]() { return api.stat("x"); }), "Authentication failed");
}

TEST_F(RemoteAPILoopbackTest, RepliesThatDoNotDecode) {
    // Each reply breaks one rule: a missing `executable`, a fractional `mtime`, a string `size`, a
    // missing or null `path`, or a top-level array.
    const std::vector<Json> listReplies = {
        Json::parse(R"({"path": "/", "entries": [{"name": "a", "type": "file", "size": 1, "mtime": 2}]})"),
        Json::parse(
            R"({"path": "/", "entries": [{"name": "a", "type": "file", "size": 1, "mtime": 2.5, "executable": false}]})"),
        Json::parse(
            R"({"path": "/", "entries": [{"name": "a", "type": "file", "size": "1", "mtime": 2, "executable": false}]})"),
        Json::parse(R"({"entries": []})"),
        Json::parse(R"({"path": null, "entries": []})"),
        Json::parse(R"([])"),
    };
    for (const auto& reply : listReplies) {
        server.addRule({{"path", "/api/list"}, {"json", reply}});
        EXPECT_EQ(listFailure(), "Could not decode response") << reply.dump();
    }
    server.addRule({{"path", "/api/list"}, {"body", "not json"}});
    EXPECT_EQ(listFailure(), "Could not decode response");

    // Unknown keys are ignored; a whole-number float is still an integer.
    server.addRule({{"path", "/api/list"},
                    {"json", Json::parse(R"({"path": "/", "extra": 1, "entries": [{"name": "a", "type": "file",
                        "size": 1.0, "mtime": 2, "executable": false, "owner": "me"}]})")}});
    auto api = makeAPI(server);
    auto listing = runTask([api]() { return api.list("/"); });
    ASSERT_EQ(listing.entries.size(), 1u);
    // A size of 1.0 is accepted as the integer 1, and the extra keys leave the entry unchanged.
    EXPECT_EQ(listing.entries[0], (tarvo::Entry{"a", "file", 1, 2, false}));
}

// A listing is read entry by entry in place, never as a document; it must come to what the
// document says, where a key comes twice (the later value counts) or a bad value is replaced.
TEST(DirListResponseTest, ReadInPlaceAsTheDocumentReadsIt) {
    // 600 levels of nesting must be refused by both readers, whether the nesting is the whole body
    // or sits under an unrelated key.
    const std::string nested600 = std::string(600, '[') + std::string(600, ']');
    const std::string entry = R"({"name":"a","type":"dir","size":1,"mtime":2,"executable":true})";
    // Each body is paired with whether it decodes. Key order is free, and of duplicate keys the
    // later one counts even when the earlier one was invalid. Unknown keys may hold any nesting,
    // and 1e3 is a whole number. Out-of-range, fractional, missing or null values fail, as do
    // trailing or truncated text and an empty body.
    const std::vector<std::pair<std::string, bool>> bodies = {
        {R"({"path":"p","entries":[)" + entry + "," + entry + "]}", true},
        {R"({"entries":[],"path":"p"})", true},
        {R"({"path":1,"path":"p","entries":[]})", true},
        {R"({"path":"p","entries":[1],"entries":[)" + entry + "]}", true},
        {R"({"path":"p","entries":[)" + entry + R"(],"entries":null})", false},
        {R"({"path":"p","path":{"a":"b"},"entries":[]})", false},
        {R"({"path":"p","entries":{"a":[]}})", false},
        {R"({"path":"p","entries":[{"name":"a","name":7,"type":"dir","size":1,"mtime":2,"executable":true}]})", false},
        {R"({"path":"p","entries":[{"name":7,"name":"a","type":"dir","size":1e3,"mtime":-2,"executable":false,)"
         R"("x":{"y":[1,{"z":null}]}}]})",
         true},
        {R"({"path":"p","entries":[{"name":"a","type":"dir","size":18446744073709551615,"mtime":2,)"
         R"("executable":true}]})",
         false},
        {R"({"path":"p","entries":[{"name":"a","type":"dir","size":1.5,"mtime":2,"executable":true}]})", false},
        {R"({"path":"p","entries":[{"name":"a","type":"dir","size":1,"mtime":2}]})", false},
        {R"({"path":"p","entries":[{"name":"a","type":"dir","size":1,"mtime":2,"executable":null}]})", false},
        {R"({"path":"p","entries":[[],)" + entry + "]}", false},
        {R"({"nested":{"entries":[1],"path":2},"path":"p","entries":[]})", true},
        {R"([{"path":"p","entries":[]}])", false},
        {R"("text")", false},
        {R"({"path":"p","entries":[]} trailing)", false},
        {R"({"path":"p","entries":[)", false},
        {R"({"path":"p","entries":[{"name":"a","type":"dir","size":1e999,"mtime":2,"executable":true}]})", false},
        {nested600, false},
        {R"({"path":"p","x":)" + nested600 + R"(,"entries":[]})", false},
        {"", false},
    };
    // Any `std::exception` becomes `nullopt`, so the two readers are compared by outcome and not
    // by which exception they throw.
    auto outcome = [](auto read) -> std::optional<tarvo::DirListResponse> {
        try {
            return read();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    for (const auto& [body, decodes] : bodies) {
        const auto document = outcome([&] { return tarvo::DirListResponse::fromJson(platform::parseJson(body)); });
        // `SIZE_MAX` removes the entry bound, so only the reading itself is compared.
        const auto inPlace = outcome([&] { return tarvo::DirListResponse::decode(body, SIZE_MAX); });
        EXPECT_EQ(document.has_value(), decodes) << body;
        // Both must fail together or produce equal listings.
        EXPECT_EQ(inPlace, document) << body;
    }
    // The bound on entries ends the reading as soon as it is passed.
    const std::string two = R"({"path":"p","entries":[)" + entry + "," + entry + R"(,oops})";
    // The body is malformed only after its second entry, so throwing `FolderListingTooLarge` under
    // a bound of 1 shows the check fires at that entry before the bad tail is reached.
    EXPECT_THROW(tarvo::DirListResponse::decode(two, 1), tarvo::FolderListingTooLarge);
}

// The bounds of a listing: a body as long as the bound and as many entries as the bound are
// read; a byte or an entry more is refused with a text that says which.
TEST_F(RemoteAPILoopbackTest, AListingPastItsBoundsIsRefused) {
    // Builds `count` entries, each named by one letter repeated `nameLength` times: 'a' for the
    // first, 'b' for the next.
    auto listing = [](std::size_t nameLength, int count) {
        std::string body = R"({"path":"","entries":[)";
        for (int i = 0; i < count; ++i) {
            if (i > 0) body += ",";
            body += R"({"name":")" + std::string(nameLength, static_cast<char>('a' + i)) +
                    R"(","type":"dir","size":1,"mtime":2,"executable":false})";
        }
        return body + "]}";
    };
    // `overhead` is a one-entry listing with an empty name, so `listing(n, 1)` is exactly
    // `overhead + n` bytes; `listing(1024 - overhead, 1)` is therefore 1024 bytes.
    const std::size_t overhead = listing(0, 1).size();
    auto api = makeAPI(server);
    // Small limits keep the test bodies small while still crossing both bounds.
    api.listingLimits = {.bodyBytes = 1024, .entries = 2};
    struct Case {
        std::string body;
        std::string failure;  // "" for a listing read whole
    };
    const std::vector<Case> cases = {
        {listing(1024 - overhead, 1), ""},
        {listing(1025 - overhead, 1), "The folder's listing is larger than 1 KB: too large to show."},
        {listing(1, 2), ""},
        {listing(1, 3), "The folder holds more than 2 entries: too many to show."},
    };
    for (const auto& c : cases) {
        server.addRule({{"path", "/api/list"}, {"body", c.body}});
        if (c.failure.empty()) {
            // Among the cases that are read whole, only the single long-name listing is over 1000
            // bytes; the two-entry one is short.
            EXPECT_EQ(runTask([api]() { return api.list(""); }).entries.size(), c.body.size() > 1000 ? 1u : 2u);
        } else {
            EXPECT_EQ(failureText<tarvo::FolderListingTooLarge>([api]() { return api.list(""); }), c.failure);
        }
    }
}

TEST_F(RemoteAPILoopbackTest, StatWithOnlyTheRequiredKeys) {
    // Only `path` and `type` are present, and a null `size` is read as absent.
    server.addRule({{"path", "/api/stat"}, {"json", {{"path", "a"}, {"type", "file"}, {"size", nullptr}}}});
    auto api = makeAPI(server);
    auto stat = runTask([api]() { return api.stat("a"); });
    EXPECT_EQ(stat, (tarvo::FileStatResponse{std::nullopt, "a", "file", std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt}));
}

TEST_F(RemoteAPILoopbackTest, TransportFailuresKeepTheirPlatformTexts) {
    // Nothing listens on an unused port, so the connection is refused with the platform's own
    // text.
    auto refused = makeAPI("http://127.0.0.1:" + std::to_string(peer::PeerServer::unusedPort()), "t");
    EXPECT_EQ(failureText<RemoteFailure>([refused]() { return refused.list("/"); }),
              "Network error: Could not connect to the server.");

    server.addRule({{"path", "/api/list"}, {"stall", true}});
    // A stalled reply with a 0.4-second session timeout gives the platform's timeout text.
    EXPECT_EQ(listFailure(sessionWithTimeout(0.4)), "Network error: The request timed out.");

    server.addRule({{"path", "/api/list"}, {"close", true}});
    // A connection the server closes gives the platform's lost-connection text.
    EXPECT_EQ(listFailure(), "Network error: The network connection was lost.");
}

TEST_F(RemoteAPILoopbackTest, CancellationMidRequestIsCancelled) {
    server.addRule({{"path", "/api/stat"}, {"stall", true}});
    auto api = makeAPI(server);
    platform::MainQueue& queue = testQueue();
    // The call runs as a task on the test queue so it can be cancelled from outside.
    auto task = platform::startTask(queue.executor(), [api]() { return api.stat("x"); });
    // Waiting until the server has recorded the request makes the cancel hit a request in flight,
    // not one not yet sent.
    queue.runUntil([&] { return server.requestsTo("/api/stat").size() == 1; }, 10000ms);
    task.cancel();
    // The task must finish within 3 seconds of the cancel.
    ASSERT_TRUE(queue.runUntil([&] { return task.isDone(); }, 3000ms));
    try {
        // `result()` must rethrow; a cancelled call surfaces as a transport failure of kind
        // `cancelled`.
        task.result();
        ADD_FAILURE() << "a cancelled call succeeded";
    } catch (const RemoteFailure& e) {
        ASSERT_EQ(e.kind(), RemoteFailure::Kind::transport);
        EXPECT_EQ(e.transportError()->kind(), TransportError::Kind::cancelled);
        EXPECT_EQ(e.errorDescription(), "Cancelled");
    }
}

}  // namespace
