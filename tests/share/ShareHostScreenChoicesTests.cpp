// tarvo-share driven as a person drives the screen: what a choice made on it becomes, on the
// screen before Send and in what the share stores.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Json.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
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

// Multi mode keeps a selection that is not empty, and the server picked from the menu stays on
// the screen without joining it: the screen and the send are two choices. An empty selection
// becomes the remembered one, else the server on the screen alone.
TEST_F(ShareScreenChoicesTest, EnteringMultiKeepsASelectionThatIsNotEmpty) {
    // Nothing remembered: the start's selection is the server the share opened on, Alpha.
    ProcessResult r = share({"--do", "menu:serverButton=Beta", "--do", "segment:serverModeControl=Multi", "--do",
                             "tap:otherServersDisclosure", "--text", "hi"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"alpha\"]");
    EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"Alpha\""));
    EXPECT_THAT(r.out, HasSubstr("Control #serverRow:beta id=\"beta\" bg=systemBlue@0.1")) << "the current row";
    EXPECT_THAT(r.out, HasSubstr("Button #serverSelect:beta \"\" image=circle")) << "shown, not sent to";

    // A remembered selection stays as it is; the picked server does not join it.
    defaults({"write", "group.nolvek.Tarvo", "share.multiServerIds", "--json", R"(["alpha"])"});
    defaults({"write", "group.nolvek.Tarvo", "share.serverMode", "single"});
    r = share({"--do", "menu:serverButton=Beta", "--do", "segment:serverModeControl=Multi", "--do",
               "tap:otherServersDisclosure", "--text", "hi"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"alpha\"]");
    EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"Alpha\""));
    EXPECT_THAT(r.out, HasSubstr("Control #serverRow:beta id=\"beta\" bg=systemBlue@0.1")) << "the current row";

    // Emptied, the selection becomes the server on the screen when multi mode is entered again.
    r = share({"--do", "tap:serverSelect:alpha", "--do", "segment:serverModeControl=Single", "--do",
               "menu:serverButton=Beta", "--do", "segment:serverModeControl=Multi", "--text", "hi"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"beta\"]");
    EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"Beta\""));
}

// The screen as the run dumped it at its first "dump" step (the whole output without one).
std::string firstScreenDump(const std::string& out) {
    const auto second = out.find("\nWindow ", 1);
    return second == std::string::npos ? out : out.substr(0, second);
}

// A mode is no choice of server: entering multi mode keeps the screen on the server it shows and
// the selection the share started with, and single mode afterwards keeps the screen there too.
TEST_F(ShareScreenChoicesTest, AModeChangeNeverMovesTheScreen) {
    // The share opens on Beta, the single server remembered, while Alpha was the last one: the
    // start's selection is Alpha.
    write("share.lastServerId", "alpha");
    write("share.singleServerId", "beta");
    write("share.serverMode", "single");
    ProcessResult r = share({"--do", "segment:serverModeControl=Multi", "--do", "tap:otherServersDisclosure", "--do",
                             "dump", "--do", "segment:serverModeControl=Single", "--text", "hi"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    const std::string multi = firstScreenDump(r.out);
    EXPECT_THAT(multi, HasSubstr("Control #serverRow:beta id=\"beta\" bg=systemBlue@0.1")) << multi;
    EXPECT_THAT(multi, HasSubstr("Label #statusLabel \"Alpha\"")) << "Alpha selected, Beta shown";
    EXPECT_THAT(multi, HasSubstr("Button #sendButton \"Send \u2192 1\"")) << multi;
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"alpha\"]");
    EXPECT_THAT(r.out.substr(multi.size()), HasSubstr("Button #serverButton \"Beta\""));
    EXPECT_EQ(stored("share.singleServerId"), "beta");
}

// Two profiles of one id are one server: the screen, "Make this automatic" and what the share
// stores count it once.
TEST_F(ShareScreenChoicesTest, AServerListedTwiceIsCountedOnce) {
    platform::Json servers = platform::Json::array();
    for (const auto& [id, name] :
         {std::pair{"staging", "Staging box"}, {"staging", "Staging again"}, {"prod", "Production"}}) {
        servers.push_back({{"id", id}, {"name", name}, {"urlString", "http://127.0.0.1:9"}, {"token", "t"}});
    }
    write("servers.json", servers.dump());
    write("activeServerId", "staging");
    const ProcessResult r = share({"--do", "wait", "--do", "segment:serverModeControl=Multi", "--do",
                                   "tap:makeAutomaticButton", source("samples/share/project")});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Label #titleLabel \"project.zip \u2192 1 server\""));
    EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"Automatic preset updated \u00B7 1 server \u00B7"));
    EXPECT_EQ(storedJSON("share.multiServerIds"), "[\"staging\"]");
    // The project's automatic configuration, stored as data.
    const auto data = platform::base64Decode(
        platform::parseJson(storedJSON("share.smartAutomaticConfigurations.v1"))["$data"].get<std::string>());
    ASSERT_TRUE(data);
    const platform::Json configurations = platform::parseJson(std::string(data->begin(), data->end()));
    ASSERT_EQ(configurations.size(), 1u) << configurations.dump();
    EXPECT_EQ(configurations[0]["selectedServerIDs"], platform::Json::array({"staging"}));
}

// What the person set up is their intent for the share: it follows them to the next server,
// whose folder and recipe stay its own.
class ShareIntentTest : public ShareProgramFixture {
protected:
    ShareIntentTest() : ShareProgramFixture("share-intent") {}
    void SetUp() override {
        platform::Json servers = platform::Json::array();
        for (const auto& [id, name] : {std::pair{"alpha", "Alpha"}, {"beta", "Beta"}, {"gamma", "Gamma"}}) {
            servers.push_back({{"id", id}, {"name", name}, {"urlString", "http://127.0.0.1:9"}, {"token", "t"}});
        }
        write("servers.json", servers.dump());
    }
};

TEST_F(ShareIntentTest, TheIntentFollowsASwitchOfServer) {
    ProcessResult r = share({"--do", "replace:kindField=mykind", "--do", "replace:replyToField=me", "--do",
                             "toggle:openOnNextLaunchSwitch", "--do", "menu:serverButton=Beta", "--text", "hi"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Button #serverButton \"Beta\""));
    EXPECT_THAT(r.out, HasSubstr("TextField #kindField \"mykind\""));
    EXPECT_THAT(r.out, HasSubstr("TextField #replyToField \"me\""));
    EXPECT_THAT(r.out, HasSubstr("Switch #openOnNextLaunchSwitch on"));

    r = share({"--do", "menu:serverButton=Alpha", "--do", "segment:actionControl=Upload", "--do",
               "menu:serverButton=Gamma", "--text", "hi"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Button #serverButton \"Gamma\""));
    EXPECT_THAT(r.out, HasSubstr("SegmentedControl #actionControl \"Emit\" *\"Upload\""));
}

// Each action on the servers (the mode, a selection, a switch of the screen) first stores the
// screen's draft under its server, which becomes the last one, however the share ends; the
// server switched to is stored only at its own first edit. A share only opened, with no action
// and no edit, stores nothing.
TEST_F(ShareIntentTest, AnActionOnTheServersStoresTheDraftItLeaves) {
    struct Case {
        const char* name;
        std::string storedMode;  // "share.serverMode" before the share ("" none)
        std::vector<std::string> steps;
        int exitCode;
        bool stored;  // Alpha's draft and "share.lastServerId" alpha
    };
    const std::vector<Case> cases = {
        {"opened only", "", {}, 3, false},
        {"opened only, then cancelled", "", {"tap:cancelButton"}, 1, false},
        {"the menu to Gamma, then Cancel", "", {"menu:serverButton=Gamma", "tap:cancelButton"}, 1, true},
        {"multi mode chosen", "", {"segment:serverModeControl=Multi"}, 3, true},
        {"single mode chosen", "multi", {"segment:serverModeControl=Single"}, 3, true},
        {"a server selected", "multi", {"tap:otherServersDisclosure", "tap:serverSelect:beta"}, 3, true},
        {"a plan opened", "multi", {"tap:otherServersDisclosure", "tap:serverPlan:gamma"}, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key : {"share.serverDrafts.json", "share.lastServerId", "share.serverMode",
                                "share.multiServerIds", "share.singleServerId"}) {
            if (!storedJSON(key).empty()) defaults({"delete", "group.nolvek.Tarvo", key});
        }
        if (!c.storedMode.empty()) write("share.serverMode", c.storedMode);
        std::vector<std::string> args = doSteps(c.steps);
        for (const char* item : {"--text", "hi"}) args.push_back(item);
        const ProcessResult r = share(args);
        ASSERT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        if (!c.stored) {
            EXPECT_EQ(storedJSON("share.serverDrafts.json"), "");
            EXPECT_EQ(storedJSON("share.lastServerId"), "");
            continue;
        }
        const platform::Json drafts = platform::parseJson(stored("share.serverDrafts.json"))["byServer"];
        EXPECT_TRUE(drafts.contains("alpha")) << drafts.dump();
        EXPECT_EQ(drafts.size(), 1u) << drafts.dump();
        EXPECT_EQ(stored("share.lastServerId"), "alpha");
    }
}

// A field hidden while it is edited takes no more typing: the recipe's custom folder, hidden by
// a recipe that runs nothing, no longer holds the keyboard, and what was typed stays the draft's.
TEST_F(ShareScreenChoicesTest, HidingTheFieldBeingEditedEndsItsEdit) {
    const std::string note = home.path() + "/note.bin";
    tarvo_test::writeFile(note, "\x01\x02 not a project");
    const std::vector<std::string> steps = {
        "segment:actionControl=Upload",    "menu:postUploadButton=Run",
        "tap:advancedUploadOptionsButton", "menu:workingDirectoryButton=Custom path",
        "tap:customWorkingDirectoryField", "replace:customWorkingDirectoryField=srv"};
    std::vector<std::string> args = doSteps(steps);
    args.push_back(note);
    ProcessResult r = share(args);
    ASSERT_EQ(r.exitCode, 3) << r.err;
    ASSERT_THAT(r.out, HasSubstr("keyboard accessory of TextField #customWorkingDirectoryField"))
        << "shown, the field keeps its keyboard";

    args = doSteps(steps);
    for (const std::string step : {"--do", "menu:postUploadButton=Unzip"}) args.push_back(step);
    args.push_back(note);
    r = share(args);
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr("keyboard accessory"))) << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr(" editing")));
    EXPECT_EQ(
        platform::parseJson(stored("share.serverDrafts.json"))["byServer"]["alpha"]["deployCustomWorkingDirectory"],
        "srv");
}

// A destination typed with ".." names the folder it reads as, as any path does: the screen shows
// that folder before Send, the draft keeps it, and the file arrives there.
class ShareDestinationTextTest : public ShareSampleSendFixture {
protected:
    ShareDestinationTextTest() : ShareSampleSendFixture("share-destination-text") {}
    ProcessResult upload(const std::string& destination, std::vector<std::string> more) {
        const std::string note = home.path() + "/note.bin";
        tarvo_test::writeFile(note, "\x01\x02 not a project");
        std::vector<std::string> steps = {"segment:actionControl=Upload", "menu:postUploadButton=None",
                                          "replace:destFolderField=" + destination};
        steps.insert(steps.end(), more.begin(), more.end());
        std::vector<std::string> args = doSteps(steps);
        args.push_back(note);
        return share(args);
    }
};

TEST_F(ShareDestinationTextTest, AParentNameGoesUpBeforeSendAndOnTheServer) {
    ProcessResult r = upload("b/../c", {});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Label #statusLabel \"Staging box \u00B7 /c \u00B7 no script\""))
        << "the folder used, while the field still holds what was typed";
    EXPECT_THAT(r.out, HasSubstr("TextField #destFolderField \"b/../c\""));
    EXPECT_EQ(platform::parseJson(stored("share.serverDrafts.json"))["byServer"]["staging"]["destFolder"], "c");

    r = upload("\" a \"/b/../c", {"end"});
    ASSERT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.out, HasSubstr("TextField #destFolderField \"\\\" a \\\"/c\""))
        << "once the edit ends, the field shows the folder used";
    EXPECT_EQ(platform::parseJson(stored("share.serverDrafts.json"))["byServer"]["staging"]["destFolder"], "\" a \"/c");

    r = upload("b/../c", {"tap:sendButton", "wait"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << peer.log();
    const std::filesystem::path files(peer.filesRoot());
    EXPECT_TRUE(std::filesystem::is_regular_file(files / "c/note.bin")) << r.out;
    EXPECT_FALSE(std::filesystem::exists(files / "b")) << "nothing arrives in b/c";
}

}  // namespace
}  // namespace share_test
