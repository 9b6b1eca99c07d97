// The controller's start-up from a stored app group: the settings copy, the retired keys, the
// tickets set aside, the payload's keys, the stored drafts and modes and the draft the screen
// starts with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "tests/share/ShareTestEnvironment.h"

namespace share_test {
namespace {

using platform::Json;
using platform::PropertyList;
using tarvo::ShareViewController;
using ::testing::ElementsAre;

PropertyList text(const std::string& s) { return PropertyList(s); }

PropertyList ids(std::vector<std::string> values) {
    PropertyList::Array a;
    for (auto& v : values) a.emplace_back(std::move(v));
    return PropertyList(std::move(a));
}

// A stored store with one draft per entry of `drafts` (server id, destination).
void storeDrafts(platform::UserDefaults& defaults, const std::vector<std::pair<std::string, std::string>>& drafts) {
    tarvo::share::ServerDraftStore store;
    for (const auto& [id, folder] : drafts) {
        tarvo::share::Draft d;
        d.serverId = id;
        d.action = tarvo::share::ShareAction::upload;
        d.destFolder = folder;
        d.kind = "kind-" + id;
        store.byServer[id] = d;
    }
    store.save(defaults);
}

class ShareStartupTest : public ::testing::Test {
protected:
    ShareTestEnvironment env;
};

TEST_F(ShareStartupTest, CopiesLegacySettingsOnceAndRemovesRetiredKeys) {
    Json servers = Json::array({env.server("a", "Alpha"), env.server("b", "Beta")});
    env.standardDefaults().set("servers.json", text(platform::encodeCompact(servers)));
    env.standardDefaults().set("activeServerId", text("b"));
    env.appGroupDefaults().set("emit.defaultReplyTo", text(" inbox "));  // already in the group: kept
    env.standardDefaults().set("emit.defaultReplyTo", text("older"));
    for (const auto& key : tarvo::share::retiredDraftSettingsKeys()) {
        if (key != "share.action") env.appGroupDefaults().set(key, text("old"));
    }

    auto& c = *env.start({env.textItem("hello")});

    EXPECT_TRUE(env.appGroupDefaults().boolValue(std::string("appcfg.migratedToAppGroup.") + kAppGroup));
    ASSERT_EQ(c.snapshot().servers.size(), 2u);
    EXPECT_EQ(c.snapshot().draft.serverId, "b") << "the copied active server";
    EXPECT_EQ(c.snapshot().draft.replyTo, "inbox");
    for (const auto& key : tarvo::share::retiredDraftSettingsKeys()) {
        EXPECT_FALSE(env.appGroupDefaults().object(key)) << key;
    }

    // The copy happens once: later changes of the standard store stay there.
    env.releaseController();
    env.standardDefaults().set("activeServerId", text("a"));
    env.appGroupDefaults().removeObject("activeServerId");
    env.start({env.textItem("again")});
    EXPECT_FALSE(env.appGroupDefaults().object("activeServerId"));
}

TEST_F(ShareStartupTest, TicketsAreSetAsideAndThePayloadKeysFollowTheItems) {
    env.setServers(Json::array({env.server("a", "Alpha")}));
    auto photo = ShareTestEnvironment::fileItem("public.jpeg", "IMG_1.jpg");
    auto ticket = ShareTestEnvironment::fileItem("public.json", "Release.NVK-DEPLOY.JSON");
    auto& c = *env.start({photo, ticket}, " com.example.my-notes-app ");
    // Only the photo is payload, shared from the app named by its trimmed bundle id.
    EXPECT_EQ(control<platform::UILabel>(c, "heroSubtitleLabel")->text, "my notes app \u00B7 1 item");
    // The ticket was taken for a deployment ticket (this one has nothing to read), not a reply.
    EXPECT_EQ(statusText(c),
              "NVK deployment context could not be read. This share will remain a legacy Tarvo handoff.");
    EXPECT_TRUE(control<platform::UIStackView>(c, "returnResultRow")->hidden);
    // An image: an upload of kind photo.
    EXPECT_EQ(c.snapshot().draft.action, tarvo::share::ShareAction::upload);
    EXPECT_EQ(c.snapshot().draft.kind, "photo");
}

TEST_F(ShareStartupTest, TypeKeyOfSeveralKindsAndOfTicketsOnly) {
    auto& mixed = *env.start({ShareTestEnvironment::fileItem("public.jpeg", "a.jpg"),
                              ShareTestEnvironment::fileItem("public.png", "b.png"), env.textItem("t")});
    // Neither the first item's kind (photo) nor the text's (clipboard): a mixed share's.
    EXPECT_EQ(control<platform::UITextField>(mixed, "kindField")->text, "media");
    env.releaseController();
    auto& onlyReply = *env.start({ShareTestEnvironment::fileItem("public.json", "r.nvk-return.json")});
    EXPECT_EQ(control<platform::UILabel>(onlyReply, "itemsLabel")->text, "No items.")
        << "the reply ticket is set aside";
    EXPECT_EQ(control<platform::UILabel>(onlyReply, "heroSubtitleLabel")->text, "0 items");
    EXPECT_EQ(control<platform::UITextField>(onlyReply, "kindField")->text, "media") << "no items: a file share's kind";
}

TEST_F(ShareStartupTest, StoredDraftOfTheStartingServerIsShown) {
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    env.appGroupDefaults().set("share.lastServerId", text("b"));
    storeDrafts(env.appGroupDefaults(), {{"a", "apps/a"}, {"b", "/apps/b/"}});

    auto& c = *env.start({ShareTestEnvironment::fileItem("public.zip-archive", "site.zip")});
    EXPECT_EQ(c.snapshot().draft.serverId, "b");
    EXPECT_EQ(c.snapshot().draft.destFolder, "apps/b");
    EXPECT_EQ(control<platform::UITextField>(c, "destFolderField")->text, "apps/b");
    EXPECT_EQ(control<platform::UITextField>(c, "kindField")->text, "kind-b");
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->displayedTitle(), "Beta");
    // The other server's stored draft was read with it.
    env.driver().chooseMenuItem(std::string(tarvo::share::roles::serverButton), {"Alpha"});
    EXPECT_EQ(control<platform::UITextField>(c, "destFolderField")->text, "apps/a");
}

TEST_F(ShareStartupTest, ModesNeedTheirExactTexts) {
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    env.appGroupDefaults().set("share.serverMode", text("Multi"));
    env.appGroupDefaults().set("share.multiDispatchMode", text("oneByOne"));
    auto& c = *env.start({env.textItem("x")});
    EXPECT_EQ(c.snapshot().serverMode, ShareViewController::ServerMode::single);
    EXPECT_EQ(c.snapshot().multiDispatchMode, ShareViewController::MultiDispatchMode::oneByOne);
    EXPECT_EQ(control<platform::UISegmentedControl>(c, "serverModeControl")->selectedSegmentIndex, 0);
    EXPECT_EQ(control<platform::UISegmentedControl>(c, "multiDispatchControl")->selectedSegmentIndex, 1);
}

TEST_F(ShareStartupTest, MultiModeWithNoRememberedSelectionSelectsTheDraftsServer) {
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    env.appGroupDefaults().set("share.serverMode", text("multi"));
    env.appGroupDefaults().set("share.lastServerId", text("a"));
    env.appGroupDefaults().set("share.multiServerIds", ids({"gone"}));
    auto& c = *env.start({env.textItem("x")});
    EXPECT_EQ(c.snapshot().serverMode, ShareViewController::ServerMode::multi);
    EXPECT_EQ(c.snapshot().selectedServerIDs, std::set<std::string>{"a"});
    EXPECT_EQ(c.snapshot().draft.serverId, "a");
}

TEST_F(ShareStartupTest, MultiModeTakesTheDraftOfTheFirstSelectedServerInListOrder) {
    // The list stores c before b; the draft's server a is not selected.
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("c", "Charlie"), env.server("b", "Beta")}));
    env.appGroupDefaults().set("share.serverMode", text("multi"));
    env.appGroupDefaults().set("share.lastServerId", text("a"));
    env.appGroupDefaults().set("share.multiServerIds", ids({"b", "c"}));
    storeDrafts(env.appGroupDefaults(), {{"a", "for-a"}, {"b", "for-b"}, {"c", "for-c"}});
    auto& c = *env.start({env.textItem("x")});
    EXPECT_EQ(c.snapshot().selectedServerIDs, (std::set<std::string>{"b", "c"}));
    EXPECT_EQ(c.snapshot().draft.serverId, "c");
    EXPECT_EQ(c.snapshot().draft.destFolder, "for-c");
    EXPECT_EQ(c.snapshot().draft.kind, "kind-a") << "the intent of the starting draft travels with it";
}

TEST_F(ShareStartupTest, SingleModeMovesToTheRememberedSingleServer) {
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    env.appGroupDefaults().set("share.lastServerId", text("a"));
    env.appGroupDefaults().set("share.singleServerId", text(" b "));
    storeDrafts(env.appGroupDefaults(), {{"b", "for-b"}});
    auto& c = *env.start({env.textItem("x")});
    EXPECT_EQ(c.snapshot().draft.serverId, "b");
    EXPECT_EQ(c.snapshot().draft.destFolder, "for-b");
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->displayedTitle(), "Beta");
    EXPECT_EQ(c.snapshot().selectedServerIDs, std::set<std::string>{"a"}) << "the fallback of the starting draft";
}

TEST_F(ShareStartupTest, NoServersAtAll) {
    auto& c = *env.start({env.textItem("x")});
    EXPECT_TRUE(c.snapshot().servers.empty());
    EXPECT_EQ(c.snapshot().draft.serverId, "");
    EXPECT_TRUE(c.snapshot().draft.notificationPolicy.events.empty());
    EXPECT_TRUE(c.snapshot().selectedServerIDs.empty());
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->displayedTitle(), "No server configured");
    EXPECT_FALSE(control<platform::UIButton>(c, "serverButton")->menu);
}

TEST_F(ShareStartupTest, WithoutAnAppGroupTheStandardStoreServes) {
    ShareTestEnvironment standalone(ShareTestEnvironment::Options{false, false});
    standalone.standardDefaults().set("servers.json",
                                      text(platform::encodeCompact(Json::array({standalone.server("s", "Solo")}))));
    auto& c = *standalone.start({standalone.textItem("x")});
    EXPECT_EQ(c.snapshot().draft.serverId, "s");
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->displayedTitle(), "Solo");
}

// A group whose suite cannot be opened has nowhere to copy to: the standard store serves the
// settings and keeps them as they were, with no mark of a copy.
TEST_F(ShareStartupTest, ASuiteThatDoesNotOpenIsNeverCopiedInto) {
    ShareTestEnvironment unopened(ShareTestEnvironment::Options{.appGroupID = "group/test"});
    ASSERT_FALSE(platform::UserDefaults::suite("group/test"));
    unopened.standardDefaults().set("servers.json",
                                    text(platform::encodeCompact(Json::array({unopened.server("s", "Solo")}))));
    auto& c = *unopened.start({unopened.textItem("x")});
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->displayedTitle(), "Solo");
    for (const auto& key : unopened.standardDefaults().keys()) {
        EXPECT_EQ(key.rfind("appcfg.migratedToAppGroup", 0), std::string::npos) << key;
    }
}

TEST_F(ShareStartupTest, KeyboardRegistrationsEndWithTheController) {
    env.start();
    EXPECT_EQ(env.window().notificationCenter().observerCount(platform::UIKeyboard::willChangeFrameNotification), 1u);
    EXPECT_EQ(env.window().notificationCenter().observerCount(platform::UIKeyboard::willHideNotification), 1u);
    env.releaseController();
    EXPECT_EQ(env.window().notificationCenter().observerCount(platform::UIKeyboard::willChangeFrameNotification), 0u);
    EXPECT_EQ(env.window().notificationCenter().observerCount(platform::UIKeyboard::willHideNotification), 0u);
}

}  // namespace
}  // namespace share_test
