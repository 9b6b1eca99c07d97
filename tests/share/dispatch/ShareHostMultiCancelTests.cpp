// tarvo-share sending to two servers, stopped once the first has taken the share and while the
// second has not answered: the end line names what was done where, as the README's example of a
// cancelled send to several servers reads.
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/RunTask.h"

namespace share_test {
namespace {

using namespace std::chrono_literals;
using tarvo_test::ProcessResult;
using tarvo_test::RunningProgram;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The README's example of the last line of a cancelled send to several servers, up to its "...".
std::string readmeMultiServerCancelExample() {
    const std::string readme = tarvo_test::readFile(source("README.md"));
    const std::string mark = "`cancelled: Cancelled after ";
    const auto at = readme.find(mark);
    if (at == std::string::npos) return "";
    const auto end = readme.find("...`", at);
    return end == std::string::npos ? "" : readme.substr(at + 1, end - at - 1);
}

class ShareMultiCancelTest : public ShareSampleSendFixture {
protected:
    ShareMultiCancelTest() : ShareSampleSendFixture("share-multi-cancel") {}
};

TEST_F(ShareMultiCancelTest, TheEndNamesTheServerDeployedAsTheReadmeSays) {
    // Alpha and Beta are the one loopback server, Beta under its /srv prefix, whose emit never
    // answers. The send goes to them in list order: Beta's emit is asked once Alpha's is done.
    platform::Json servers = platform::Json::array();
    servers.push_back({{"id", "alpha"}, {"name", "Alpha"}, {"urlString", peer.baseURL()}, {"token", "sample-token"}});
    servers.push_back(
        {{"id", "beta"}, {"name", "Beta"}, {"urlString", peer.baseURL() + "/srv"}, {"token", "sample-token"}});
    write("servers.json", servers.dump());
    write("share.serverMode", "multi");
    defaults({"write", "group.nolvek.Tarvo", "share.multiServerIds", "--json", R"(["alpha","beta"])"});
    peer.addRule(platform::Json{{"path", "/srv/emit"}, {"stall", true}});

    RunningProgram program(binary("tarvo-share"),
                           {"--do", "segment:actionControl=Emit", "--do", "tap:sendButton", "--text", "hi"}, {});
    ASSERT_TRUE(tarvo_test::testQueue().runUntil([&] { return !peer.requestsTo("/srv/emit").empty(); }, 60000ms))
        << program.out() << program.err();
    program.signal(SIGINT);
    const ProcessResult r = program.finish(60000ms);
    ASSERT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(peer.requestsTo("/emit").size(), 1u) << "Alpha took the text";
    const std::string end =
        "Cancelled after 1 of 2 servers deployed: Send \u2192 Alpha; item 1/1 may have reached Beta.";
    EXPECT_THAT(r.out, EndsWith("\ncancelled: " + end + "\n"));
    EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"" + end + "\"\n")) << "the screen says the same";

    const std::string example = readmeMultiServerCancelExample();
    ASSERT_FALSE(example.empty()) << "the README has no example of a cancelled send to several servers";
    EXPECT_THAT("cancelled: " + end, StartsWith(example)) << "the README's example";
}

}  // namespace
}  // namespace share_test
