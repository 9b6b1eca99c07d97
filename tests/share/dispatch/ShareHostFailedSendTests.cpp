// tarvo-share whose send runs and fails on the server: three items into a folder where the
// second's name is taken by a folder. The run ends as a failed send (not as a screen left open
// unsent), the progress counts only what was verified, a status of several lines is printed a
// line each, and the server's traceback is told whole.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/peer/PeerServer.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempHome.h"

namespace share_test {
namespace {

using tarvo_test::ProcessResult;
using ::testing::HasSubstr;
using ::testing::Not;

class ShareFailedSendTest : public ShareSampleSendFixture {
protected:
    ShareFailedSendTest() : ShareSampleSendFixture("share-failed-send") {}
    void SetUp() override {
        ShareSampleSendFixture::SetUp();
        write("share.serverDrafts.json",
              R"({"schema":1,"byServer":{"staging":{"serverId":"staging","action":"upload","destFolder":"drop",
                  "postUploadAction":"none"}}})");
        std::filesystem::create_directories(std::filesystem::path(peer.filesRoot()) / "drop/two.bin");
        for (const char* name : {"one.bin", "two.bin", "three.bin"}) {
            tarvo_test::writeFile(shared / name, std::string("the bytes of ") + name + "\n");
            items.push_back((shared / name).string());
        }
    }

    // The lines of the output that begin with prefix, each with the lines indented under it.
    static std::vector<std::string> blocks(const std::string& out, const std::string& prefix) {
        std::vector<std::string> found;
        std::size_t at = 0;
        while ((at = out.find("\n" + prefix, at)) != std::string::npos) {
            std::size_t end = at + 1;
            do {
                end = out.find('\n', end) + 1;
            } while (out.compare(end, 10, std::string(10, ' ')) == 0);
            found.push_back(out.substr(at + 1, end - at - 2));
            at = end - 1;
        }
        return found;
    }

    tarvo_test::TempDir shared{"share-failed-items"};
    std::vector<std::string> items;
};

TEST_F(ShareFailedSendTest, TheRunEndsAsAFailedSendThatCountsWhatWasVerified) {
    std::vector<std::string> args = {"--progress", "--do", "tap:sendButton"};
    args.insert(args.end(), items.begin(), items.end());
    const ProcessResult r = share(args);
    ASSERT_EQ(r.exitCode, 4) << r.out << r.err << peer.log();
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(peer.filesRoot()) / "drop/three.bin"))
        << "the item after the failed one went all the same";

    // The end: a line of its own, the status's line breaks written \n, and the server's
    // traceback whole.
    const std::string failure = "2/3: Upload failed: exit 1: Traceback (most recent call last):";
    const std::string end = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_EQ(end.rfind("failed: Done with 1 error(s):\\n" + failure + "\\n", 0), 0u) << end;
    EXPECT_THAT(end, HasSubstr("\\nIsADirectoryError: [Errno 21] Is a directory: ")) << end;

    // The progress: two of three verified, never three.
    const std::vector<std::string> progress = blocks(r.out, "progress: ");
    ASSERT_FALSE(progress.empty()) << r.out;
    EXPECT_THAT(progress.back(), HasSubstr("\u00b7 uploaded + verified 2/3 \u00b7 three.bin")) << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("uploaded + verified 3/3")));

    // Each line of a status on a line of its own, the detail after its last; no \n written out.
    const std::string lastStatus = "progress: Done with 1 error(s):\n          " + failure + "\n          ";
    EXPECT_THAT(r.out, HasSubstr("\n" + lastStatus)) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\n          IsADirectoryError: [Errno 21] Is a directory: ")) << r.out;
    for (const auto& block : progress) EXPECT_THAT(block, Not(HasSubstr("\\n"))) << block;

    // The status holds all the server printed: nothing more follows it.
    EXPECT_TRUE(blocks(r.out, "progress: 2/3: Staging box printed:").empty()) << r.out;
    const std::string screen = r.out.substr(r.out.rfind("Window "));
    EXPECT_THAT(screen, HasSubstr("#statusLabel \"Done with 1 error(s):\\n" + failure + "\\n"));
    EXPECT_THAT(screen, HasSubstr("IsADirectoryError: [Errno 21] Is a directory: "));
}

// A send refused before anything went (a server whose address or token cannot be used) leaves
// the share open, as the README's exit codes say, and never reads as a send that ran and failed.
TEST_F(ShareFailedSendTest, ASendRefusedBeforeAnythingWentEndsOpen) {
    write("servers.json", R"([{"id": "blank", "name": "Blank", "urlString": ")" + peer.baseURL() +
                              R"(", "token": " "},
                             {"id": "ftp", "name": "Elsewhere", "urlString": "ftp://127.0.0.1/", "token": "t"}])");
    const struct Case {
        const char* server;
        const char* action;
        std::string end;
    } cases[] = {
        {"blank", "Upload", "open: Invalid server URL or token."},
        {"blank", "Emit", "open: Missing receptionist token."},
        {"ftp", "Emit", "open: Invalid receptionist URL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + c.action);
        write("share.lastServerId", c.server);
        const ProcessResult r = share({"--do", std::string("segment:actionControl=") + c.action, "--do",
                                       "tap:sendButton", "--do", "wait", items[0]});
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        EXPECT_THAT(r.out, ::testing::EndsWith("\n" + c.end + "\n")) << r.out;
    }
    EXPECT_TRUE(peer.requestsTo("/ws/cmd").empty());
    EXPECT_TRUE(peer.requestsTo("/emit").empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(peer.filesRoot()) / "drop/one.bin"));
}

}  // namespace
}  // namespace share_test
