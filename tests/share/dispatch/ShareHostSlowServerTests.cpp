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
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempHome.h"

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

// A server that stops: one that takes an upload and then says nothing more, not even how its
// writer ended, and one that answers an emit a byte a second. The program's own limit on work
// that does not move (set short here) ends the share as a cancel does, owning that the item may
// have reached the server, never as a share that sent nothing; the bytes of a reply that comes
// that slowly are no sign that the share moves.
class ShareSilentServerTest : public ShareProgramFixture {
protected:
    ShareSilentServerTest() : ShareProgramFixture("share-silent-server") {}
    peer::RawPeer raw;
};

TEST_F(ShareSilentServerTest, TheStepLimitEndsWorkThatStoppedMovingAsACancel) {
    // The emit first: the sample drafts, once stored, make the sample server's share an upload.
    const struct {
        std::string act;
        std::vector<std::string> items;
        bool upload;
        std::string progress;
    } cases[] = {
        {"trickle1000", {"--text", "hi"}, false, "progress: Sending 1/1"},
        {"silent", {source("samples/share/project")}, true, "progress: Uploading 1/1\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.act);
        useSampleServers(raw.urlFor(c.act));
        if (c.upload) useSampleDrafts();
        std::vector<std::string> args = {"--progress", "--do", "tap:sendButton"};
        args.insert(args.end(), c.items.begin(), c.items.end());
        const ProcessResult r = share(args, "", {{"TARVO_SHARE_STEP_SECONDS", "4"}});
        ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_THAT(r.out, ::testing::HasSubstr(c.progress));
        EXPECT_THAT(r.err, ::testing::HasSubstr("tarvo-share: nothing of the share's work moved for 4 s (no byte of an "
                                                "upload sent, no frame from the server, no change of its state): "
                                                "cancelling the share\n"));
        EXPECT_THAT(r.out, EndsWith("\ncancelled: Cancelled: item 1/1 may have reached Staging box. Nothing of the "
                                    "share's work moved for 4 s.\n"));
    }

    // A limit that is no limit is bad usage, said before anything is opened.
    const ProcessResult bad = share({"--text", "hi"}, "", {{"TARVO_SHARE_STEP_SECONDS", "0"}});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err,
              "tarvo-share: TARVO_SHARE_STEP_SECONDS is not a number of seconds above 0 and at most 1000000: 0\n");
}

// A server slow to write what it receives (its disk, its link): an upload that takes twice the
// program's limit on work that does not move, and more, and moves all along, goes on to its end.
// The server takes each 32 KiB frame of the upload kSlowUploadPauseSeconds after the one before,
// so that its pauses alone add up to more than twice the limit, whatever else the machine does
// (a busy machine only makes it longer). What the program sees move is a megabyte written at a
// time, and the sockets between the two hold a few: the pace is chosen so that the longest
// stretches without a sign (the server starting its writer, then taking what the sockets held
// once the last byte is out) stay well within the limit.
constexpr int kSlowUploadFrames = 544;
constexpr double kSlowUploadPauseSeconds = 0.015;
constexpr const char* kSlowUploadLimit = "4";
constexpr auto kSlowUploadLimitDuration = 4000ms;

class ShareSlowUploadTest : public ShareSampleSendFixture {
protected:
    ShareSlowUploadTest() : ShareSampleSendFixture("share-slow-upload") {}
};

TEST_F(ShareSlowUploadTest, AnUploadThatMovesOutlastsTheStepLimit) {
    // An upload into "drop" and nothing after it.
    write("share.serverDrafts.json",
          R"({"schema":1,"byServer":{"staging":{"serverId":"staging","action":"upload","destFolder":"drop",
              "postUploadAction":"none"}}})");
    const std::string bytes = [] {
        std::string b(std::size_t(kSlowUploadFrames) * 32768, '\0');
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + i % 23);
        return b;
    }();
    tarvo_test::TempDir shared{"share-slow-upload"};
    tarvo_test::writeFile(shared.path() + "/big.bin", bytes);
    peer.addRule(platform::Json{{"path", "/ws/cmd"}, {"stdin_pause", kSlowUploadPauseSeconds}});
    const auto started = std::chrono::steady_clock::now();
    const ProcessResult r = share({"--do", "tap:sendButton", shared.path() + "/big.bin"}, "",
                                  {{"TARVO_SHARE_STEP_SECONDS", kSlowUploadLimit}});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, EndsWith("\ncompleted: Uploaded\n"));
    EXPECT_EQ(tarvo_test::readFile(peer.filesRoot() + "/drop/big.bin"), bytes);
    EXPECT_GE(took, kSlowUploadLimitDuration * 2) << "the upload outlasted the limit twice over";
}

}  // namespace
}  // namespace share_test
