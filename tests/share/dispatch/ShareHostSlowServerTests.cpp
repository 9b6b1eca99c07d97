// tarvo-share beside a server that is slow to suggest a recipe for the shared project. The
// suggestion only adds to the screen: the first screen, a step a person types, the end of a run
// and Ctrl-C never wait for it, and a request still unanswered is let go of when the program
// ends; `wait` still waits for it. What the tests read is the order of events as the server saw
// them: whether the program had what it asked for answered before it moved on.
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/peer/PeerServer.h"
#include "tests/peer/RawPeer.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Process.h"
#include "tests/support/RunTask.h"

namespace share_test {
namespace {

using namespace std::chrono_literals;
using tarvo_test::ProcessResult;
using tarvo_test::RunningProgram;
using ::testing::EndsWith;

constexpr auto kLimit = 60000ms;
// How long the server takes over a suggestion: the tests' hung-wait bound. Shorter than the
// 10 s that a stopped program gives its share to wind down, so that a program that waits for
// the suggestion shows it answered; long enough that one that does not wait has let go of the
// request long before, on a loaded machine too.
constexpr double kSuggestionDelaySeconds = 8;

class ShareSlowSuggestionTest : public ShareSampleSendFixture {
protected:
    ShareSlowSuggestionTest() : ShareSampleSendFixture("share-slow-suggestion") {}
    void SetUp() override {
        ShareSampleSendFixture::SetUp();
        suggestAfter(kSuggestionDelaySeconds);
    }

    void suggestAfter(double seconds) {
        peer.addRule(platform::Json{{"path", "/api/jobs/recommend"}, {"times", 0}, {"delay", seconds}});
    }

    std::unique_ptr<RunningProgram> start(std::vector<std::string> args) {
        args.push_back(source("samples/share/project"));
        return std::make_unique<RunningProgram>(binary("tarvo-share"), args, RunningProgram::Options{});
    }

    platform::Json asked() const { return peer.requestsTo("/api/jobs/recommend"); }

    // Once the server has received the first request for a suggestion.
    bool askedOnce() {
        return tarvo_test::testQueue().runUntil([&] { return !asked().empty(); }, kLimit);
    }

    // Whether the first request was answered, once the server knows (answered, or let go of).
    bool firstAnswered() {
        tarvo_test::testQueue().runUntil(
            [&] {
                const platform::Json requests = asked();
                return !requests.empty() && (requests[0]["answered"] == true || requests[0]["dropped"] == true);
            },
            kLimit);
        return asked()[0]["answered"] == true;
    }

    // Whether every request for a suggestion the server received ended unanswered.
    bool noneAnswered() {
        tarvo_test::testQueue().runUntil(
            [&] {
                for (const auto& r : asked()) {
                    if (r["answered"] != true && r["dropped"] != true) return false;
                }
                return true;
            },
            kLimit);
        for (const auto& r : asked()) {
            if (r["answered"] == true) return false;
        }
        return true;
    }
};

TEST_F(ShareSlowSuggestionTest, TheFirstScreenAndATypedCancelComeBeforeTheSuggestion) {
    auto program = start({"--interactive"});
    ASSERT_TRUE(program->waitFor("Button #sendButton", kLimit)) << program->out() << program->err();
    ASSERT_TRUE(askedOnce()) << peer.log();
    EXPECT_EQ(asked()[0]["answered"], false) << "the screen was shown once the suggestion had come";

    program->write("tap:cancelButton\n");
    const ProcessResult r = program->finish(kLimit);
    ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.out, EndsWith("\ncancelled: Cancelled.\n"));
    EXPECT_FALSE(firstAnswered()) << "the cancel waited for the suggestion";
}

TEST_F(ShareSlowSuggestionTest, CtrlCLetsGoOfThePendingSuggestion) {
    auto program = start({"--interactive"});
    ASSERT_TRUE(askedOnce()) << program->out() << program->err() << peer.log();
    program->signal(SIGINT);
    const ProcessResult r = program->finish(kLimit);
    ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.out, EndsWith("\ncancelled: Cancelled.\n"));
    EXPECT_FALSE(firstAnswered()) << "Ctrl-C waited for the suggestion";
}

// A run that only shows the screen ends without the suggestion (the request may not even have
// gone out); `wait` runs until the suggestion is there, as it runs until everything is.
TEST_F(ShareSlowSuggestionTest, ARunEndsWithoutTheSuggestionUnlessItWaits) {
    const ProcessResult shown = share({source("samples/share/project")});
    ASSERT_EQ(shown.exitCode, 3) << shown.out << shown.err;
    EXPECT_TRUE(noneAnswered()) << asked().dump();

    peer.reset();
    suggestAfter(0.5);
    const ProcessResult waited = share({"--do", "wait", source("samples/share/project")});
    ASSERT_EQ(waited.exitCode, 3) << waited.out << waited.err;
    ASSERT_FALSE(asked().empty());
    EXPECT_TRUE(firstAnswered()) << asked().dump();
}

// A server that takes an upload and then says nothing more, not even how its writer ended: the
// program's own limit on a step's work (set short here) ends the share as a cancel does, owning
// that the item may have reached the server, never as a share that sent nothing.
class ShareSilentServerTest : public ShareProgramFixture {
protected:
    ShareSilentServerTest() : ShareProgramFixture("share-silent-server") {}
    peer::RawPeer raw;
};

TEST_F(ShareSilentServerTest, TheStepLimitEndsAnUnansweredUploadAsACancel) {
    useSampleServers(raw.urlFor("silent"));
    useSampleDrafts();
    const ProcessResult r = share({"--progress", "--do", "tap:sendButton", source("samples/share/project")}, "",
                                  {{"TARVO_SHARE_STEP_SECONDS", "8"}});
    ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.out, ::testing::HasSubstr("progress: Uploading 1/1\u2026"));
    EXPECT_THAT(r.err, ::testing::HasSubstr(
                           "tarvo-share: the share's work went on for 8 s without ending: cancelling the share\n"));
    EXPECT_THAT(r.out, EndsWith("\ncancelled: Cancelled: item 1/1 may have reached Staging box.\n"));

    // A limit that is no limit is bad usage, said before anything is opened.
    const ProcessResult bad = share({"--text", "hi"}, "", {{"TARVO_SHARE_STEP_SECONDS", "0"}});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err,
              "tarvo-share: TARVO_SHARE_STEP_SECONDS is not a number of seconds above 0 and at most 1000000: 0\n");
}

}  // namespace
}  // namespace share_test
