// The send entry and exit: what Send freezes and stores, the busy state and what it locks, the
// early outcomes without items or servers, cancellation and completion of the share request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "tests/share/ShareTestEnvironment.h"
#include "tests/share/linked/NVKTicketFixtures.h"
#include "tests/support/Files.h"

namespace share_test {
namespace {

namespace roles = tarvo::share::roles;
using namespace platform;
using tarvo::share::ServerDraftStore;

class ShareSendTest : public ::testing::Test {
protected:
    // Servers get one-letter ids from "a" onward and names "S0", "S1" and so on, so "a" is the
    // first server, whose stored draft the tests read back. The controller stays owned by the
    // environment.
    tarvo::ShareViewController& startWith(int servers, std::vector<std::shared_ptr<NSItemProvider>> items) {
        Json list = Json::array();
        for (int i = 0; i < servers; ++i)
            list.push_back(env.server(std::string(1, char('a' + i)), "S" + std::to_string(i)));
        env.setServers(list);
        return *env.start(std::move(items));
    }
    void tapSend() { env.driver().tap(std::string(roles::sendButton)); }

    ShareTestEnvironment env;
};

TEST_F(ShareSendTest, NothingToShareIsSaidAndTheDraftIsStillStored) {
    // Both modes run in one test, so the controller is released at the end of each pass and the
    // next pass starts from the stored mode it sets.
    for (const char* mode : {"single", "multi"}) {
        SCOPED_TRACE(mode);
        env.appGroupDefaults().set("share.serverMode", PropertyList(std::string(mode)));
        auto& c = startWith(2, {});
        env.driver().replaceText(std::string(roles::destFolderField), std::string("dest-") + mode);
        // The button is disabled without items; the flow still refuses on its own.
        EXPECT_FALSE(control<platform::UIButton>(c, "sendButton")->enabled);
        // sendTapped is called directly because the disabled button cannot be tapped; the refusal
        // must come from the send flow itself.
        c.sendTapped();
        env.runUntilIdle();
        EXPECT_FALSE(c.isBusy());
        EXPECT_EQ(statusText(c), "No items to share.");
        EXPECT_TRUE(control<platform::UITextField>(c, "kindField")->enabled);
        EXPECT_FALSE(control<platform::UIButton>(c, "sendButton")->enabled) << "nothing to send";
        // The destination typed before the refused send is stored under server "a", the starting
        // server, and the mode's suffix tells the two passes apart.
        EXPECT_EQ(ServerDraftStore::load(env.appGroupDefaults()).byServer.at("a").destFolder,
                  std::string("dest-") + mode);
        env.releaseController();
    }
}

TEST_F(ShareSendTest, NoServerAnywhere) {
    // With no servers the send stays enabled, as the rules table's "no servers" row expects, and
    // the send's own check is what refuses.
    auto& c = startWith(0, {env.textItem("note")});
    tapSend();
    env.runUntilIdle();
    EXPECT_EQ(statusText(c), "No server configured.");
    EXPECT_FALSE(c.isBusy());
    EXPECT_TRUE(control<platform::UIButton>(c, "sendButton")->enabled);
    EXPECT_FALSE(control<platform::UIButton>(c, "browseFolderButton")->enabled) << "no server to browse";
}

TEST_F(ShareSendTest, BusyAtOnceControlsLockedWhenTheTapEnds) {
    auto& c = startWith(2, {ShareTestEnvironment::fileItem("public.zip-archive", "site.zip")});
    ASSERT_EQ(c.snapshot().draft.action, tarvo::share::ShareAction::upload);
    tapSend();
    // Busy is set during the tap itself, so the checks up to the first runUntilIdle see the screen
    // before the send task has taken any step.
    EXPECT_TRUE(c.isBusy());
    // The screen is drawn at the end of the tap's turn, before the send task's first step.
    EXPECT_FALSE(control<platform::UIStackView>(c, "uploadProgressStack")->hidden);
    EXPECT_EQ(control<platform::UILabel>(c, "uploadProgressLabel")->text, "Preparing upload\u2026");
    EXPECT_EQ(statusText(c), "Preparing\u2026");
    EXPECT_TRUE(control<platform::UIActivityIndicatorView>(c, "spinner")->isAnimating());
    for (UIControl* control :
         {static_cast<UIControl*>(control<platform::UISegmentedControl>(c, "actionControl").get()),
          static_cast<UIControl*>(control<platform::UITextField>(c, "kindField").get()),
          static_cast<UIControl*>(control<platform::UISegmentedControl>(c, "serverModeControl").get()),
          static_cast<UIControl*>(control<platform::UIButton>(c, "serverButton").get()),
          static_cast<UIControl*>(control<platform::UIButton>(c, "browseFolderButton").get()),
          static_cast<UIControl*>(control<platform::UIButton>(c, "sendButton").get())}) {
        EXPECT_FALSE(control->enabled) << control->role;
    }
    EXPECT_FALSE(control<platform::UITextView>(c, "deployCommandTextView")->editable);
    // Cancel is the one control left enabled while busy.
    EXPECT_TRUE(control<platform::UIButton>(c, "cancelButton")->enabled);
    // The draft was frozen and stored.
    EXPECT_EQ(ServerDraftStore::load(env.appGroupDefaults()).byServer.at("a"), c.snapshot().draft);

    // The servers cannot be reached: the send ends with that.
    env.runUntilIdle();
    // With no reachable server the send ends on the first idle run, and every lock is lifted.
    EXPECT_FALSE(c.isBusy());
    EXPECT_TRUE(control<platform::UIButton>(c, "sendButton")->enabled);
    EXPECT_TRUE(control<platform::UIButton>(c, "serverButton")->enabled);
    EXPECT_FALSE(control<platform::UIActivityIndicatorView>(c, "spinner")->isAnimating());
}

// A text item is sent as an emit, not an upload, so the upload progress stays hidden and its label
// empty. After the send, a single server keeps the mode and server controls off while browse stays
// on, as in the rules table's "one server" row.
TEST_F(ShareSendTest, AnEmitHidesTheProgressAndOneServerKeepsServerControlsOff) {
    auto& c = startWith(1, {env.textItem("note")});
    tapSend();
    EXPECT_TRUE(control<platform::UIStackView>(c, "uploadProgressStack")->hidden);
    EXPECT_EQ(control<platform::UILabel>(c, "uploadProgressLabel")->text, "");
    env.runUntilIdle();
    EXPECT_FALSE(control<platform::UISegmentedControl>(c, "serverModeControl")->enabled);
    EXPECT_FALSE(control<platform::UIButton>(c, "serverButton")->enabled);
    EXPECT_TRUE(control<platform::UIButton>(c, "browseFolderButton")->enabled);
}

TEST_F(ShareSendTest, CancelEndsTheShareWithTheCancelledError) {
    // A project folder beside the note, whose zip for the scan is held once listed: the scan is
    // still under way when Cancel comes.
    tarvo_test::TempDir shared{"cancel-scan"};
    // The folder is shared beside the note so the start-up scan has something to zip.
    const auto folder = std::filesystem::path(shared.path()) / "project";
    tarvo_test::writeFile(folder / "deploy.sh", "#!/bin/sh\necho deployed\n");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> zipping{false};
    tarvo::FolderZipOptions zip;
    // The hook marks that zipping has begun, then blocks on the shared future until the test
    // releases it, holding the scan at a known point.
    zip.beforeCopying = [&] {
        zipping = true;
        released.wait();
    };
    env.setFolderZip(zip);
    env.setServers(Json::array({env.server("a", "S0")}));
    auto& c = *env.open({env.textItem("note"), NSItemProvider::contentsOf(folder.string())});
    // The main queue runs until the scan reaches the copy, with a twenty-second limit so a scan
    // that never starts fails instead of hanging.
    EXPECT_TRUE(env.mainQueue().runUntil([&] { return zipping.load(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(cardShowsScanUnderWay(c));
    tapSend();
    env.driver().tap(std::string(roles::cancelButton));
    // The zip is released only after Cancel, so the scan can finish only once the share request is
    // already cancelled.
    release.set_value();
    EXPECT_TRUE(c.dispatch()->cancelled());
    const auto outcome = env.context().outcome();
    EXPECT_EQ(outcome.state, NSExtensionContext::RequestState::cancelled);
    ASSERT_TRUE(outcome.cancellationError);
    EXPECT_EQ(outcome.cancellationError->domain, "ShareExtension");
    EXPECT_EQ(outcome.cancellationError->code, 0);
    EXPECT_EQ(outcome.cancellationError->localizedDescription, "Cancelled.");
    // Running to idle lets the released scan finish; the project card must still be absent
    // afterwards.
    env.runUntilIdle();
    EXPECT_FALSE(cardShowsProject(c)) << "the scan ended with the share, and published nothing";
}

TEST_F(ShareSendTest, ALinkedDeploymentAuthorisesInsteadOfPreparing) {
    // One item: with none, the dock says what a linked share without items lacks instead. The
    // ticket's capability answers nothing.
    tarvo_test::TempDir shared{"linked-send"};
    const std::string ticket = (std::filesystem::path(shared.path()) / "batch.nvk-deploy.json").string();
    Json deployment = nvkDeploymentTicket("http://127.0.0.1:9/nvk/approve/cap-1");
    deployment["expiresAtMs"] = std::int64_t{4102444800000};  // 2100
    tarvo_test::writeFile(ticket, encodeCompact(deployment));
    auto& c = startWith(1, {ShareTestEnvironment::textItem("payload"), NSItemProvider::contentsOf(ticket)});
    ASSERT_TRUE(c.snapshot().linkedDeployment.has_value()) << env.dump();
    // The raw stored draft store is read before the tap, so any write by the linked send would
    // show up as a different string afterwards.
    const auto storedBefore = env.appGroupDefaults().string(std::string(ServerDraftStore::defaultsKey));
    tapSend();
    EXPECT_TRUE(control<platform::UIStackView>(c, "uploadProgressStack")->hidden);
    // The queued update runs before the linked deployment's first step (which, with no
    // target selected here, ends it).
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return !control<platform::UIButton>(c, "sendButton")->enabled; },
                                         std::chrono::milliseconds(5000)));
    // The status names the authorisation step instead of the preparing text a regular send shows.
    EXPECT_EQ(statusText(c), "Authorizing exact deployment batch\u2026");
    env.runUntilIdle();
    EXPECT_EQ(env.appGroupDefaults().string(std::string(ServerDraftStore::defaultsKey)), storedBefore)
        << "no snapshot of the screen's draft for a linked deployment";
}

}  // namespace
}  // namespace share_test
