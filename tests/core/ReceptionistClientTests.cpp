// The receptionist emit client against the loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "Core/DisplayText.h"
#include "Core/ReceptionistClient.h"
#include "platform/crypto/Sha256.h"
#include "platform/foundation/Clock.h"
#include "tests/net/NetTestSupport.h"

namespace {

using namespace net_test;
using platform::Json;
using platform::URL;
using tarvo::EmitHTTPResponse;
using tarvo::ReceptionistClient;
using tarvo::ReceptionistClientError;
using tarvo::TransferProgress;

// One slash joins base and path: a single trailing slash of the base and a leading slash of the
// path are dropped, so "a//" keeps one slash and gives "a//emit". The query stays after the new
// path.
TEST(ReceptionistClientTest, JoinURL) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"http://h/rcpt", "/emit", "http://h/rcpt/emit"},
        {"http://h/rcpt/", "/emit", "http://h/rcpt/emit"},
        {"http://h", "/emit", "http://h/emit"},
        {"http://h/", "emit", "http://h/emit"},
        {"http://h/a//", "/emit", "http://h/a//emit"},
        {"https://h:8443/r?x=1", "/emit", "https://h:8443/r/emit?x=1"},
    };
    for (const auto& [base, path, expected] : cases) {
        EXPECT_EQ(ReceptionistClient::joinURL(*URL::parse(base), path).absoluteString(), expected) << base;
    }
}

// Only "ok" is required: unknown fields are ignored, toJson writes back just the fields set, and a
// present field of the wrong type, such as seq as a string, is a DecodingError.
TEST(ReceptionistClientTest, EmitResponseRecord) {
    const auto minimal = EmitHTTPResponse::fromJson(Json::parse(R"({"ok": true, "other": 1})"));
    EXPECT_EQ(minimal, EmitHTTPResponse{true});
    EXPECT_EQ(minimal.toJson(), Json::parse(R"({"ok": true})"));
    EXPECT_THROW(EmitHTTPResponse::fromJson(Json::parse(R"({"ref": "x"})")), platform::DecodingError);
    EXPECT_THROW(EmitHTTPResponse::fromJson(Json::parse(R"({"ok": true, "seq": "1"})")), platform::DecodingError);
}

// The session the emits go over, made as a program's main() makes its own.
std::shared_ptr<platform::URLSession> emitSession() {
    // A function-local static, made once on first use and shared by every test in this file.
    static const auto session = platform::URLSession::make();
    return session;
}

// Each test gets its own PeerServer, so rules and recorded requests never carry over between
// tests.
class EmitTest : public ::testing::Test {
protected:
    peer::PeerServer server;

    // The callback runs off the test thread, so the mutex guards both vectors; they grow together,
    // so threads[i] is the thread that delivered reports[i].
    struct Progress {
        std::mutex mutex;
        std::vector<TransferProgress> reports;
        std::vector<std::thread::id> threads;
    };

    // Emits `path` with the usual describing fields.
    EmitHTTPResponse emit(const std::string& path, std::optional<std::string> token, std::optional<std::string> meta,
                          std::optional<std::string> route, std::shared_ptr<Progress> progress = nullptr) {
        ReceptionistClient::ProgressCallback callback;
        if (progress) {
            // Captures the shared_ptr by value, keeping Progress alive for as long as the callback
            // can still run.
            callback = [progress](const TransferProgress& p) {
                std::lock_guard lock(progress->mutex);
                progress->reports.push_back(p);
                progress->threads.push_back(std::this_thread::get_id());
            };
        }
        // The trailing "/" here, and its absence in emitFailure, both reach /emit because joinURL
        // joins with a single slash.
        const URL base = *URL::parse(server.baseURL() + "/");
        return runTask([=]() {
            return ReceptionistClient::emitFile(emitSession(), base, token, URL::fileURL(path), "report final.pdf",
                                                "dev-1", "share.file", "application/pdf", "ios", meta, route, callback);
        });
    }

    // Uses the server's own token and returns the text of the ReceptionistClientError the emit
    // fails with.
    std::string emitFailure(const std::string& path) {
        const URL base = *URL::parse(server.baseURL());
        return failureText<ReceptionistClientError>([=, this]() {
            return ReceptionistClient::emitFile(emitSession(), base, server.options().receptionistToken,
                                                URL::fileURL(path), "f", "d", "k", "text/plain", "ios", std::nullopt,
                                                std::nullopt, nullptr);
        });
    }
};

TEST_F(EmitTest, SeveralMebibytesArriveWithTheirHeadersAndThrottledProgress) {
    // Three bytes past 6 MiB: 6 × 1,048,576 + 3 = 6,291,459 bytes.
    const std::size_t size = 6 * 1024 * 1024 + 3;
    const std::string path = writePatternFile(server.root() + "/payload.pdf", size);
    auto progress = std::make_shared<Progress>();
    const std::string route = R"({"schema":"substrate.route.v1","reply_to":"ops"})";
    const auto began = std::chrono::steady_clock::now();
    // Token, meta and route are padded with spaces and line breaks; the expected headers below
    // show each one trimmed.
    auto reply =
        emit(path, "  " + server.options().receptionistToken + "\n", "  {\"a\":1}  ", "\n" + route + " ", progress);
    const auto took = std::chrono::steady_clock::now() - began;

    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.bytes, static_cast<std::int64_t>(size));
    EXPECT_EQ(reply.basename, "report final.pdf");
    EXPECT_EQ(reply.ref, "events/evt-000001/report final.pdf");
    EXPECT_EQ(reply.kind, "share.file");

    const auto recorded = server.requestsTo("/emit");
    ASSERT_EQ(recorded.size(), 1u);
    const auto& r = recorded[0];
    EXPECT_EQ(r["method"], "POST");
    // The same token travels twice, as X-Auth-Token and as a Bearer Authorization header.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Content-Type", "application/pdf"},
        {"X-File-Name", "report final.pdf"},
        {"X-Device-ID", "dev-1"},
        {"X-Event-Kind", "share.file"},
        {"X-App-Flavor", "ios"},
        {"X-Auth-Token", server.options().receptionistToken},
        {"Authorization", "Bearer " + server.options().receptionistToken},
        {"X-Substrate-Meta", "{\"a\":1}"},
        {"X-Substrate-Route", route},
        {"Content-Length", std::to_string(size)},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(recordedHeader(r, name), value) << name;
    // The stored body is compared with the file byte for byte and by its SHA-256.
    std::ifstream local(path, std::ios::binary), stored(r["body_file"].get<std::string>(), std::ios::binary);
    const std::string sent((std::istreambuf_iterator<char>(local)), std::istreambuf_iterator<char>());
    const std::string received((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    EXPECT_EQ(received.size(), size);
    EXPECT_TRUE(received == sent) << "the stored body differs from the file";
    EXPECT_EQ(r["body_sha256"], platform::SHA256::hexDigest(sent));

    // Progress: increasing, with the file's size as total, never on this thread, at most one
    // report per 50 ms apart from the first and the last, and the last covering every byte. The
    // reports are stamped when the callback runs, which a loaded machine may delay by more than
    // the gap itself; so the throttle is judged by how many reports the whole emit made room for:
    // every report but the last is 50 ms after the one before, all within the emit's duration.
    ASSERT_FALSE(progress->reports.empty());
    for (std::size_t i = 0; i < progress->reports.size(); ++i) {
        const auto& p = progress->reports[i];
        EXPECT_EQ(p.direction, tarvo::TransferDirection::upload);
        EXPECT_EQ(p.totalBytes, static_cast<std::int64_t>(size));
        EXPECT_NE(progress->threads[i], std::this_thread::get_id());
        if (i > 0) {
            EXPECT_GT(p.doneBytes, progress->reports[i - 1].doneBytes);
        }
    }
    // First and last are exempt, so n reports need n - 2 throttled gaps; 10 reports need at least
    // 8 × 49 ms = 392 ms of emit time, 49 rather than 50 leaving a millisecond of slack per gap.
    const auto throttledGaps = static_cast<std::int64_t>(progress->reports.size()) - 2;
    EXPECT_LE(std::chrono::milliseconds(49) * std::max<std::int64_t>(throttledGaps, 0), took)
        << progress->reports.size() << " reports";
    EXPECT_EQ(progress->reports.back().doneBytes, static_cast<std::int64_t>(size));
    EXPECT_EQ(progress->reports.back().percentInt(), 100);
}

TEST_F(EmitTest, BlankOptionalFieldsSendNoHeader) {
    const std::string path = writePatternFile(server.root() + "/small.txt", 10);
    // Whitespace-only token and meta, and no route, add none of the four headers, while required
    // fields such as the device id are still sent.
    server.addRule({{"path", "/emit"}, {"status", 201}, {"json", {{"ok", true}}}});  // the token is not checked
    auto reply = emit(path, " \n\t", "   ", std::nullopt);
    // A record with only ok set, as this rule returns, compares equal to EmitHTTPResponse{true}.
    EXPECT_EQ(reply, EmitHTTPResponse{true});
    const auto r = server.requestsTo("/emit").at(0);
    for (const char* name : {"X-Auth-Token", "Authorization", "X-Substrate-Meta", "X-Substrate-Route"}) {
        EXPECT_FALSE(recordedHeader(r, name)) << name;
    }
    EXPECT_EQ(recordedHeader(r, "X-Device-ID"), "dev-1");
}

// Any status other than 201, or a 201 whose record lacks ok, reads "Receptionist HTTP <status>: "
// and the body untouched, spaces included. A 201 with ok false uses a string error, then message,
// then a fixed text.
TEST_F(EmitTest, OnlyA201WithARecordThatSaysOkSucceeds) {
    const std::string path = writePatternFile(server.root() + "/small.txt", 10);
    const std::string good = R"({"ok": true, "ref": "r1"})";
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"status", 200}, {"body", good}}, "Receptionist HTTP 200: " + good},
        {{{"status", 202}, {"body", good}}, "Receptionist HTTP 202: " + good},
        {{{"status", 201}, {"body", R"({"ref": "r1"})"}}, R"(Receptionist HTTP 201: {"ref": "r1"})"},
        {{{"status", 201}, {"body", "stored"}}, "Receptionist HTTP 201: stored"},
        {{{"status", 500}, {"body_base64", "/w=="}}, "Receptionist HTTP 500: "},
        {{{"status", 413}, {"body", "  too big \n"}}, "Receptionist HTTP 413:   too big \n"},
        // A NUL in the body does not end the error's text there.
        {{{"status", 500}, {"body", std::string("bad\0tail", 8)}}, std::string("Receptionist HTTP 500: bad\0tail", 31)},
        // Stored with a 201 and still a no: the receptionist's own words, whatever else it sent.
        {{{"status", 201}, {"body", R"({"ok": false, "error": "quota exceeded", "ref": "r1"})"}},
         "Receptionist error: quota exceeded"},
        {{{"status", 201}, {"body", R"({"ok": false, "error": 7, "message": "disk full"})"}},
         "Receptionist error: disk full"},
        {{{"status", 201}, {"body", R"({"ok": false})"}}, "Receptionist error: the event was refused"},
    };
    for (const auto& [rule, text] : cases) {
        Json r = rule;
        r["path"] = "/emit";
        server.addRule(r);
        EXPECT_EQ(emitFailure(path), text);
    }
    // After reset no rule is left, so the wrong token meets the server's own 401 answer.
    server.reset();
    EXPECT_EQ(server.requests().size(), 0u);
    const URL base = *URL::parse(server.baseURL());
    auto wrongToken = failureText<ReceptionistClientError>([=]() {
        return ReceptionistClient::emitFile(emitSession(), base, std::string("nope"), URL::fileURL(path), "f", "d", "k",
                                            "text/plain", "ios", std::nullopt, std::nullopt, nullptr);
    });
    EXPECT_EQ(wrongToken, R"(Receptionist HTTP 401: {"ok": false, "error": "unauthorized"})");
}

// The receptionist's record is a dozen short fields: a reply past kEmitReplyBytes is read no
// further and refused, however good a record it would have made; an error's body is shown up to
// there.
TEST_F(EmitTest, AReplyIsReadUpToItsBound) {
    const std::string path = writePatternFile(server.root() + "/small.txt", 10);
    // Fills pad with x's so the dumped record is exactly size bytes: the dump with an empty pad is
    // measured and the rest made up in x's.
    auto padded = [](std::int64_t size) {
        Json record = {{"ok", true}, {"ref", "r1"}, {"pad", ""}};
        record["pad"] = std::string(static_cast<std::size_t>(size) - record.dump().size(), 'x');
        return record.dump();
    };
    // A record of exactly kEmitReplyBytes is read; one byte more is refused whatever it holds.
    server.addRule({{"path", "/emit"}, {"status", 201}, {"body", padded(tarvo::kEmitReplyBytes)}});
    EXPECT_EQ(emit(path, server.options().receptionistToken, std::nullopt, std::nullopt).ref, "r1");
    server.addRule({{"path", "/emit"}, {"status", 201}, {"body", padded(tarvo::kEmitReplyBytes + 1)}});
    EXPECT_EQ(emitFailure(path), "The receptionist's reply is larger than 64 KB: too large to read.");
    // An error's body cut inside a character still reads as text, cut for the person.
    std::string accents = "x";
    while (accents.size() < static_cast<std::size_t>(tarvo::kEmitReplyBytes) * 2) accents += "\u00e9";
    // "x" plus two-byte é characters, twice the bound long; the expected text keeps x and
    // kDisplayTextLimit - 1 of them, so with a limit of 5 that is 1 + 2 × 4 = 9 bytes, then the
    // ellipsis.
    server.addRule({{"path", "/emit"}, {"status", 500}, {"body", accents}});
    EXPECT_EQ(emitFailure(path),
              "Receptionist HTTP 500: " + accents.substr(0, 1 + 2 * (tarvo::kDisplayTextLimit - 1)) + "\u2026");
}

TEST_F(EmitTest, UnusableBaseURLAndUnsendableHeadersFailBeforeSending) {
    const std::string path = writePatternFile(server.root() + "/small.txt", 10);
    // A scheme other than http or https, or none at all, fails with the base in the text and sends
    // nothing.
    for (const std::string base : {"ftp://example.com/r", "file:///tmp/r", "receptionist.local:8080"}) {
        auto text = failureText<ReceptionistClientError>([=]() {
            return ReceptionistClient::emitFile(emitSession(), *URL::parse(base), std::nullopt, URL::fileURL(path), "f",
                                                "d", "k", "text/plain", "ios", std::nullopt, std::nullopt, nullptr);
        });
        EXPECT_EQ(text, "Invalid receptionist base URL: " + base);
    }
    // A file name or route holding a line break would add headers of its own: refused.
    const URL base = *URL::parse(server.baseURL());
    // The CRLF in the file name makes the emit fail with URLError badURL, and the request count
    // below shows nothing reached the server.
    auto error = captureFailure<platform::URLError>([=]() {
        return ReceptionistClient::emitFile(emitSession(), base, std::nullopt, URL::fileURL(path), "a.txt\r\nX-Evil: 1",
                                            "d", "k", "text/plain", "ios", std::nullopt, std::string("{\"x\":1}"),
                                            nullptr);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::URLError::badURL);
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(EmitTest, TransportFailuresPassThrough) {
    const std::string path = writePatternFile(server.root() + "/small.txt", 10);
    // unusedPort names a port nothing listens on; the refused connection comes back as the
    // transport's own URLError, not as a ReceptionistClientError.
    const URL refused = *URL::parse("http://127.0.0.1:" + std::to_string(peer::PeerServer::unusedPort()));
    auto error = captureFailure<platform::URLError>([=]() {
        return ReceptionistClient::emitFile(emitSession(), refused, std::nullopt, URL::fileURL(path), "f", "d", "k",
                                            "text/plain", "ios", std::nullopt, std::nullopt, nullptr);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::URLError::cannotConnectToHost);
}

}  // namespace
