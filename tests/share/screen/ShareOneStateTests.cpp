// The share screen as one state, driven as a person would against the loopback server: the
// server rows follow every edit (a fresh share on the same saved state reads the same), the
// servers are asked about the folder the screen shows, the regular-deploy fallback waits for a
// linked approval, a project made automatic at the server root keeps the root, a person's
// empty selection stands, and typing does not rewrite the last server.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/ShareViewController/Screen/ShareScreenRoles.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "platform/foundation/Url.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIButton.h"
#include "tests/share/ShareTestEnvironment.h"
#include "tests/share/ShareTestSupport.h"
#include "tests/share/linked/NVKTicketFixtures.h"

namespace share_test {
namespace {

namespace roles = tarvo::share::roles;
using namespace platform;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using tarvo::share::PostUploadAction;
using tarvo::share::ServerMode;
using Files = std::map<std::string, std::string>;

const Files kProject{{"deploy.sh", "echo deploy\n"}, {"build.sh", "echo build\n"}, {"package.json", "{}"}};

// Shared items made under the environment's home: the same files each time a share starts.
class SharedFiles {
public:
    explicit SharedFiles(const ShareTestEnvironment& env) : home_(env.home().path()) {}

    // The zip archive of the project, made once.
    std::shared_ptr<NSItemProvider> project() {
        if (zipPath_.empty()) {
            const std::filesystem::path folder = home_ / "project-src";
            for (const auto& [path, contents] : kProject) {
                std::filesystem::create_directories((folder / path).parent_path());
                std::ofstream(folder / path, std::ios::binary) << contents;
            }
            const std::filesystem::path out = home_ / "project-zip";
            std::filesystem::create_directories(out);
            const tarvo::TempItem item =
                tarvo::archiveDirectoryToTemp(URL::fileURL(folder.string()), "app.zip", out.string());
            zipPath_ = (out / "app.zip").string();
            std::filesystem::rename(item.url.path(), zipPath_);
        }
        return NSItemProvider::contentsOf(zipPath_);
    }
    // A file that is not a project.
    std::shared_ptr<NSItemProvider> note() {
        const std::filesystem::path path = home_ / "shared" / "note.bin";
        if (!std::filesystem::exists(path)) {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << "\x01\x02 not a project";
        }
        return NSItemProvider::contentsOf(path.string());
    }

private:
    std::filesystem::path home_;
    std::string zipPath_;
};

Json recommendRequests(ShareTestEnvironment& env) { return env.server()->requestsTo("/api/jobs/recommend"); }

std::string destinationAsked(const Json& request) {
    return parseJson(request["body_text"].get<std::string>())["destination"].get<std::string>();
}

// The project's signature, as a first share of it worked it out.
tarvo::ArtifactProjectSignature signatureOf(ShareTestEnvironment& env, SharedFiles& files) {
    auto& c = *env.start({files.project()});
    EXPECT_TRUE(c.artifactInsight.projectSignature) << env.dump();
    tarvo::ArtifactProjectSignature signature = c.artifactInsight.projectSignature.value_or(tarvo::ArtifactProjectSignature{});
    env.releaseController();
    return signature;
}

// The memory's automatic preset of the project on the server: extract and run deploy.sh in folder.
void rememberPreset(ShareTestEnvironment& env, const std::string& server, const std::string& folder,
                    const tarvo::ArtifactProjectSignature& signature) {
    tarvo::SmartSharePresetMemoryStore memory(env.appGroupDefaults());
    memory.setAutomaticPreset(server, folder, signature, "unzipThenRun", "extractedFolder", "", "bash './deploy.sh'",
                              {"deploy.sh"}, {}, env.appGroupDefaults(),
                              tarvo::SmartSharePresetMemoryStore::EmptyFolder::serverRoot);
}

// The texts of a server row's opened details.
std::vector<std::string> detailLines(ShareTestEnvironment& env, const std::string& server) {
    std::vector<std::string> lines;
    auto detail = std::dynamic_pointer_cast<UIStackView>(env.driver().find("serverDetail:" + server));
    if (!detail) return lines;
    for (const auto& view : detail->arrangedSubviews()) {
        if (auto label = std::dynamic_pointer_cast<UILabel>(view)) lines.push_back(label->text);
    }
    return lines;
}

// ---- The server rows follow every edit.

// Each edit of a recipe control, made through the screen on server a's opened row in multi mode,
// shows in the row at once, and the screen then reads exactly as a fresh share that starts on
// what the edit saved, with the same view choices, shows it.
TEST(ShareOneStateTest, ServerRowsFollowEveryEdit) {
    struct Case {
        const char* name;
        bool project;
        tarvo::share::Draft stored;
        bool openNotifications;  // else the advanced options are opened when the recipe runs a command
        std::function<void(UIDriver&)> edit;
        bool touchesRecipe;   // the edit is one of the recipe's own controls
        std::string rowLine;  // the line of the opened row the edit changes, as it reads after ("": none)
    };
    tarvo::share::Draft running = uploadDraft("a", "drop", PostUploadAction::run);
    running.deployCommand = "./start.sh";
    tarvo::share::Draft extracting = uploadDraft("a", "sites/app", PostUploadAction::unzipThenRun);
    extracting.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::extractedFolder;
    extracting.deployCommand = "bash './deploy.sh'";
    extracting.selectedScriptPaths = {"deploy.sh"};
    const Case cases[] = {
        {"the recipe menu", false, uploadDraft("a", "drop"), false,
         [](UIDriver& d) { d.chooseMenuItem(roles::postUploadButton, {"Run"}); }, true, "Recipe: Upload + Run"},
        {"the run-folder menu", false, running, false,
         [](UIDriver& d) { d.chooseMenuItem(roles::workingDirectoryButton, {"Custom path"}); }, true, "Run in: Custom path"},
        {"the lifetime control", false, running, false,
         [](UIDriver& d) { d.chooseSegment(roles::expectedLifetimeControl, "Keep running"); }, false, ""},
        {"a notification switch", true, extracting, true, [](UIDriver& d) { d.toggle("succeeded"); }, false, "Notify: on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true}};
        SharedFiles files(env);
        env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
        env.storeDrafts({c.stored});
        env.appGroupDefaults().set("share.lastServerId", PropertyList("a"));
        auto items = [&] { return std::vector{c.project ? files.project() : files.note()}; };
        // What only the view holds: the mode (remembered once chosen), the opened row and the
        // opened notification options.
        auto viewChoices = [&](tarvo::ShareViewController& controller) {
            if (controller.serverMode != ServerMode::multi) env.driver().chooseSegment(roles::serverModeControl, "Multi");
            env.runUntilIdle();
            if (controller.expandedServerIDs.count("a") == 0) env.driver().tap(roles::serverExpand("a"));
            if (c.openNotifications && !controller.notificationOptionsExpanded) {
                env.driver().tap(roles::notificationDisclosureButton);
            }
            if (!c.openNotifications && c.stored.postUploadAction == PostUploadAction::run &&
                !controller.advancedUploadOptionsExpanded) {
                env.driver().tap(roles::advancedUploadOptionsButton);
            }
            env.runUntilIdle();
        };

        auto& first = *env.start(items());
        viewChoices(first);
        ASSERT_EQ(first.draft.serverId, "a");
        ASSERT_EQ(first.selectedServerIDs, (std::set<std::string>{"a"}));
        const std::string before = env.dump();
        if (!c.rowLine.empty()) {
            EXPECT_THAT(detailLines(env, "a"), Not(Contains(c.rowLine)));
        }
        c.edit(env.driver());
        env.runUntilIdle();
        if (!c.rowLine.empty()) {
            EXPECT_THAT(detailLines(env, "a"), Contains(c.rowLine)) << env.dump();
        }
        std::string edited = env.dump();
        EXPECT_NE(edited, before) << "the edit shows";
        // The one thing a fresh share cannot know: that the person edited the recipe in this one
        // (the row's origin badge). The recipe itself it reads from the saved draft.
        if (c.touchesRecipe) {
            const std::string badge = "\n                      Label \"edited\" padded bg=secondaryLabel@0.1";
            const auto at = edited.find(badge);
            EXPECT_NE(at, std::string::npos) << edited;
            if (at != std::string::npos) edited.erase(at, badge.size());
        }
        env.releaseController();

        auto& fresh = *env.start(items());
        viewChoices(fresh);
        EXPECT_EQ(env.dump(), edited);
        env.releaseController();
    }
}

// ---- The recommendation asks about the folder on the screen.

TEST(ShareOneStateTest, TheServerIsAskedAboutTheFolderTheRememberedPlanShows) {
    ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true}};
    SharedFiles files(env);
    env.setServers(Json::array({env.server("a", "Alpha")}));
    const tarvo::ArtifactProjectSignature signature = signatureOf(env, files);
    rememberPreset(env, "a", "apps/p", signature);
    env.appGroupDefaults().removeObject(tarvo::share::ServerDraftStore::defaultsKey);
    env.server()->reset();

    auto& c = *env.start({files.project()});
    EXPECT_EQ(c.destFolderField->text, "apps/p") << env.dump();
    const Json requests = recommendRequests(env);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(destinationAsked(requests[requests.size() - 1]), "apps/p");
}

// ---- The regular-deploy fallback waits for a linked approval.

// One by one, each target's approval waits for the person's answer: while it is asked, the send
// goes on and the fallback is off; once the send has ended, it is offered again.
TEST(ShareOneStateTest, TheRegularDeployFallbackIsOffWhileTheApprovalRuns) {
    ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true, .now = kNowSeconds}};
    env.setServers(Json::array({env.server("a", "Alpha server")}));
    env.appGroupDefaults().set("share.multiDispatchMode", PropertyList(std::string("oneByOne")));
    tarvo_test::TempDir folder{"one-state-nvk"};
    const std::string ticketPath = (folder / "batch.nvk-deploy.json").string();
    writeFile(ticketPath, encodeCompact(nvkDeploymentTicket(env.server()->nvkApprovalURL("cap-1"))));
    const std::string photoPath = (folder / "photo.jpg").string();
    writeFile(photoPath, "\xFF\xD8\xFF\xE0 not much of a photo");
    auto& c = *env.start({NSItemProvider::contentsOf(photoPath), NSItemProvider::contentsOf(ticketPath)});
    ASSERT_TRUE(c.linkedDeployment.has_value());
    // The button as the turn left it (beneath an alert the driver cannot reach it).
    auto fallback = [&] {
        env.driver().dump();
        return c.linkedDeploymentFallbackButton;
    };
    ASSERT_TRUE(fallback()->enabled);

    env.driver().tap(roles::sendButton);
    env.runUntilIdle();
    for (const char* asked : {"Deploy 1 of 2?", "Deploy 2 of 2?"}) {
        SCOPED_TRACE(asked);
        auto alert = std::dynamic_pointer_cast<UIAlertController>(c.presentedViewController());
        ASSERT_TRUE(alert) << env.dump();
        EXPECT_EQ(alert->title, asked);
        EXPECT_TRUE(c.isBusy());
        EXPECT_FALSE(fallback()->enabled) << env.dump();
        env.driver().answerAlert("Skip");
        env.runUntilIdle();
    }
    EXPECT_FALSE(c.isBusy());
    EXPECT_EQ(c.statusLabel->text, "No target was approved.");
    EXPECT_TRUE(fallback()->enabled) << env.dump();
    env.driver().tap(roles::linkedDeploymentFallbackButton);
    env.runUntilIdle();
    EXPECT_FALSE(c.linkedDeployment.has_value());
}

// ---- Made automatic at the server root.

TEST(ShareOneStateTest, MadeAutomaticAtTheServerRootTheNextShareShowsTheRoot) {
    for (const char* root : {"", "/"}) {
        SCOPED_TRACE(std::string("folder \"") + root + "\"");
        ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true}};
        SharedFiles files(env);
        env.setServers(Json::array({env.server("a", "Alpha")}));
        tarvo::share::Draft d = uploadDraft("a", "sites/app", PostUploadAction::unzipThenRun);
        d.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::extractedFolder;
        d.deployCommand = "bash './deploy.sh'";
        d.selectedScriptPaths = {"deploy.sh"};
        env.storeDrafts({d});
        {
            auto& c = *env.start({files.project()});
            env.driver().replaceText(roles::destFolderField, root);
            env.driver().endEditing();
            env.runUntilIdle();
            env.driver().tap(roles::makeAutomaticButton);
            env.runUntilIdle();
            EXPECT_THAT(c.statusLabel->text, StartsWith("Automatic preset updated")) << env.dump();
            env.releaseController();
        }
        tarvo::SmartSharePresetMemoryStore stored(env.appGroupDefaults());
        ASSERT_EQ(stored.presets().size(), 1u);
        EXPECT_EQ(stored.presets()[0].destinationFolder, "") << "the root, not a folder of uploads";

        // The next share, with no draft of its own, is prepared by the preset: at the root.
        env.appGroupDefaults().removeObject(tarvo::share::ServerDraftStore::defaultsKey);
        auto& next = *env.start({files.project()});
        EXPECT_EQ(next.destFolderField->text, "") << env.dump();
        EXPECT_EQ(next.draft.deployCommand, "bash './deploy.sh'");
        EXPECT_FALSE(next.smartPlanCard->hidden);
        EXPECT_THAT(next.smartPlanSubtitleLabel->text, StartsWith("server root \u00B7 "));
        ASSERT_TRUE(next.smartPlanApplyButton->configuration);
        EXPECT_EQ(next.smartPlanApplyButton->configuration->title, "Use server root");
        env.releaseController();
    }
}

// ---- A person's empty selection stands.

// Without a remembered mode, two servers with a plan put the share in multi mode on both; the
// person takes both out, and no later refresh (a reply, plans resolved anew) puts them back.
TEST(ShareOneStateTest, DeselectingEveryServerStaysThroughLaterRefreshes) {
    ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true}};
    SharedFiles files(env);
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    const tarvo::ArtifactProjectSignature signature = signatureOf(env, files);
    for (const char* server : {"a", "b"}) rememberPreset(env, server, "sites/app", signature);
    for (const auto& key : env.appGroupDefaults().keys()) {
        if (key.find("serverMode") != std::string::npos || key.find("ServerId") != std::string::npos) {
            env.appGroupDefaults().removeObject(key);
        }
    }

    auto& c = *env.start({files.project()});
    ASSERT_EQ(c.serverMode, ServerMode::multi) << env.dump();
    ASSERT_EQ(c.selectedServerIDs, (std::set<std::string>{"a", "b"}));
    env.driver().tap(roles::serverSelect("a"));
    env.runUntilIdle();
    env.driver().tap(roles::serverSelect("b"));
    env.runUntilIdle();
    ASSERT_TRUE(c.selectedServerIDs.empty());

    // A new folder is a new question; the reply refreshes the plans.
    env.server()->reset();
    env.driver().typeText(roles::destFolderField, "x");
    env.runUntilIdle();
    EXPECT_FALSE(recommendRequests(env).empty()) << "a reply came";
    EXPECT_TRUE(c.selectedServerIDs.empty());
    EXPECT_EQ(c.serverMode, ServerMode::multi);

    // The memory changes: the plans are resolved anew and applied.
    c.smartShareMemory->setAutomaticPreset("b", "sites/other", signature, "unzipThenRun", "extractedFolder", "",
                                           "bash './deploy.sh'", {"deploy.sh"}, {}, env.appGroupDefaults());
    c.refreshSmartSharePlans();
    env.runUntilIdle();
    EXPECT_TRUE(c.selectedServerIDs.empty());
    EXPECT_THAT(env.dump(), HasSubstr("Deploy set \u00B7 0"));
}

// ---- Typing does not rewrite the last server.

// The draft is stored at every keystroke; the last server is written once at most. Between
// keystrokes another share stores its own last server, which this share must not write over.
TEST(ShareOneStateTest, TypingWritesTheLastServerOnceAtMost) {
    ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true}};
    env.setServers(Json::array({env.server("a", "Alpha"), env.server("b", "Beta")}));
    env.storeDrafts({uploadDraft("a", "")});
    auto& c = *env.start({env.textItem("hello")});
    ASSERT_EQ(c.draft.serverId, "a");
    int writes = 0;
    const std::string typed = "abcde";
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const std::string other = "other-" + std::to_string(i);
        env.appGroupDefaults().set("share.lastServerId", PropertyList(other));
        env.driver().typeText(roles::destFolderField, typed.substr(i, 1));
        env.runUntilIdle();
        if (env.appGroupDefaults().string("share.lastServerId") != other) ++writes;
    }
    EXPECT_EQ(c.draft.destFolder, "abcde");
    EXPECT_LE(writes, 1);
}

}  // namespace
}  // namespace share_test
