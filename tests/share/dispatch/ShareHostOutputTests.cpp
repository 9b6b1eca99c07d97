// tarvo-share's printed lines carry a server's texts and local file names: nothing in them may
// drive the terminal, and output that is lost fails the run.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"

namespace share_test {
namespace {

using tarvo_test::ProcessResult;
using ::testing::EndsWith;
using ::testing::HasSubstr;

class ShareProgramOutputTest : public ShareSampleSendFixture {
protected:
    ShareProgramOutputTest() : ShareSampleSendFixture("share-output") {}
    std::vector<std::string> sendProject() {
        return {"--progress", "--do", "tap:sendButton", source("samples/share/project")};
    }
};

// No byte a terminal obeys: C0 other than the line feed, DEL, C1 (as UTF-8), the bidirectional
// marks, embeddings, overrides and isolates, and the line and paragraph separators.
void expectTerminalSafe(const std::string& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        ASSERT_FALSE((c < 0x20 && c != '\n') || c == 0x7f) << "control " << int(c) << " at " << i;
        if (c == 0xc2 && i + 1 < out.size()) {
            const auto next = static_cast<unsigned char>(out[i + 1]);
            ASSERT_FALSE(next >= 0x80 && next <= 0x9f) << "C1 control at " << i;
        }
    }
    for (const char* mark : {"\u061C", "\u200E", "\u200F", "\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066",
                             "\u2067", "\u2068", "\u2069", "\u2028", "\u2029"}) {
        EXPECT_THAT(out, ::testing::Not(HasSubstr(mark)));
    }
}

TEST_F(ShareProgramOutputTest, AServersTextsReachTheTerminalAsVisibleEscapes) {
    // An error body that would retitle the terminal and clear it.
    peer.addRule(platform::Json{{"path", "/api/jobs/submit"},
                                {"status", 500},
                                {"json",
                                 {{"error",
                                   "\x1b]0;owned\x07\x1b[2Jno runner\xc2\x9b"
                                   "31m\xe2\x80\xae"}}}});
    const ProcessResult failed = share(sendProject());
    ASSERT_EQ(failed.exitCode, 4) << failed.out << failed.err;
    expectTerminalSafe(failed.out);
    const std::string refused = "1/1: project.zip arrived on Staging box (verified); the recipe could not be started: ";
    EXPECT_THAT(failed.out, EndsWith("\nfailed: Done with 1 error(s):\\n" + refused +
                                     "Server error: \\u001b]0;owned\\u0007\\u001b[2Jno runner\\u009b31m\\u202e\n"));
    EXPECT_THAT(failed.out,
                HasSubstr("\nprogress: Done with 1 error(s):\n          " + refused + "Server error: \\u001b]0;owned"));

    // Job and run ids with colour codes.
    peer.reset();
    peer.addRule(platform::Json{{"path", "/api/jobs/submit"},
                                {"json",
                                 {{"ok", true},
                                  {"job_id", "job-\x1b[31mred"},
                                  {"run_id",
                                   "run-\xc2\x9b"
                                   "1m"}}}});
    const ProcessResult sent = share(sendProject());
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    expectTerminalSafe(sent.out);
    EXPECT_THAT(sent.out, EndsWith("\ncompleted: Run accepted \u00b7 run-\\u009b1m \u00b7 job-\\u001b[31mred\n"));

    // Marks that would turn the line around, and separators that would break it in two.
    peer.reset();
    peer.addRule(platform::Json{{"path", "/api/jobs/submit"},
                                {"status", 500},
                                {"json", {{"error", "no\u200F runner\u2028on \u061Chost\u2029"}}}});
    const ProcessResult marked = share(sendProject());
    ASSERT_EQ(marked.exitCode, 4) << marked.out << marked.err;
    expectTerminalSafe(marked.out);
    EXPECT_THAT(marked.out, EndsWith("\nfailed: Done with 1 error(s):\\n1/1: project.zip arrived on Staging box "
                                     "(verified); the recipe could not be started: Server error: no\\u200f "
                                     "runner\\u2028on \\u061chost\\u2029\n"));
}

// A shared file's name is shown as it is, with what a terminal would obey made visible.
TEST_F(ShareProgramOutputTest, ALocalFileNameIsShownEscaped) {
    const std::string name = home.path() +
                             "/notes\xc2\x9b"
                             "2J\xe2\x80\xae"
                             "txt.sh";
    tarvo_test::writeFile(name, "hello");
    const ProcessResult r = share({name});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    expectTerminalSafe(r.out);
    EXPECT_THAT(r.out, HasSubstr("notes\\u009b2J\\u202etxt.sh"));
}

// What the share printed is its record for a script: output that did not arrive whole fails the
// run, and standard error says so.
TEST_F(ShareProgramOutputTest, OutputThatIsNotWrittenWholeFails) {
    for (const auto how : {tarvo_test::LostOutput::fullDisk, tarvo_test::LostOutput::closed}) {
        const ProcessResult r = tarvo_test::runProgramLosingOutput(binary("tarvo-share"), {"--text", "hello"}, how);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(how == tarvo_test::LostOutput::closed
                                         ? "tarvo-share: standard output is closed"
                                         : "tarvo-share: standard output could not be written"));
    }
}

}  // namespace
}  // namespace share_test
