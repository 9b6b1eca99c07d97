/*
 * Helpers for tests that run the share program as a separate process. App group keys are written
 * and read back by running the defaults program, and sample files from the source tree are copied
 * into those keys. finishedJob polls the loopback server's job list. Before each test body runs,
 * ShareSampleSendFixture's SetUp points the sample servers at its own server and stores the sample
 * drafts.
 */
#include "tests/share/ShareProgramFixture.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "tests/support/Files.h"
#include "tests/support/RunTask.h"

namespace share_test {

namespace {

// The app group the share extension and the Tarvo app have in common.
constexpr const char* kGroup = "group.nolvek.Tarvo";

}  // namespace

platform::Json finishedJob(const peer::PeerServer& server, std::size_t index) {
    platform::Json job;
    // Runs the test queue until the job at index exists and has a non-null exit_code, or the task
    // limit passes. job keeps the last copy seen, so a timeout returns the unfinished job, or an
    // empty Json if the list never grew that far.
    tarvo_test::testQueue().runUntil(
        [&] {
            const platform::Json jobs = server.jobs();
            if (jobs.size() <= index) return false;
            job = jobs.at(index);
            return !job["exit_code"].is_null();
        },
        tarvo_test::kTaskLimit);
    return job;
}

std::string binary(const std::string& name) { return std::string(TARVO_BINARY_DIR) + "/" + name; }
std::string source(const std::string& relative) { return std::string(TARVO_SOURCE_DIR) + "/" + relative; }

void ShareProgramFixture::defaults(std::vector<std::string> args) {
    const tarvo_test::ProcessResult r = tarvo_test::runProgram(binary("tarvo-defaults"), std::move(args));
    // ASSERT_EQ in a void helper returns only from this helper; the calling test keeps running
    // with the failure recorded.
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

void ShareProgramFixture::write(const std::string& key, const std::string& value) {
    defaults({"write", kGroup, key, "--string", value});
}

void ShareProgramFixture::useSampleServers(const std::string& baseURL) {
    std::string servers = tarvo_test::readFile(source("samples/share/servers.json"));
    // Every occurrence of the sample URL is replaced as plain text, without parsing the JSON; an
    // empty baseURL leaves the file unchanged.
    if (!baseURL.empty()) servers = platform::text::replacingOccurrences(servers, "http://127.0.0.1:9", baseURL);
    write("servers.json", servers);
    write("activeServerId", "staging");
}

void ShareProgramFixture::useSampleDrafts() {
    write("share.serverDrafts.json", tarvo_test::readFile(source("samples/share/drafts.json")));
}

void ShareSampleSendFixture::SetUp() {
    useSampleServers(peer.baseURL());
    useSampleDrafts();
}

std::string ShareProgramFixture::storedJSON(const std::string& key) {
    const tarvo_test::ProcessResult r = tarvo_test::runProgram(binary("tarvo-defaults"), {"read", kGroup, key});
    // A nonzero exit, as for an absent key, gives ""; trimming drops the printed line end.
    return r.exitCode == 0 ? platform::text::trimmed(r.out) : "";
}

std::string ShareProgramFixture::stored(const std::string& key) {
    const std::string text = storedJSON(key);
    if (text.empty()) return "";
    const platform::Json value = platform::parseJson(text);
    // For example, "\"abc\"" gives abc, and {"a": 1} comes back compact as {"a":1}.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

tarvo_test::ProcessResult ShareProgramFixture::share(std::vector<std::string> args, const std::string& input,
                                                     const std::vector<std::pair<std::string, std::string>>& env) {
    return tarvo_test::runProgram(binary("tarvo-share"), args, input, env);
}

std::vector<std::string> ShareProgramFixture::doSteps(const std::vector<std::string>& steps) {
    std::vector<std::string> args;
    for (const auto& s : steps) {
        // For example, {"a", "b"} gives --do a --do b.
        args.push_back("--do");
        args.push_back(s);
    }
    return args;
}

}  // namespace share_test
