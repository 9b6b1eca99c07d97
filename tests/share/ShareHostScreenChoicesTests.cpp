// tarvo-share driven as a person drives the screen: what a choice made on it becomes, on the
// screen before Send and in what the share stores.
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Process.h"

namespace share_test {
namespace {

using tarvo_test::ProcessResult;
using ::testing::HasSubstr;
using ::testing::Not;

// Two servers, the share starting on Alpha, nothing remembered.
class ShareScreenChoicesTest : public ShareProgramFixture {
protected:
    ShareScreenChoicesTest() : ShareProgramFixture("share-screen-choices") {}
    void SetUp() override {
        platform::Json servers = platform::Json::array();
        for (const auto& [id, name] : {std::pair{"alpha", "Alpha"}, {"beta", "Beta"}}) {
            servers.push_back({{"id", id}, {"name", name}, {"urlString", "http://127.0.0.1:9"}, {"token", "t"}});
        }
        write("servers.json", servers.dump());
    }
};

// The server picked from the menu is the person's: multi mode keeps it selected and on the
// screen, beside what multi mode remembers.
TEST_F(ShareScreenChoicesTest, EnteringMultiKeepsThePickedServerSelected) {
    ProcessResult r =
        share({"--do", "menu:serverButton=Beta", "--do", "segment:serverModeControl=Multi", "--text", "hi"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"beta\"]");
    EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"Beta\""));
    EXPECT_THAT(r.out, HasSubstr("Control #serverRow:beta id=\"beta\" bg=systemBlue@0.1")) << "the current row";

    // A remembered selection stays, and the picked server joins it.
    defaults({"write", "group.nolvek.Tarvo", "share.multiServerIds", "--json", R"(["alpha"])"});
    defaults({"write", "group.nolvek.Tarvo", "share.serverMode", "single"});
    r = share({"--do", "menu:serverButton=Beta", "--do", "segment:serverModeControl=Multi", "--text", "hi"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"alpha\",\"beta\"]");
    EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"Alpha \u00B7 Beta\""));
    EXPECT_THAT(r.out, HasSubstr("Control #serverRow:beta id=\"beta\" bg=systemBlue@0.1")) << "the current row";
}

}  // namespace
}  // namespace share_test
