// tarvo-share remembering the recipe a person ran on the loopback server, share after share:
// a command typed by hand and its run folder come back as they ran, and a share that sends
// nothing leaves every stored choice as it was.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "tests/peer/PeerServer.h"
#include "tests/share/ShareProgramFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/RunTask.h"

namespace share_test {
namespace {

namespace fs = std::filesystem;
using tarvo_test::ProcessResult;
using ::testing::HasSubstr;
using ::testing::Not;

class ShareProgramRememberedRecipeTest : public ShareProgramFixture {
protected:
    ShareProgramRememberedRecipeTest() : ShareProgramFixture("share-program-remembered-recipe") {}

    void SetUp() override {
        useSampleServers(peer.baseURL());
        // The sample project as the person's own folder: deploy.sh at its root, scripts/check.sh.
        fs::copy(source("samples/share/project"), project, fs::copy_options::recursive);
    }

    // tarvo-share on the project with the steps.
    ProcessResult shareProject(const std::vector<std::string>& steps) {
        std::vector<std::string> args = doSteps(steps);
        args.push_back(project.string());
        return share(args);
    }

    // The log of the job the server was given as number `index` (from 0), once it has ended.
    std::string jobLog(std::size_t index) {
        platform::Json job;
        tarvo_test::testQueue().runUntil(
            [&] {
                const platform::Json jobs = peer.jobs();
                if (jobs.size() <= index) return false;
                job = jobs.at(index);
                return !job["exit_code"].is_null();
            },
            tarvo_test::kTaskLimit);
        if (job.is_null() || job["log_path"].is_null()) return "(no job " + std::to_string(index) + ")";
        return tarvo_test::readFile(job["log_path"].get<std::string>());
    }

    // Every value of the app group, as tarvo-defaults prints the suite.
    std::string appGroup() {
        const ProcessResult r = tarvo_test::runProgram(binary("tarvo-defaults"), {"read", "group.nolvek.Tarvo"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

    // The first run: the deploy.sh chip under Unzip + Run, into rev.
    void sendWithTheDeployScript() {
        const ProcessResult r = shareProject({"type:destFolderField=rev", "menu:postUploadButton=Unzip + Run",
                                              "tap:entryChip:deploy.sh", "tap:sendButton", "wait"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        ASSERT_THAT(jobLog(0), HasSubstr("deployed 1 file(s)"));
    }

    peer::PeerServer peer{peer::PeerServer::Options{"sample-token", "sample-token"}};
    const fs::path project = home / "proj";
};

TEST_F(ShareProgramRememberedRecipeTest, ATypedCommandIsWhatTheNextShareRuns) {
    sendWithTheDeployScript();

    ProcessResult r = shareProject(
        {"tap:advancedUploadOptionsButton", "replace:deployCommandTextView=echo CUSTOM", "tap:sendButton", "wait"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(jobLog(1), HasSubstr("CUSTOM"));

    // Opening the share and leaving it changes nothing the person chose, nor what was learnt.
    const std::string before = appGroup();
    r = shareProject({});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("echo CUSTOM")) << "the screen offers the typed command";
    EXPECT_EQ(appGroup(), before);

    // The next share runs what ran last, not the script of the share before.
    r = shareProject({"tap:sendButton", "wait"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string third = jobLog(2);
    EXPECT_THAT(third, HasSubstr("CUSTOM"));
    EXPECT_THAT(third, Not(HasSubstr("deployed")));
    EXPECT_EQ(peer.jobs().size(), 3u);
}

TEST_F(ShareProgramRememberedRecipeTest, ATypedCommandComesBackWithItsRunFolder) {
    sendWithTheDeployScript();

    ProcessResult r = shareProject({"tap:advancedUploadOptionsButton", "menu:workingDirectoryButton=Custom path",
                                    "replace:customWorkingDirectoryField={extract}/scripts",
                                    "replace:deployCommandTextView=echo CUSTOM in $(pwd)", "tap:sendButton", "wait"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(jobLog(1), HasSubstr("/proj/scripts\n"));

    r = shareProject({"tap:sendButton", "wait"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string third = jobLog(2);
    EXPECT_THAT(third, HasSubstr("CUSTOM in "));
    EXPECT_THAT(third, HasSubstr("/proj/scripts\n")) << "run from the folder it ran in";
}

TEST_F(ShareProgramRememberedRecipeTest, ATypedCommandMadeAutomaticIsProposedNextTime) {
    ProcessResult r = shareProject({"type:destFolderField=rev", "menu:postUploadButton=Unzip + Run",
                                    "tap:advancedUploadOptionsButton", "replace:deployCommandTextView=echo AUTO",
                                    "tap:makeAutomaticButton"});
    ASSERT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Automatic preset updated \u00B7 1 server \u00B7 1 command.")) << r.out;
    EXPECT_TRUE(peer.jobs().empty());

    // Without the draft stored beside it, the memory alone brings the recipe back.
    defaults({"delete", "group.nolvek.Tarvo", "share.serverDrafts.json"});
    r = shareProject({"tap:sendButton", "wait"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(jobLog(0), HasSubstr("AUTO"));
}

}  // namespace
}  // namespace share_test
