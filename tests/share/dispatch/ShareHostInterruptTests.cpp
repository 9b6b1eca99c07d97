// tarvo-share stopped while an upload is in flight to a server that has stopped answering:
// Ctrl-C or a termination request, a second Ctrl-C, and Cancel typed at the interactive prompt.
// Each but the second Ctrl-C ends the share through its cancel: the channel closed as going
// away, no recipe, no hand-off, nothing of the share's own left in its temporary folder. One
// termination request ends it whatever its output waits for.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "tests/peer/PeerServer.h"
#include "tests/peer/RawPeer.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/ChildEnd.h"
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
using ::testing::HasSubstr;

constexpr auto kLimit = 60000ms;

class ShareInterruptTest : public ShareSampleSendFixture {
protected:
    ShareInterruptTest() : ShareSampleSendFixture("share-interrupt") {}
    void SetUp() override {
        ShareSampleSendFixture::SetUp();
        // The command stream is accepted, takes the file and never answers.
        peer.addRule(platform::Json{{"path", "/ws/cmd"}, {"times", 0}, {"script", platform::Json::array()}});
    }

    std::unique_ptr<RunningProgram> start(std::vector<std::string> args) {
        args.push_back(source("samples/share/project"));
        return std::make_unique<RunningProgram>(binary("tarvo-share"), args, options());
    }

    // The same, its standard output read by reader.
    std::unique_ptr<RunningProgram> startReadBy(tarvo_test::StalledReader& reader, std::vector<std::string> args) {
        args.push_back(source("samples/share/project"));
        return reader.start(binary("tarvo-share"), args, options());
    }

    RunningProgram::Options options() const {
        RunningProgram::Options options;
        options.env = {{"TMPDIR", temporaries.path()}};
        return options;
    }

    // Nothing of the run is left in the temporary folder but the user's folder for runs.
    void expectRunFolderGone() {
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::recursive_directory_iterator(temporaries.path())) {
            left.push_back(e.path().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{temporaries.path() + "/tarvo-" + std::to_string(::geteuid())});
    }

    // Once the server holds every frame of the upload (the end of its input included), so
    // that what the program is stopped in is the wait for the writer: "Uploading 1/1" is
    // printed before the channel even opens, and a stop during the handshake leaves no frame
    // to close with.
    bool uploadSent() {
        return tarvo_test::testQueue().runUntil([&] { return peer.receivedUploadEnd(); }, kLimit);
    }

    // The close code the server saw on the upload's channel, once it has seen one.
    platform::Json closeCode() {
        platform::Json code;
        // A loaded machine can take a while to let the server read the closing frame.
        tarvo_test::testQueue().runUntil(
            [&] {
                const platform::Json streams = peer.requestsTo("/ws/cmd");
                if (!streams.empty()) code = streams[0]["ws"]["client_close_code"];
                return !code.is_null();
            },
            kLimit);
        return code;
    }

    void expectNothingCountedAsDone() {
        EXPECT_TRUE(peer.requestsTo("/api/jobs/submit").empty()) << "no recipe";
        EXPECT_EQ(stored("share.launchHandoff.json"), "") << "no hand-off";
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::recursive_directory_iterator(temporaries.path())) {
            if (!e.is_directory()) left.push_back(e.path().string());
        }
        EXPECT_THAT(left, ::testing::IsEmpty()) << "the share's temporary copies";
    }

    // The end of a share stopped through its cancel, once its exit code has been checked. The
    // whole file had gone when the share was stopped: the server, whose answer never came, may
    // have put it in place.
    void expectCancelled(const ProcessResult& r) {
        EXPECT_THAT(r.out, EndsWith("\ncancelled: Cancelled: item 1/1 may have reached Staging box.\n"));
        // The screen says the same and nothing else: what the cancel interrupted is no error.
        EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"Cancelled: item 1/1 may have reached Staging box.\"\n"));
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("CancellationError")));
        EXPECT_EQ(closeCode(), 1001) << "going away";
        EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("still closing"))) << "the close frame had time to go";
        expectNothingCountedAsDone();
    }

    tarvo_test::TempDir temporaries{"share-tmp"};
};

// SIGINT (Ctrl-C) or SIGTERM (a termination request), each with a server and program of its own.
class ShareSignalTest : public ShareInterruptTest, public ::testing::WithParamInterface<int> {};

TEST_P(ShareSignalTest, DuringAnUploadCancelsTheShare) {
    auto program = start({"--progress", "--do", "tap:sendButton"});
    ASSERT_TRUE(uploadSent()) << program->out() << program->err() << peer.log();
    program->signal(GetParam());
    const ProcessResult r = program->finish(kLimit);
    ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Button #sendButton")) << "the screen comes first";
    // Each says what it is: a termination request is not a Ctrl-C, and nobody is there to ask again.
    EXPECT_THAT(r.err,
                HasSubstr(GetParam() == SIGINT
                              ? "tarvo-share: interrupted: cancelling the share (interrupt again to quit at once)\n"
                              : "tarvo-share: asked to terminate: cancelling the share\n"));
    if (GetParam() == SIGTERM) {
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("interrupt")));
    }
    expectCancelled(r);
}

INSTANTIATE_TEST_SUITE_P(Stopped, ShareSignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

TEST_F(ShareInterruptTest, ASecondCtrlCQuitsAtOnce) {
    // Standard output goes to a reader that has stopped reading, so the program waits at its
    // output after the cancel: the second interrupt lands while it winds down, however long
    // the screen is.
    tarvo_test::TempDir outputFolder{"share-output"};
    tarvo_test::StalledReader reader(outputFolder.path() + "/out");
    // Without --progress nothing is written before the end, so the first interrupt is taken.
    auto program = startReadBy(reader, {"--do", "tap:sendButton"});
    ASSERT_TRUE(uploadSent()) << program->err() << peer.log();
    reader.stall();
    program->signal(SIGINT);
    ASSERT_TRUE(program->waitFor("interrupted", kLimit, true)) << program->err();
    program->signal(SIGINT);
    const ProcessResult r = program->finish(kLimit);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_THAT(reader.take(), ::testing::Not(HasSubstr("cancelled:")));
    EXPECT_TRUE(peer.requestsTo("/api/jobs/submit").empty());
    // Its run folder went with it, the archive being uploaded included; no later run is needed
    // to sweep it.
    expectRunFolderGone();
}

// A termination request comes once (a shutdown, `timeout`), with nobody to send another: it
// ends the share whatever its output waits for. A page that is a named pipe nobody reads is
// refused, never opened, and the cancel ends as it would without it; a standard output nobody
// reads any more holds the program's thread, and the program quits all the same, its run
// folder with it.
TEST_F(ShareInterruptTest, ATerminationRequestEndsTheShareWhateverItsPageIs) {
    tarvo_test::TempDir pageFolder{"share-page"};
    const std::string page = pageFolder.path() + "/page.html";
    ASSERT_EQ(::mkfifo(page.c_str(), 0600), 0);
    auto program = start({"--progress", "--html", page, "--do", "tap:sendButton"});
    ASSERT_TRUE(uploadSent()) << program->err() << peer.log();
    program->signal(SIGTERM);
    const ProcessResult r = program->finish(kLimit);
    ASSERT_EQ(r.exitCode, 1) << "it ended, through its cancel: " << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr("tarvo-share: cannot write " + page + ": it is a named pipe (FIFO), not a file\n"));
    expectCancelled(r);
}

TEST_F(ShareInterruptTest, ATerminationRequestEndsTheShareWhoseOutputNobodyReads) {
    tarvo_test::TempDir outputFolder{"share-output"};
    tarvo_test::StalledReader reader(outputFolder.path() + "/out");
    auto program = startReadBy(reader, {"--progress", "--do", "tap:sendButton"});
    ASSERT_TRUE(uploadSent()) << program->err() << peer.log();
    reader.stall();
    program->signal(SIGTERM);
    const ProcessResult r = program->finish(kLimit);
    EXPECT_EQ(r.exitCode, 143) << "it ended, as a termination request ends a program: " << r.err;
    EXPECT_TRUE(peer.requestsTo("/api/jobs/submit").empty());
    expectRunFolderGone();
}

TEST_F(ShareInterruptTest, CancelTypedDuringAnInteractiveUpload) {
    auto program = start({"--interactive", "--progress"});
    // The screen is there before the first step is read.
    ASSERT_TRUE(program->waitFor("Button #sendButton", kLimit)) << program->out() << program->err();
    EXPECT_EQ(program->out().find("progress: Uploading"), std::string::npos);
    program->write("tap:sendButton\n");
    ASSERT_TRUE(uploadSent()) << program->out() << program->err() << peer.log();
    program->write("tap:cancelButton\n");
    const ProcessResult r = program->finish(kLimit);
    ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
    expectCancelled(r);
}

// After its last line the program still waits a few seconds for its connections to close: an
// upload cut short while the server had stopped taking it leaves its close behind what the
// sockets hold. A Ctrl-C cancels the share, and a second signal (Ctrl-C again, or a termination
// request), each kind with a program of its own, lands once the last line is out: the program
// ends at once as a second signal ends it, its run folder with the copy of what was shared
// removed first.
class ShareSignalsAfterTheLastLineTest : public ShareSampleSendFixture, public ::testing::WithParamInterface<int> {
protected:
    ShareSignalsAfterTheLastLineTest() : ShareSampleSendFixture("share-signals-after-end") {}

    // The threads of the running program; none once it has ended.
    static std::size_t threadsOf(pid_t pid) {
        std::size_t n = 0;
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end;
             !ec && it != end; it.increment(ec)) {
            ++n;
        }
        return n;
    }

    tarvo_test::TempDir temporaries{"share-tmp"};
};

TEST_P(ShareSignalsAfterTheLastLineTest, LeaveNoCopyBehind) {
    write("share.serverDrafts.json",
          R"({"schema":1,"byServer":{"staging":{"serverId":"staging","action":"upload","destFolder":"drop",
              "postUploadAction":"none"}}})");
    // The server takes the first frame of the upload and no more.
    peer.addRule(platform::Json{{"path", "/ws/cmd"}, {"stdin_pause", 3600}});
    tarvo_test::TempDir shared{"share-stuck-upload"};
    tarvo_test::writeFile(shared.path() + "/big.bin", std::string(std::size_t(8) << 20, 'x'));
    RunningProgram::Options options;
    options.env = {{"TMPDIR", temporaries.path()}};
    RunningProgram program(binary("tarvo-share"), {"--progress", "--do", "tap:sendButton", shared.path() + "/big.bin"},
                           options);
    ASSERT_TRUE(program.waitFor(" · file ", kLimit)) << program.out() << program.err();
    const std::size_t working = threadsOf(program.pid());
    program.signal(SIGINT);
    ASSERT_TRUE(program.waitFor("\ncancelled: ", kLimit)) << program.out() << program.err();
    // Once the share's own threads have gone: its work is over and the program on its way out,
    // the copy not yet removed while its last connection closes.
    tarvo_test::testQueue().runUntil([&] { return threadsOf(program.pid()) < working; }, kLimit);
    program.signal(GetParam());
    // However the signal ended it (at once, 130 or 143, or, landing after the copy was gone, as
    // a signal ends any program), nothing of the share is left.
    program.finish(kLimit);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(temporaries.path())) {
        left.push_back(e.path().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{temporaries.path() + "/tarvo-" + std::to_string(::geteuid())});
}

INSTANTIATE_TEST_SUITE_P(Stopped, ShareSignalsAfterTheLastLineTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// A server slow to say that its writer has ended (any slow disk): Ctrl-C while the share waits
// for that answer, the whole file on the server already. The end, the screen and its page own
// that the item may have arrived; of several items, the ones before it did.
class ShareInterruptBeforeTheWriterAnswersTest : public ShareSampleSendFixture {
protected:
    ShareInterruptBeforeTheWriterAnswersTest() : ShareSampleSendFixture("share-interrupt-unanswered") {}
    void SetUp() override {
        ShareSampleSendFixture::SetUp();
        // An upload into "drop" and nothing after it.
        write("share.serverDrafts.json",
              R"({"schema":1,"byServer":{"staging":{"serverId":"staging","action":"upload","destFolder":"drop",
                  "postUploadAction":"none"}}})");
    }
};

TEST_F(ShareInterruptBeforeTheWriterAnswersTest, TheEndSaysTheItemMayHaveArrived) {
    struct Case {
        std::vector<std::string> names;
        std::string end;
    };
    const Case cases[] = {
        {{"only.bin"}, "Cancelled: item 1/1 may have reached Staging box."},
        {{"one.bin", "two.bin", "three.bin"},
         "Cancelled after 2 of 3 items uploaded to Staging box; item 3/3 may have reached Staging box."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        peer.reset();
        // The last item's writer ends, and its exit is never told.
        peer.addRule(platform::Json{
            {"path", "/ws/cmd"}, {"suppress_exit", true}, {"skip", static_cast<int>(c.names.size()) - 1}});
        tarvo_test::TempDir shared{"share-unanswered"};
        std::vector<std::string> args = {"--progress", "--html", shared.path() + "/page.html", "--do",
                                         "tap:sendButton"};
        for (const auto& name : c.names) {
            tarvo_test::writeFile(shared.path() + "/" + name, "the bytes of " + name + "\n");
            args.push_back(shared.path() + "/" + name);
        }
        RunningProgram program(binary("tarvo-share"), args, {});
        const std::filesystem::path last = std::filesystem::path(peer.filesRoot()) / "drop" / c.names.back();
        ASSERT_TRUE(tarvo_test::testQueue().runUntil([&] { return std::filesystem::is_regular_file(last); }, kLimit))
            << program.out() << program.err() << peer.log();
        program.signal(SIGINT);
        const ProcessResult r = program.finish(kLimit);
        ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_EQ(tarvo_test::readFile(last.string()), "the bytes of " + c.names.back() + "\n") << "it had arrived";
        EXPECT_THAT(r.out, EndsWith("\ncancelled: " + c.end + "\n"));
        EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"" + c.end + "\"\n"));
        EXPECT_THAT(tarvo_test::readFile(shared.path() + "/page.html"), HasSubstr(c.end));
    }
}

// A server without a job service that is slow to name the run: Ctrl-C while the recipe starts.
// The file is on the server and the run goes on there; the end names the one and owns that the
// other may have happened, rather than "Cancelled." alone.
class ShareInterruptDuringTheRecipeTest : public ShareSampleSendFixture {
protected:
    ShareInterruptDuringTheRecipeTest() : ShareSampleSendFixture("share-interrupt-recipe") {}
};

TEST_F(ShareInterruptDuringTheRecipeTest, TheEndNamesWhatWasDone) {
    // The run lasts a while, so that it is still going when the share is stopped.
    const std::filesystem::path project = home / "shared/slow";
    tarvo_test::writeFile(project / "deploy.sh", "#!/bin/sh\nsleep 6\necho done > done.txt\n");
    tarvo_test::writeFile(project / "site/index.html", "<h1>slow</h1>\n");
    peer.addRule(platform::Json{{"path", "/api/jobs/submit"}, {"status", 404}});
    peer.addRule(platform::Json{{"path", "/ws/cmd"}, {"meta_delay", 60}, {"times", 0}});
    const std::string page = (home / "page.html").string();
    RunningProgram program(binary("tarvo-share"),
                           {"--progress", "--html", page, "--do", "tap:sendButton", project.string()}, {});
    // Stopped once the server runs the recipe, while the share waits for the run's name. The
    // status says "Starting recipe" before anything of the recipe is sent (the job service is
    // asked first): a stop then ends the share before the run exists, which the end owns alike
    // ("may have started") but after which no run can finish.
    ASSERT_TRUE(tarvo_test::testQueue().runUntil(
        [&] {
            for (const auto& stream : peer.requestsTo("/ws/cmd")) {
                if (!stream["ws"]["run_id"].is_null()) return true;
            }
            return false;
        },
        kLimit))
        << program.out() << program.err() << peer.log();
    ASSERT_TRUE(program.waitFor("progress: Starting recipe", kLimit)) << program.out() << program.err();
    program.signal(SIGINT);
    const ProcessResult r = program.finish(kLimit);
    ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::string end =
        "Cancelled after 1 of 1 item uploaded to Staging box; the recipe may have started on Staging box.";
    EXPECT_THAT(r.out, EndsWith("\ncancelled: " + end + "\n"));
    // The screen and its page say what the end says, not "Cancelled." alone.
    EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"" + end + "\"\n"));
    EXPECT_THAT(tarvo_test::readFile(page), HasSubstr(end));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(peer.filesRoot()) / "sites/sample/slow.zip"));
    // And it had: the run finishes without the share.
    EXPECT_TRUE(tarvo_test::testQueue().runUntil(
        [&] {
            return std::filesystem::is_regular_file(std::filesystem::path(peer.filesRoot()) /
                                                    "sites/sample/slow/done.txt");
        },
        kLimit));
}

// An emit whose reply comes one byte a second: Ctrl-C still ends the share at once, through its
// cancel, long before the emit's own limits would.
class ShareEmitInterruptTest : public ShareProgramFixture {
protected:
    ShareEmitInterruptTest() : ShareProgramFixture("share-emit-interrupt") {}
    peer::RawPeer trickling;
};

TEST_F(ShareEmitInterruptTest, CtrlCDuringATrickledReplyCancelsTheShare) {
    useSampleServers(trickling.urlFor("trickle1000"));
    RunningProgram program(binary("tarvo-share"), {"--progress", "--do", "tap:sendButton", "--text", "hi"}, {});
    ASSERT_TRUE(program.waitFor("progress: Sending 1/1", kLimit)) << program.out() << program.err();
    program.signal(SIGINT);
    const ProcessResult r = program.finish(kLimit);
    ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
    // The body went out before the cancel: the end owns that it may have arrived.
    EXPECT_THAT(r.out, EndsWith("\ncancelled: Cancelled: item 1/1 may have reached Staging box.\n"));
}

// A server whose one message is a frame of a hundred thousand members, which the upload takes as
// the end of its file goes out: a termination request ends the share while that message is
// being read, never after it.
class ShareInterruptWhileReadingTest : public ShareProgramFixture {
protected:
    ShareInterruptWhileReadingTest() : ShareProgramFixture("share-interrupt-reading") {}
    peer::RawPeer raw;
};

TEST_F(ShareInterruptWhileReadingTest, ATerminationRequestEndsTheShareWhateverItReads) {
    useSampleServers(raw.urlFor("manykeys"));
    useSampleDrafts();
    // A project whose archive takes far longer to go out than the server's message takes to come
    // in (bytes that do not compress), so the message is in before the file has gone out and
    // is read as the upload's wait begins.
    const std::filesystem::path project = home / "shared/noise";
    std::string noise(std::size_t(8) << 20, '\0');
    std::uint64_t state = 88172645463325252ull;
    for (char& c : noise) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state);
    }
    tarvo_test::writeFile(project / "noise.bin", noise);
    tarvo_test::writeFile(project / "deploy.sh", "#!/bin/sh\n");
    RunningProgram program(binary("tarvo-share"), {"--progress", "--do", "tap:sendButton", project.string()}, {});
    ASSERT_TRUE(program.waitFor("file 100%", kLimit)) << program.out() << program.err();
    program.signal(SIGTERM);
    // Far beyond what the cancel takes, and below the time the share gives its work to wind
    // down, which a cancel that waited for the message to be read would run into.
    // The file may have gone out whole before the signal, and the end then says it may have arrived.
    EXPECT_TRUE(program.waitFor("\ncancelled: Cancelled", 5s)) << program.out() << program.err();
    const ProcessResult r = program.finish(kLimit);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
}

// The wait these tests stand on, for a program that ends without printing what is awaited on
// standard error (its standard output left unread): it gives up as the program ends. The limit
// is past the test's own timeout, so a wait that ran to its limit fails the test.
TEST(RunningProgramTest, WaitingOnStandardErrorEndsWithTheProgram) {
    RunningProgram program("/bin/sh", {"-c", "echo started; echo partial >&2; exit 3"}, {});
    EXPECT_FALSE(program.waitFor("interrupted", 10min, true));
    EXPECT_EQ(program.err(), "partial\n");
    EXPECT_EQ(program.finish(kLimit).exitCode, 3);
}

// Both ways of waiting for a child's end: woken by it, and, where the system has no process
// descriptors, looking at its state; each leaves the child to be reaped.
TEST(RunningProgramTest, AChildsEndIsSeenEitherWay) {
    for (auto* wait : {&tarvo_test::childEndsWithin, &tarvo_test::childEndsWithinLooking}) {
        RunningProgram ends("/bin/sh", {"-c", "exit 5"}, {});
        EXPECT_TRUE(wait(ends.pid(), kLimit));
        EXPECT_EQ(ends.finish(kLimit).exitCode, 5) << "still there to be reaped";
        RunningProgram stays("/bin/sh", {"-c", "read line"}, {});
        EXPECT_FALSE(wait(stays.pid(), 50ms));
    }
}

}  // namespace
}  // namespace share_test
