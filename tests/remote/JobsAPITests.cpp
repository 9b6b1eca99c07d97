// Job submission, artifact observations and recommendations against the loopback server.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "TarvoShareExtension/Remote/RemoteAPI.h"
#include "TarvoShareExtension/Remote/RemoteReply.h"
#include "tests/remote/RemoteTestSupport.h"

namespace {

using namespace remote_test;
using platform::Async;
using platform::Json;
using tarvo::ArtifactProjectSignature;
using tarvo::ArtifactShellCandidate;
using tarvo::RemoteFailure;

// Each test gets its own loopback server and an API client bound to it, so the rules and recorded
// requests of one test never reach another.
class JobsAPITest : public ::testing::Test {
protected:
    // The server is declared before `api` because members are built in declaration order and
    // `makeAPI(server)` needs a constructed server.
    peer::PeerServer server;
    tarvo::RemoteAPI api = makeAPI(server);

    // Returns the parsed body of the latest request recorded for `path`, after checking that it
    // was a JSON POST carrying the server's own bearer token; tests can then compare the payload
    // structurally instead of as text.
    Json lastBody(const std::string& path) {
        auto recorded = server.requestsTo(path);
        EXPECT_FALSE(recorded.empty());
        // Returning null when nothing was recorded keeps `back()` off an empty vector and makes
        // the caller's comparison fail instead.
        if (recorded.empty()) return nullptr;
        EXPECT_EQ(recordedHeader(recorded.back(), "Content-Type"), "application/json");
        EXPECT_EQ(recordedHeader(recorded.back(), "Authorization"), "Bearer " + server.options().token);
        EXPECT_EQ(recorded.back()["method"], "POST");
        return Json::parse(recorded.back()["body_text"].get<std::string>());
    }
};

TEST_F(JobsAPITest, SubmitSendsThePayloadAndDecodesTheIdentities) {
    // A null value, a mixed-type array and a non-ASCII string check that the payload goes out
    // unchanged.
    const Json payload = Json::parse(R"({"job_id_hint": null, "recipe": {"unzip": true, "steps": ["a", 2, 3.5]},
                                         "name": "déploiement"})");
    // No rule is added, so the expected `job-1` and `run-1` must come from the server's own answer
    // for this path.
    auto reply = runTask([this, payload]() { return api.submitJob(payload); });
    EXPECT_EQ(reply, (tarvo::ShareJobSubmitResponse{true, "job-1", "run-1"}));
    EXPECT_EQ(lastBody("/api/jobs/submit"), payload);
}

TEST_F(JobsAPITest, SubmitRepliesThatFail) {
    // Each pair is a reply rule and the error text it must give. A missing `run_id` or an `ok`
    // that is a string fails decoding, a bare 404 gives only the status, a 405 appends its
    // `detail`, and `ok: false` is a server error using `error`, else `detail`, else a fixed text,
    // even under 201.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"status", 200}, {"json", {{"ok", true}, {"job_id", "j"}}}}, "Could not decode response"},
        {{{"status", 200}, {"json", {{"ok", "true"}, {"job_id", "j"}, {"run_id", "r"}}}}, "Could not decode response"},
        {{{"status", 404}, {"body", "Not Found"}}, "HTTP 404"},
        {{{"status", 405}, {"json", {{"detail", "no jobs here"}}}}, "HTTP 405: no jobs here"},
        // "ok": false is a refusal, identities or not, in the server's own words.
        {{{"status", 200},
          {"json", {{"ok", false}, {"error", "script not allowed by policy"}, {"job_id", "job-9"}, {"run_id", ""}}}},
         "Server error: script not allowed by policy"},
        {{{"status", 200}, {"json", {{"ok", false}, {"detail", "disk quota exceeded"}}}},
         "Server error: disk quota exceeded"},
        {{{"status", 201}, {"json", {{"ok", false}, {"job_id", "j"}, {"run_id", "r"}}}},
         "Server error: the server refused the job"},
    };
    // The expectation only holds if the rule just added is the one that answers, since every case
    // uses the same path.
    for (const auto& [rule, text] : cases) {
        // A copy is needed because each case is const and the rule gets its path added.
        Json r = rule;
        r["path"] = "/api/jobs/submit";
        server.addRule(r);
        // An empty object passes the payload check, so each case reaches the server.
        auto failure = captureFailure<RemoteFailure>([this]() { return api.submitJob(Json::object()); });
        // ASSERT ends the test here, so a call that somehow succeeds never leads to dereferencing
        // an empty failure.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->errorDescription(), text);
    }
    // A server without a job service: the caller sees the status to fall back on.
    server.addRule({{"path", "/api/jobs/submit"}, {"status", 404}});
    auto failure = captureFailure<RemoteFailure>([this]() { return api.submitJob(Json::object()); });
    // The 404 failure still carries its transport error, so a caller can tell a missing job
    // service (status 404) from other failures.
    ASSERT_TRUE(failure && failure->transportError());
    EXPECT_EQ(failure->transportError()->kind(), tarvo::TransportError::Kind::httpStatus);
    EXPECT_EQ(failure->transportError()->statusCode(), 404);
}

TEST_F(JobsAPITest, ObservationSucceedsOnAny2xxAndReportsServerErrors) {
    const Json payload = {{"artifact", "app.zip"}, {"dest", "deploy/app"}};
    // Succeeding with no rule and an empty 204 shows that a 2xx reply needs no body.
    runTask([this, payload]() { return api.recordArtifactObservation(payload); });  // 204, empty body
    EXPECT_EQ(lastBody("/api/jobs/artifact-observation"), payload);

    // A 2xx whose body is not JSON still succeeds: the observation's reply body is never parsed.
    server.addRule({{"path", "/api/jobs/artifact-observation"}, {"status", 200}, {"body", "not json at all"}});
    runTask([this, payload]() { return api.recordArtifactObservation(payload); });

    // A non-2xx reply is read for its message, giving the usual server-error text.
    server.addRule({{"path", "/api/jobs/artifact-observation"}, {"status", 500}, {"json", {{"error", "db locked"}}}});
    EXPECT_EQ(failureText<RemoteFailure>([this, payload]() { return api.recordArtifactObservation(payload); }),
              "Server error: db locked");
}

// Each call reads no more of a reply than its record can sensibly hold: a reply just within the
// bound is read as usual, one past it is refused with a text that names the bound, whatever a
// whole parse would have made of it. An error's body is read as far, its message still found.
TEST_F(JobsAPITest, EachReplyIsReadUpToItsCallsBound) {
    using Call = std::function<Async<void>(tarvo::RemoteAPI)>;
    // One call under test, with the byte bound its reply is held to and the refusal text that
    // names that bound.
    struct Case {
        std::string path;
        Json reply;  // a valid reply, padded under "pad" to its size
        std::int64_t bound;
        // The call takes the client by value, so each coroutine owns its copy for as long as it is
        // suspended.
        Call call;
        std::string tooLarge;  // the refusal's text
    };
    // Both `stat` and `submitJob` are held to the record bound, so they share this refusal text.
    const std::string small = "The server's reply is larger than 64 KB: too large to read.";
    const std::vector<Case> cases = {
        {"/api/stat",
         {{"path", "a"}, {"type", "file"}},
         tarvo::kRecordReplyBytes,
         [](tarvo::RemoteAPI a) -> Async<void> {
             // Arguments are named: g++ 12 destroys a temporary of a full-expression that holds a
             // co_await twice.
             std::string path = "a";
             co_await a.stat(std::move(path));
         },
         small},
        {"/api/jobs/submit",
         {{"ok", true}, {"job_id", "j"}, {"run_id", "r"}},
         tarvo::kRecordReplyBytes,
         [](tarvo::RemoteAPI a) -> Async<void> {
             // Named and moved for the same reason as the `stat` case; an empty object passes the
             // payload check.
             Json payload = Json::object();
             co_await a.submitJob(std::move(payload));
         },
         small},
        {"/api/jobs/recommend",
         {{"ok", true}, {"decision", "none"}, {"exactMatch", false}, {"recommendations", Json::array()}},
         tarvo::kRecommendationReplyBytes,
         [](tarvo::RemoteAPI a) -> Async<void> {
             // Default-constructed inputs are enough to send a request; only the reply's size
             // matters here.
             ArtifactProjectSignature signature;
             std::vector<ArtifactShellCandidate> candidates;
             std::string destination;
             co_await a.artifactRecommendations(std::move(signature), std::move(candidates), std::move(destination));
         },
         "The server's reply is larger than 8 MB: too large to read."},
    };
    // Each call gets three replies: exactly the bound (read), one byte past it (`ReplyTooLarge`),
    // and a 500 twice the bound whose message must still be found.
    for (const auto& c : cases) {
        // Labels any failure inside this iteration with the call's path.
        SCOPED_TRACE(c.path);
        // The reply's text, of exactly `size` bytes.
        auto padded = [&c](std::int64_t size) {
            // Setting `pad` to "" first makes `dump()` count the key and its quotes, so the filler
            // is exactly the shortfall. For example, if the body with an empty pad dumps to 40
            // bytes and `size` is 100, the filler is 60 'x' and the text is 100 bytes. `size` must
            // be at least that empty-pad length.
            Json body = c.reply;
            body["pad"] = "";
            body["pad"] = std::string(static_cast<std::size_t>(size) - body.dump().size(), 'x');
            return body.dump();
        };
        // A body of megabytes is handed to the server as a file in its root.
        auto answer = [&](int status, const std::string& text) {
            // Bodies of megabytes go through a file named in the rule instead of inline JSON;
            // every call rewrites the same file and adds a new rule.
            const std::string file = server.root() + "/reply.json";
            // `trunc` keeps a shorter body from inheriting the tail of a longer one; the temporary
            // stream is flushed and closed at the end of the statement, before the rule is added.
            std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
            server.addRule({{"path", c.path}, {"status", status}, {"json_file", file}});
        };
        // A local copy shadows the member, so the lambdas below capture the client by value and
        // not `this`.
        auto api = this->api;
        answer(200, padded(c.bound));
        runTask([api, call = c.call]() { return call(api); });
        answer(200, padded(c.bound + 1));
        // Refusal by size is its own exception type, distinct from `RemoteFailure`.
        EXPECT_EQ(failureText<tarvo::ReplyTooLarge>([api, call = c.call]() { return call(api); }), c.tooLarge);
        // An error whose body is far past the bound: its message, found before the bound.
        Json error = {{"error", "disk full"}, {"pad", std::string(static_cast<std::size_t>(c.bound) * 2, 'x')}};
        answer(500, error.dump());
        EXPECT_EQ(failureText<RemoteFailure>([api, call = c.call]() { return call(api); }), "Server error: disk full");
    }
    // The observation's answer is never read: a 2xx past the bound is still a 2xx.
    server.addRule({{"path", "/api/jobs/artifact-observation"},
                    {"status", 200},
                    {"body", std::string(static_cast<std::size_t>(tarvo::kRecordReplyBytes) * 2, 'x')}});
    // A 2xx body twice the record bound still succeeds, since the observation never reads it.
    runTask([this]() { return api.recordArtifactObservation(Json::object()); });
}

// A payload that is not an object throws `std::invalid_argument` before anything is sent; zero
// recorded requests shows the check comes before the network.
TEST_F(JobsAPITest, PayloadThatIsNotAnObjectIsRefusedBeforeSending) {
    EXPECT_THROW(runTask([this]() { return api.submitJob(Json::array({1, 2})); }), std::invalid_argument);
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(JobsAPITest, RecommendationRequestAndReplyRoundTrip) {
    ArtifactProjectSignature signature;
    // The three digests are 64 characters each and are spliced into `expectedBody` below.
    signature.exactDigest = std::string(64, 'a');
    signature.pathDigest = std::string(64, 'b');
    signature.contentDigest = std::string(64, 'c');
    signature.normalizedPaths = {"app/run.sh", "app/README.md"};
    signature.markers = {};
    signature.scriptFingerprints = {{"run.sh", "0000abcd:42"}};
    ArtifactShellCandidate withPrint;
    withPrint.path = "app/run.sh";
    withPrint.relativePath = "run.sh";
    withPrint.filename = "run.sh";
    withPrint.fingerprint = "0000abcd:42";
    withPrint.score = 90;
    withPrint.evidence = {"entry point"};
    // A second candidate with no fingerprint and an empty relative path tests which keys are left
    // out of the request.
    ArtifactShellCandidate without;
    without.path = "app/tools/x.sh";
    without.relativePath = "";

    const Json reply = Json::parse(R"({
        "ok": true, "decision": "auto_select", "exactMatch": true,
        "recommendations": [{"scriptPath": "app/run.sh", "relativePath": "run.sh", "score": 0.9,
                             "evidence": ["ran 3 times"], "successfulRunCount": 3, "failedRunCount": 0}],
        "destinations": [{"path": "deploy/app", "score": 0.5, "evidence": [], "successfulRunCount": 1}]})");
    // The expected record mirrors the reply's first recommendation; equality must also hold for
    // the fields it leaves at their defaults.
    tarvo::ArtifactCandidateRecommendation rec;
    rec.scriptPath = "app/run.sh";
    rec.relativePath = "run.sh";
    rec.score = 0.9;
    rec.evidence = {"ran 3 times"};
    rec.successfulRunCount = 3;
    tarvo::ArtifactRecommendationResponse expected;
    expected.ok = true;
    expected.decision = tarvo::ArtifactSelectionKind::autoSelect;
    expected.exactMatch = true;
    expected.recommendations = {rec};
    // The destination's last field is `nullopt` because the reply's destination leaves out that
    // key.
    expected.destinations =
        std::vector<tarvo::ArtifactDestinationRecommendation>{{"deploy/app", 0.5, {}, 1, std::nullopt}};
    // Sets the reply the server gives to `/api/jobs/recommend`.
    server.setRecommendation(reply);

    auto got = runTask([this, signature, withPrint, without]() {
        return api.artifactRecommendations(signature, {withPrint, without}, "");
    });
    EXPECT_EQ(got, expected);

    const Json body = lastBody("/api/jobs/recommend");
    // The request uses snake_case keys. Each candidate carries only path, relative path and
    // fingerprint, so filename, score and evidence are never sent.
    const Json expectedBody = Json::parse(R"({
        "signature": {"exact_digest": ")" +
                                          std::string(64, 'a') + R"(", "path_digest": ")" + std::string(64, 'b') +
                                          R"(", "content_digest": ")" + std::string(64, 'c') + R"(",
                      "normalized_paths": ["app/run.sh", "app/README.md"], "markers": [],
                      "script_fingerprints": {"run.sh": "0000abcd:42"}},
        "candidates": [{"path": "app/run.sh", "relative_path": "run.sh", "fingerprint": "0000abcd:42"},
                       {"path": "app/tools/x.sh", "relative_path": ""}],
        "destination": ""})");
    EXPECT_EQ(body, expectedBody);
    EXPECT_FALSE(body["candidates"][1].contains("fingerprint")) << "absent, not null";

    // A decision outside the known values makes the whole reply fail to decode.
    server.setRecommendation({{"ok", true}, {"decision", "maybe"}});
    EXPECT_EQ(
        failureText<RemoteFailure>([this, signature]() { return api.artifactRecommendations(signature, {}, "x"); }),
        "Could not decode response");
    // The request still went out, with an empty candidate list sent as `[]` and not left out.
    EXPECT_EQ(lastBody("/api/jobs/recommend")["candidates"], Json::array());
}

}  // namespace
