// The project insight of a share through the controller in a window: the scan of real items,
// the servers' recommendations over the loopback server, the smart-share plan and its card,
// the project's remembered server choices and automatic configuration, and tarvo-share showing
// them on the loopback server.
#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/Remote/RemoteAPI.h"
#include "TarvoShareExtension/Share/Insight/ArtifactInsightScan.h"
#include "TarvoShareExtension/Share/Insight/ProjectServerChoices.h"
#include "TarvoShareExtension/Share/Insight/RecipeEvidence.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "platform/foundation/Url.h"
#include "tests/share/ShareTestEnvironment.h"
#include "tests/share/ShareTestSupport.h"
#include "tests/share/linked/NVKTicketFixtures.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"

namespace share_test {
namespace {

namespace roles = tarvo::share::roles;
using namespace platform;
using tarvo::share::ArtifactInsightState;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Files = std::map<std::string, std::string>;

// Where the server's recipe came from, as its row says when it has no recorded runs to show.
std::optional<std::string> recipeOrigin(const tarvo::ShareViewController& c, const std::string& serverID) {
    const tarvo::share::ShareDrafts& drafts = c.drafts();
    return tarvo::share::recipeOriginSummary(drafts.planFor(serverID), drafts.recipeEdited(serverID),
                                             drafts.recipeAutoApplied(serverID));
}

class ShareInsightTest : public ::testing::Test {
protected:
    // A zip archive of the files (path -> contents) named `name`.
    std::string zip(const std::string& name, const Files& files) {
        const std::filesystem::path folder = env.home() / ("src-" + std::to_string(counter_++));
        for (const auto& [path, contents] : files) {
            std::filesystem::create_directories((folder / path).parent_path());
            std::ofstream(folder / path, std::ios::binary) << contents;
        }
        const std::filesystem::path out = env.home() / ("zips-" + std::to_string(counter_++));
        std::filesystem::create_directories(out);
        const tarvo::TempItem item = tarvo::archiveDirectoryToTemp(URL::fileURL(folder.string()), name, out.string());
        const std::filesystem::path named = out / name;
        std::filesystem::rename(item.url.path(), named);
        return named.string();
    }
    std::shared_ptr<NSItemProvider> zipItem(const std::string& name, const Files& files) {
        return NSItemProvider::contentsOf(zip(name, files));
    }
    std::shared_ptr<NSItemProvider> fileItem(const std::string& name, const std::string& contents) {
        const std::filesystem::path path = env.home() / ("file-" + std::to_string(counter_++)) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return NSItemProvider::contentsOf(path.string());
    }
    static std::shared_ptr<NSItemProvider> failingItem(const std::string& reason) {
        auto provider = NSItemProvider::make();
        provider->setSuggestedName("broken.bin");
        provider->registerDataRepresentation("public.data", [reason](NSItemProvider::DataCompletion done) {
            done(std::nullopt, std::make_exception_ptr(NSError("TestDomain", 9, reason)));
        });
        return provider;
    }
    // A zip item that hands over its bytes only once open() is called: its scan waits until then.
    // (The loader runs on the provider queue: the completion is handed over under a lock.)
    class GatedItem {
    public:
        explicit GatedItem(const std::string& archive) : gate_(std::make_shared<Gate>()) {
            std::ifstream in(archive, std::ios::binary);
            bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            provider = NSItemProvider::make();
            provider->setSuggestedName(std::filesystem::path(archive).filename().string());
            provider->registerDataRepresentation("public.zip-archive",
                                                 [gate = gate_](NSItemProvider::DataCompletion done) {
                                                     std::lock_guard lock(gate->mutex);
                                                     gate->answer = std::move(done);
                                                     gate->asked = true;
                                                 });
        }
        bool asked() const { return gate_->asked.load(); }
        void open() {
            std::lock_guard lock(gate_->mutex);
            gate_->answer(bytes_, nullptr);
        }
        std::shared_ptr<NSItemProvider> provider;

    private:
        struct Gate {
            std::mutex mutex;
            NSItemProvider::DataCompletion answer;
            std::atomic<bool> asked{false};
        };
        std::shared_ptr<Gate> gate_;
        ProviderData bytes_;
    };
    // The servers a, b, ... at the loopback server.
    void setServers(int servers) {
        Json list = Json::array();
        for (int i = 0; i < servers; ++i)
            list.push_back(env.server(std::string(1, char('a' + i)), "S" + std::to_string(i)));
        env.setServers(list);
    }
    // The servers, then the controller on the items.
    tarvo::ShareViewController& start(int servers, std::vector<std::shared_ptr<NSItemProvider>> items) {
        setServers(servers);
        return *env.start(std::move(items));
    }
    Json recommendRequests() { return env.server()->requestsTo("/api/jobs/recommend"); }
    // The signature of the project: what a share of it on two servers reads, that share closed.
    std::optional<tarvo::ArtifactProjectSignature> projectSignature() {
        std::optional<tarvo::ArtifactProjectSignature> signature =
            share_test::shownInsight(start(2, {zipItem("app.zip", project)})).projectSignature;
        env.releaseController();
        return signature;
    }

    ShareTestEnvironment env{ShareTestEnvironment::Options{.loopbackServer = true}};
    const Files project{{"deploy.sh", "echo deploy\n"}, {"build.sh", "echo build\n"}, {"package.json", "{}"}};

private:
    int counter_ = 0;
};

// ---- The scan.

TEST_F(ShareInsightTest, ScanOutcomesThroughRealProviders) {
    struct Case {
        const char* name;
        std::function<std::vector<std::shared_ptr<NSItemProvider>>()> items;
        ArtifactInsightState::Case state;
        std::string message;  // prefix
        std::string filename;
        std::optional<std::size_t> primary;
        std::size_t providersAfter;
    };
    const Case cases[] = {
        {"a zip with scripts", [&] { return std::vector{zipItem("app.zip", project)}; },
         ArtifactInsightState::Case::ready, "", "app.zip", 0, 1},
        {"a note", [&] { return std::vector{fileItem("note.txt", "hello")}; }, ArtifactInsightState::Case::unavailable,
         std::string(tarvo::share::kNotAZipMessage), "note.txt", 0, 1},
        {"two notes",
         [&] {
             return std::vector{fileItem("a.txt", "a"), fileItem("b.txt", "b")};
         },
         ArtifactInsightState::Case::unavailable, std::string(tarvo::share::kNoSingleRunnableMessage), "2 shared items",
         std::nullopt, 2},
        {"a zip without scripts and a photo",
         [&] {
             return std::vector{zipItem("docs.zip", {{"docs/a.md", "#"}}), fileItem("photo.jpg", "\xFF\xD8\xFF")};
         },
         ArtifactInsightState::Case::ready, "", "docs.zip \u00B7 project item 1/2", 0, 2},
        {"two zips with scripts",
         [&] {
             return std::vector{zipItem("a.zip", project), zipItem("b.zip", project)};
         },
         ArtifactInsightState::Case::unavailable, std::string(tarvo::share::kMultipleRunnableMessage), "2 shared items",
         std::nullopt, 2},
        {"failing providers",
         [&] {
             return std::vector{failingItem("disk gone"), failingItem("no access")};
         },
         ArtifactInsightState::Case::failed, "1: ", "2 files left out", std::nullopt, 0},
        {"a failing provider and a zip",
         [&] {
             return std::vector{failingItem("disk gone"), zipItem("app.zip", project)};
         },
         ArtifactInsightState::Case::ready, "", "app.zip", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.server()->reset();
        auto& controller = start(1, c.items());
        const auto& insight = share_test::shownInsight(controller);
        EXPECT_EQ(insight.state.kind(), c.state) << insight.state.message();
        EXPECT_THAT(insight.state.message(), StartsWith(c.message));
        EXPECT_EQ(insight.filename, c.filename);
        EXPECT_EQ(controller.projectInsight().primaryIndex(), c.primary);
        EXPECT_EQ(controller.projectInsight().items().size(), c.providersAfter);
        const bool project =
            c.state == ArtifactInsightState::Case::ready && c.message.empty() && !insight.baseShellCandidates.empty();
        EXPECT_EQ(recommendRequests().size(), project ? 1u : 0u) << "a project is asked about";
        if (c.state == ArtifactInsightState::Case::failed) {
            // One line per item that could not be read, with the intake's reason.
            EXPECT_THAT(insight.state.message(), HasSubstr("\n2: "));
            EXPECT_EQ(std::count(insight.state.message().begin(), insight.state.message().end(), '\n'), 1);
        }
        env.releaseController();
    }
}

TEST_F(ShareInsightTest, AReadyInsightCarriesTheListingAndTheRankedScripts) {
    auto& c = start(1, {zipItem("site.zip", {{"site/deploy.sh", "echo d\n"}, {"site/src/main.c", "int main;"}})});
    const auto& insight = share_test::shownInsight(c);
    ASSERT_TRUE(insight.state.is(ArtifactInsightState::Case::ready));
    EXPECT_TRUE(insight.isZip);
    EXPECT_EQ(insight.rootFolder, "site");
    EXPECT_EQ(insight.entryCount, 2);
    EXPECT_EQ(insight.totalUncompressedBytes, 16u);
    ASSERT_EQ(insight.baseShellCandidates.size(), 1u);
    EXPECT_EQ(insight.baseShellCandidates[0].path, "site/deploy.sh");
    ASSERT_TRUE(insight.projectSignature);
    EXPECT_EQ(insight.projectSignature->exactDigest.size(), 64u);
    EXPECT_EQ(c.projectInsight().typeKey(), "zip");
}

TEST_F(ShareInsightTest, NothingSharedOrOnlyATicket) {
    auto& c = start(1, {fileItem("release.nvk-deploy.json", "{}")});
    EXPECT_TRUE(c.projectInsight().items().empty()) << "the ticket is set aside, not sent";
    EXPECT_EQ(share_test::shownInsight(c).state, ArtifactInsightState::unavailable("No shared items."));
    EXPECT_EQ(share_test::shownInsight(c).filename, "");
    EXPECT_FALSE(c.projectInsight().isScanning()) << "no scan without items";
}

TEST(ShareInsightTicketTest, ATicketUnderAnotherNameIsTakenOutOfThePayloadByTheScan) {
    ShareTestEnvironment env{ShareTestEnvironment::Options{.now = kNowSeconds}};
    env.setServers(Json::array({env.server("a", "Alpha")}));
    const std::string path = (env.home() / "inner.nvk-deploy.json").string();
    writeFile(path, encodeCompact(nvkDeploymentTicket()));
    auto ticket = NSItemProvider::contentsOf(path);
    ticket->setSuggestedName("handoff");
    auto& c = *env.start({ticket});
    EXPECT_FALSE(c.projectInsight().hasDeploymentTickets()) << "its name did not give it away at start-up";
    EXPECT_TRUE(c.projectInsight().items().empty()) << "the scan took it out of the payload";
    EXPECT_EQ(share_test::shownInsight(c).state,
              ArtifactInsightState::unavailable(std::string(tarvo::share::kOnlySidecarMessage)));
    EXPECT_EQ(share_test::shownInsight(c).filename, "0 shared items");
    EXPECT_TRUE(c.snapshot().linkedDeployment.has_value()) << "and applied it";
}

// The shared archive is slow to hand over its bytes: until it does the screen says the project is
// being inspected and nothing can be remembered for it, and nobody is asked about it.
TEST_F(ShareInsightTest, ASlowItemIsInspectedUntilItsBytesComeAndOnlyThenRemembered) {
    GatedItem slow(zip("app.zip", project));
    setServers(1);
    auto& c = *env.open({slow.provider});
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return slow.asked(); }, std::chrono::seconds(10)));
    redraw(c);
    EXPECT_TRUE(share_test::shownInsight(c).state.is(ArtifactInsightState::Case::scanning));
    EXPECT_EQ(share_test::shownInsight(c).filename, "app.zip");
    EXPECT_THROW(env.driver().tap(std::string(roles::makeAutomaticButton)), UIDriverError);
    EXPECT_FALSE(control<platform::UIButton>(c, "makeAutomaticButton")->enabled);
    EXPECT_EQ(control<platform::UIButton>(c, "makeAutomaticButton")->configuration->subtitle,
              "Inspecting this project before it can be remembered");
    EXPECT_FALSE(env.appGroupDefaults().object("share.smartAutomaticConfigurations.v1"));
    EXPECT_TRUE(env.window().feedback().impacts().empty()) << "a refusal is not felt";
    EXPECT_EQ(recommendRequests().size(), 0u);

    slow.open();
    env.runUntilIdle();
    redraw(c);
    EXPECT_TRUE(share_test::shownInsight(c).state.is(ArtifactInsightState::Case::ready))
        << share_test::shownInsight(c).state.message();
    EXPECT_EQ(share_test::shownInsight(c).filename, "app.zip");
    EXPECT_TRUE(control<platform::UIButton>(c, "makeAutomaticButton")->enabled);
    EXPECT_EQ(recommendRequests().size(), 1u) << "the project is asked about once it is known";
}

tarvo::share::Draft storedDraftOf(ShareTestEnvironment& env, const std::string& server) {
    return tarvo::share::ServerDraftStore::load(env.appGroupDefaults()).byServer.at(server);
}

TEST_F(ShareInsightTest, AStaleRememberedRecipeIsClearedOnTheScreenAndStoredClearedOnlyWithASend) {
    tarvo::share::Draft old = uploadDraft("a", "sites/app", tarvo::share::PostUploadAction::unzipThenRun);
    old.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::extractedFolder;
    old.deployCommand = "bash './old.sh'";
    // b runs a command of the person's own: it runs no script of the project, so nothing of it
    // is stale.
    tarvo::share::Draft typed = uploadDraft("b", "sites/b", tarvo::share::PostUploadAction::unzipThenRun);
    typed.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::custom;
    typed.deployCustomWorkingDirectory = "{extract}/scripts";
    typed.deployCommand = "docker compose up -d";
    env.storeDrafts({old, typed});

    auto& c = start(2, {zipItem("app.zip", project)});
    EXPECT_EQ(c.snapshot().draft.postUploadAction, tarvo::share::PostUploadAction::none);
    EXPECT_EQ(c.snapshot().draft.deployCommand, "");
    EXPECT_EQ(control<platform::UITextView>(c, "deployCommandTextView")->text, "");
    EXPECT_EQ(c.snapshot().draft.destFolder, "sites/app") << "only the recipe goes";
    EXPECT_EQ(c.drafts().workingDraft(c.snapshot().servers[1], c.snapshot().draft).deployCommand,
              "docker compose up -d");
    EXPECT_EQ(c.drafts().workingDraft(c.snapshot().servers[1], c.snapshot().draft).deployCustomWorkingDirectory,
              "{extract}/scripts");
    // Opening the share changed nothing stored.
    EXPECT_EQ(storedDraftOf(env, "a"), old);
    EXPECT_EQ(storedDraftOf(env, "b"), typed);

    // An edit elsewhere stores the edit; the recipe stays as it was stored.
    env.driver().replaceText(std::string(roles::destFolderField), "sites/other");
    env.runUntilIdle();
    tarvo::share::Draft edited = storedDraftOf(env, "a");
    EXPECT_EQ(edited.destFolder, "sites/other");
    EXPECT_EQ(edited.postUploadAction, tarvo::share::PostUploadAction::unzipThenRun);
    EXPECT_EQ(edited.deployCommand, "bash './old.sh'");
    EXPECT_EQ(c.snapshot().draft.deployCommand, "") << "the screen still offers no recipe";

    // The share the person sends stores what it sent: no recipe.
    env.driver().tap(std::string(roles::sendButton));
    env.runUntilIdle();
    ASSERT_EQ(env.server()->requestsTo("/api/jobs/submit").size(), 0u) << "nothing was run";
    const tarvo::share::Draft sent = storedDraftOf(env, "a");
    EXPECT_EQ(sent.destFolder, "sites/other");
    EXPECT_EQ(sent.postUploadAction, tarvo::share::PostUploadAction::none);
    EXPECT_EQ(sent.deployCommand, "");
}

TEST_F(ShareInsightTest, AnOpeningShareStoresNothingOverTheDraftAnotherShareSaved) {
    tarvo::share::Draft old = uploadDraft("a", "sites/app", tarvo::share::PostUploadAction::unzipThenRun);
    old.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::extractedFolder;
    old.deployCommand = "bash './old.sh'";
    env.storeDrafts({old});
    setServers(1);
    auto c = env.open({zipItem("app.zip", project)});
    // While this share scans what it was given, another one stores its own draft for a.
    tarvo::share::Draft newer = uploadDraft("a", "sites/newer", tarvo::share::PostUploadAction::run);
    newer.deployCommand = "echo newer";
    env.storeDrafts({newer});
    env.runUntilIdle();
    EXPECT_EQ(c->snapshot().draft.deployCommand, "") << "the screen dropped the recipe it was opened with";
    EXPECT_EQ(storedDraftOf(env, "a"), newer);
}

// ---- Recommendations.

TEST_F(ShareInsightTest, OneRequestPerServerWithTheExactBodyAndNoneForTheSameQuestion) {
    // Both upload to the root: b's remembered draft spells it with a slash and a blank.
    env.storeDrafts({uploadDraft("a", ""), uploadDraft("b", "/ ")});
    auto& c = start(2, {zipItem("app.zip", project)});
    ASSERT_TRUE(share_test::shownInsight(c).projectSignature);
    Json requests = recommendRequests();
    ASSERT_EQ(requests.size(), 2u);
    const Json expected = tarvo::RemoteAPI::recommendationRequestBody(
        *share_test::shownInsight(c).projectSignature, share_test::shownInsight(c).baseShellCandidates, "");
    for (const auto& r : requests) {
        EXPECT_EQ(unordered(parseJson(r["body_text"].get<std::string>())), unordered(expected));
    }
    EXPECT_EQ(c.projectInsight().recommendations().size(), 2u);

    // A destination that differs only by blanks and slashes asks nothing again.
    env.server()->reset();
    env.driver().replaceText(std::string(roles::destFolderField), " //");
    env.runUntilIdle();
    EXPECT_EQ(recommendRequests().size(), 0u);

    // Another folder is another question, for that server only; the keystrokes typed within the
    // pause make one request, about the folder typed last.
    env.driver().replaceText(std::string(roles::destFolderField), "");
    env.driver().typeText(std::string(roles::destFolderField), "sites/app");
    env.runUntilIdle();
    requests = recommendRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(parseJson(requests[0]["body_text"].get<std::string>())["destination"], "sites/app");
    // The answer is kept for that folder: the same folder spelt otherwise asks nothing again.
    env.server()->reset();
    env.driver().replaceText(std::string(roles::destFolderField), "/sites/app/");
    env.runUntilIdle();
    EXPECT_EQ(recommendRequests().size(), 0u);
}

TEST_F(ShareInsightTest, AServersHistoryNeverReplacesACommandThePersonTyped) {
    // The server vouches for deploy.sh; a's remembered recipe is a command of the person's own.
    env.server()->setRecommendation(recommendationReply("deploy.sh", 5, 0, "auto_select", true));
    tarvo::share::Draft typed = uploadDraft("a", "sites/app", tarvo::share::PostUploadAction::unzipThenRun);
    typed.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::extractedFolder;
    typed.deployCommand = "make deploy";
    env.storeDrafts({typed, uploadDraft("b", "sites/b")});
    auto& c = start(2, {zipItem("app.zip", project)});
    ASSERT_EQ(recommendRequests().size(), 2u);
    EXPECT_EQ(c.snapshot().draft.deployCommand, "make deploy");
    EXPECT_EQ(control<platform::UITextView>(c, "deployCommandTextView")->text, "make deploy");
    EXPECT_EQ(recipeOrigin(c, "a"), std::nullopt);
    // The draft without a recipe takes the script the server vouches for.
    EXPECT_EQ(c.drafts().workingDraft(c.snapshot().servers[1], c.snapshot().draft).deployCommand, "bash './deploy.sh'");
}

TEST_F(ShareInsightTest, RepliesAreAppliedByTheirRules) {
    env.server()->setRecommendation(recommendationReply("deploy.sh", 1, 0, "auto_select", true));
    auto& c = start(2, {zipItem("app.zip", project)});
    // The server vouches for its one successful script: both servers' drafts run it.
    EXPECT_EQ(c.snapshot().draft.postUploadAction, tarvo::share::PostUploadAction::unzipThenRun);
    EXPECT_EQ(c.snapshot().draft.deployCommand, "bash './deploy.sh'");
    EXPECT_EQ(control<platform::UITextView>(c, "deployCommandTextView")->text, "bash './deploy.sh'")
        << "shown on the screen";
    EXPECT_EQ(c.drafts().workingDraft(c.snapshot().servers[1], c.snapshot().draft).deployCommand, "bash './deploy.sh'");
    // The rows say where both recipes came from.
    EXPECT_EQ(recipeOrigin(c, "a"), "history");
    EXPECT_EQ(recipeOrigin(c, "b"), "history");
    ASSERT_TRUE(share_test::shownInsight(c).recommendation);
    EXPECT_EQ(c.projectInsight().proofLine(), "proof 2\u00D7");
    const tarvo::ServerProfile second = c.snapshot().servers[1];
    const tarvo::share::Draft secondDraft = c.drafts().rowDraft(second);
    EXPECT_TRUE(tarvo::share::serverHasRecommendation(c.projectInsight().recommendationFor(second.id),
                                                      c.drafts().planFor(second.id), &secondDraft));

    // The person takes the upload elsewhere: the reply to that question, vouching for another
    // script, leaves what the person made of the recipe alone.
    env.server()->reset();
    env.server()->setRecommendation(recommendationReply("build.sh", 9, 0, "auto_select", true));
    env.driver().replaceText(std::string(roles::destFolderField), "sites/app");
    env.runUntilIdle();
    EXPECT_EQ(recommendRequests().size(), 1u);
    EXPECT_EQ(c.snapshot().draft.deployCommand, "bash './deploy.sh'");
    EXPECT_EQ(control<platform::UITextView>(c, "deployCommandTextView")->text, "bash './deploy.sh'");
    EXPECT_EQ(c.projectInsight().recommendations().at("a").recommendations[0].successfulRunCount, 9)
        << "but it is stored";
    EXPECT_EQ(c.projectInsight().proofLine(), "proof 10\u00D7");
    env.releaseController();

    // A thin record without the server vouching selects nothing; a failing server is never
    // believed; a server whose recipe the person edited keeps it. (The drafts the last share
    // stored go: this share starts afresh.)
    env.storeDrafts({});
    env.server()->setRecommendation(recommendationReply("deploy.sh", 1, 0, "suggest", false));
    env.server()->addRule(Json{{"path", "/api/jobs/recommend"}, {"status", 500}, {"times", 1}});
    auto& d = start(2, {zipItem("app.zip", project)});
    EXPECT_EQ(d.snapshot().draft.postUploadAction, tarvo::share::PostUploadAction::none);
    EXPECT_EQ(d.projectInsight().recommendations().size(), 1u) << "the failed request is dropped";
    // The person edits a's folder (its recipe is theirs now): a is asked about it, the failed
    // server again, and a reply that would select the script leaves a's recipe alone.
    env.server()->setRecommendation(recommendationReply("deploy.sh", 3, 0, "auto_select", true));
    env.driver().replaceText(std::string(roles::destFolderField), "sites/app");
    env.runUntilIdle();
    EXPECT_EQ(d.projectInsight().recommendations().size(), 2u);
    EXPECT_EQ(d.projectInsight().recommendations().at("a").recommendations[0].successfulRunCount, 3);
    EXPECT_EQ(d.snapshot().draft.postUploadAction, tarvo::share::PostUploadAction::none);
    EXPECT_EQ(recipeOrigin(d, "a"), "edited");
}

// A reply rewrites the draft the screen shows: what the person changed while the project was
// being inspected (a notification switch here) is in the draft the reply selects its script in.
TEST_F(ShareInsightTest, AReplySelectsItsScriptInTheDraftThePersonChanged) {
    env.server()->setRecommendation(recommendationReply("deploy.sh", 1, 0, "auto_select", true));
    env.storeDrafts({uploadDraft("a", "sites/app", tarvo::share::PostUploadAction::unzip)});
    GatedItem slow(zip("app.zip", project));
    setServers(1);
    auto& c = *env.open({slow.provider});
    ASSERT_TRUE(env.mainQueue().runUntil([&] { return slow.asked(); }, std::chrono::seconds(10)));
    const auto before = c.snapshot().draft.notificationPolicy.events;
    env.driver().tap(std::string(roles::notificationDisclosureButton));
    env.driver().toggle("succeeded");
    const auto chosen = c.snapshot().draft.notificationPolicy.events;
    ASSERT_NE(chosen, before);

    slow.open();
    env.runUntilIdle();
    EXPECT_EQ(c.snapshot().draft.deployCommand, "bash './deploy.sh'");
    EXPECT_EQ(c.snapshot().draft.notificationPolicy.events, chosen) << "the person's switch stays as set";
    EXPECT_EQ(storedDraftOf(env, "a").notificationPolicy.events, chosen);
}

TEST_F(ShareInsightTest, BadRepliesChangeNothing) {
    Json unknownScript = recommendationReply("not/in/the/archive.sh", 50, 0, "auto_select", true);
    Json huge = recommendationReply("deploy.sh", 5, 0, "auto_select", true);
    for (int i = 0; i < 4001; ++i) huge["recommendations"].push_back(huge["recommendations"][0]);
    struct Case {
        const char* name;
        Json rule;
        bool stored;
    } cases[] = {
        {"not JSON", Json{{"path", "/api/jobs/recommend"}, {"body", "{\"ok\": tru"}, {"times", 0}}, false},
        {"a wrong type", Json{{"path", "/api/jobs/recommend"}, {"json", Json{{"ok", "yes"}}}, {"times", 0}}, false},
        {"huge", Json{{"path", "/api/jobs/recommend"}, {"json", huge}, {"times", 0}}, false},
        {"a script not in the archive", Json{{"path", "/api/jobs/recommend"}, {"json", unknownScript}, {"times", 0}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.server()->reset();
        env.server()->addRule(c.rule);
        auto& controller = start(1, {zipItem("app.zip", project)});
        EXPECT_EQ(recommendRequests().size(), 1u);
        EXPECT_EQ(controller.projectInsight().recommendations().size(), c.stored ? 1u : 0u);
        EXPECT_EQ(controller.snapshot().draft.postUploadAction, tarvo::share::PostUploadAction::none);
        EXPECT_EQ(recipeOrigin(controller, "a"), std::nullopt) << "no recipe was chosen for the server";
        EXPECT_EQ(share_test::shownInsight(controller).shellCandidates.size(),
                  share_test::shownInsight(controller).baseShellCandidates.size());
        env.releaseController();
    }
}

// Run counts are the servers' word: the largest a reply can carry, from two servers, is drawn
// in the hero as the largest count, never wrapped into a negative one or dropped.
TEST_F(ShareInsightTest, TheHeroSaysTheLargestRunCountsAServerCanClaim) {
    const std::string most = std::to_string(INT64_MAX);
    struct Case {
        std::int64_t failed;
        std::string proof;
    } cases[] = {
        {1, "proof " + most + "\u00D7 \u00B7 2 failed"},
        {INT64_MAX, "proof " + most + "\u00D7 \u00B7 " + most + " failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failed);
        Json reply = recommendationReply("deploy.sh", 0, 0);
        reply["recommendations"][0]["successfulRunCount"] = INT64_MAX;
        reply["recommendations"][0]["failedRunCount"] = c.failed;
        env.server()->setRecommendation(reply);
        auto& controller = start(2, {zipItem("app.zip", project)});
        ASSERT_EQ(controller.projectInsight().recommendations().size(), 2u);
        EXPECT_THAT(control<platform::UILabel>(controller, "heroSubtitleLabel")->text,
                    ::testing::EndsWith(" \u00B7 " + c.proof));
        env.releaseController();
    }
}

TEST_F(ShareInsightTest, TheSuggestedDestinationIsOneTap) {
    Json destination = Json::object();
    destination["path"] = "/sites/app/";
    destination["score"] = 0.9;
    destination["evidence"] = Json::array({"used 3 times"});
    destination["successfulRunCount"] = 3;
    env.server()->setRecommendation(
        recommendationReply("deploy.sh", 0, 0, "suggest", false, Json::array({destination})));
    auto& c = start(1, {zipItem("app.zip", project)});
    ASSERT_FALSE(control<platform::UIStackView>(c, "destinationSuggestionsStack")->hidden);
    ASSERT_EQ(control<platform::UIStackView>(c, "destinationSuggestionsStack")->arrangedSubviews().size(), 1u);
    auto button = std::dynamic_pointer_cast<UIButton>(
        control<platform::UIStackView>(c, "destinationSuggestionsStack")->arrangedSubviews()[0]);
    ASSERT_TRUE(button && button->configuration);
    EXPECT_EQ(button->configuration->title, "Suggestion: /sites/app");
    EXPECT_EQ(button->configuration->subtitle, "used 3 times");
    EXPECT_EQ(button->configuration->image, "folder.badge.clock");

    env.driver().tap("Suggestion: /sites/app");
    env.runUntilIdle();
    EXPECT_EQ(control<platform::UITextField>(c, "destFolderField")->text, "sites/app");
    EXPECT_EQ(c.snapshot().draft.destFolder, "sites/app");
    EXPECT_TRUE(control<platform::UIStackView>(c, "destinationSuggestionsStack")->hidden)
        << "the folder in use is not suggested";
}

// ---- The plan, the project's choices and its automatic configuration.

TEST_F(ShareInsightTest, MakeAutomaticThenTheNextShareIsPreparedByThePlan) {
    {
        auto& c = start(2, {zipItem("app.zip", project)});
        // The person sets up an upload to sites/app that unzips and runs the deploy script.
        auto& driver = env.driver();
        driver.chooseSegment(std::string(roles::actionControl), "Upload");
        driver.replaceText(std::string(roles::destFolderField), "sites/app");
        driver.chooseMenuItem(std::string(roles::postUploadButton), {"Unzip + Run"});
        driver.tap(std::string(roles::advancedUploadOptionsButton));
        driver.replaceText(std::string(roles::deployCommandTextView), "bash './deploy.sh'");
        env.runUntilIdle();
        EXPECT_EQ(c.snapshot().draft.deployWorkingDirectory, tarvo::share::PostUploadWorkingDirectory::extractedFolder);
        driver.tap(std::string(roles::makeAutomaticButton));
        EXPECT_EQ(statusText(c), "Automatic preset updated \u00B7 1 server \u00B7 1 script.");
        EXPECT_EQ(env.window().feedback().impacts(),
                  std::deque<platform::UIImpactFeedbackStyle>{platform::UIImpactFeedbackStyle::medium});
        const std::string digest = share_test::shownInsight(c).projectSignature->exactDigest;
        // What was just made automatic is what the share shows: nothing moves it.
        env.runUntilIdle();
        EXPECT_EQ(c.snapshot().serverMode, tarvo::share::ServerMode::single);
        EXPECT_EQ(c.snapshot().draft.serverId, "a");
        EXPECT_EQ(recipeOrigin(c, "a"), "auto");
        EXPECT_EQ(env.appGroupDefaults().string("share.project.serverMode." + digest), "single");
        EXPECT_EQ(env.appGroupDefaults().string("share.project.singleServerId." + digest), "a");
        tarvo::SmartSharePresetMemoryStore stored(env.appGroupDefaults());
        ASSERT_EQ(stored.automaticConfigurations().size(), 1u);
        EXPECT_EQ(stored.automaticConfigurations()[0].selectedServerIDs, (std::vector<std::string>{"a"}));
        EXPECT_TRUE(stored.automaticConfigurations()[0].preferRegularForLinkedDeployment);
        ASSERT_EQ(stored.presets().size(), 1u);
        EXPECT_TRUE(stored.presets()[0].isExplicitAutomatic);
        EXPECT_EQ(stored.presets()[0].destinationFolder, "sites/app");
        EXPECT_EQ(stored.presets()[0].selectedScriptPaths, (std::vector<std::string>{"deploy.sh"}));
        env.releaseController();
    }
    // Next share of the same project, starting on the other server: the configuration brings
    // it back to a, once, and the plan prepares a's recipe and shows its card.
    env.appGroupDefaults().set("share.lastServerId", PropertyList("b"));
    env.appGroupDefaults().set("share.singleServerId", PropertyList("b"));
    auto& c = start(2, {zipItem("app.zip", project)});
    EXPECT_EQ(c.snapshot().draft.serverId, "a");
    EXPECT_EQ(c.snapshot().serverMode, tarvo::share::ServerMode::single);
    EXPECT_EQ(c.snapshot().draft.deployCommand, "bash './deploy.sh'");
    EXPECT_EQ(c.snapshot().draft.destFolder, "sites/app");
    EXPECT_FALSE(control<platform::UIStackView>(c, "smartPlanCard")->hidden);
    EXPECT_EQ(control<platform::UILabel>(c, "smartPlanTitleLabel")->text, "Memory");
    EXPECT_THAT(control<platform::UILabel>(c, "smartPlanSubtitleLabel")->text, StartsWith("/sites/app \u00B7 "));
    EXPECT_THAT(control<platform::UILabel>(c, "smartPlanSubtitleLabel")->text, HasSubstr("exact tree match"));
    EXPECT_TRUE(control<platform::UILabel>(c, "smartPlanEvidenceLabel")->hidden);
    EXPECT_EQ(control<platform::UIButton>(c, "smartPlanApplyButton")->configuration->title, "Use /sites/app");
    EXPECT_EQ(recipeOrigin(c, "a"), "auto");

    // Apply plan after editing by hand brings the plan back and keeps it the person's choice.
    env.driver().tap(std::string(roles::advancedUploadOptionsButton));
    env.driver().replaceText(std::string(roles::deployCommandTextView), "echo mine");
    env.runUntilIdle();
    EXPECT_EQ(c.snapshot().draft.deployCommand, "echo mine");
    env.driver().tap(std::string(roles::smartPlanApplyButton));
    env.runUntilIdle();
    EXPECT_EQ(c.snapshot().draft.deployCommand, "bash './deploy.sh'");
    EXPECT_EQ(control<platform::UITextView>(c, "deployCommandTextView")->text, "bash './deploy.sh'");
    EXPECT_EQ(tarvo::share::ServerDraftStore::load(env.appGroupDefaults()).byServer.at("a").deployCommand,
              "bash './deploy.sh'");

    // The person picks the other server by hand: the configuration, applied once for the
    // project, does not bring the share back to a, whatever runs after.
    env.driver().chooseMenuItem(std::string(roles::serverButton), {"S1"});
    env.driver().replaceText(std::string(roles::destFolderField), "sites/b");
    env.runUntilIdle();
    EXPECT_EQ(c.snapshot().draft.serverId, "b");
    EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->configuration->title, "S1");
    EXPECT_EQ(c.snapshot().serverMode, tarvo::share::ServerMode::single);
}

TEST_F(ShareInsightTest, RememberedProjectModeAndSelection) {
    std::string digest;
    {
        // The last share went to c and to a server since removed.
        env.appGroupDefaults().set("share.serverMode", PropertyList("multi"));
        env.appGroupDefaults().set("share.multiServerIds",
                                   PropertyList(PropertyList::Array{PropertyList("c"), PropertyList("gone")}));
        auto& c = start(3, {zipItem("app.zip", project)});
        digest = share_test::shownInsight(c).projectSignature->exactDigest;
        // The person adds a: the global keys and the project's copy are written.
        env.driver().tap(roles::serverSelect("a"));
        env.runUntilIdle();
        EXPECT_EQ(env.appGroupDefaults().string("share.serverMode"), "multi");
        const auto ids = env.appGroupDefaults().object("share.project.multiServerIds." + digest);
        ASSERT_TRUE(ids && ids->asArray());
        ASSERT_EQ(ids->asArray()->size(), 2u) << "only configured servers, in list order";
        EXPECT_EQ(*(*ids->asArray())[0].asString(), "a");
        EXPECT_EQ(*(*ids->asArray())[1].asString(), "c");
        // Single mode is remembered for the project with the server on the screen.
        env.driver().chooseSegment(std::string(roles::serverModeControl), "Single");
        env.runUntilIdle();
        EXPECT_EQ(env.appGroupDefaults().string("share.project.serverMode." + digest), "single");
        EXPECT_EQ(env.appGroupDefaults().string("share.project.singleServerId." + digest), c.snapshot().draft.serverId);
        env.releaseController();
    }
    // The next share starts on a, in single mode; the project went to b and c.
    env.appGroupDefaults().set("share.serverMode", PropertyList("single"));
    env.appGroupDefaults().set("share.lastServerId", PropertyList("a"));
    env.appGroupDefaults().set("share.singleServerId", PropertyList("a"));
    env.appGroupDefaults().set("share.project.serverMode." + digest, PropertyList("multi"));
    env.appGroupDefaults().set("share.project.multiServerIds." + digest,
                               PropertyList(PropertyList::Array{PropertyList("b"), PropertyList("c")}));
    auto& c = start(3, {zipItem("app.zip", project)});
    EXPECT_EQ(c.snapshot().serverMode, tarvo::share::ServerMode::multi);
    EXPECT_EQ(control<platform::UISegmentedControl>(c, "serverModeControl")->selectedSegmentIndex, 1);
    EXPECT_EQ(c.snapshot().selectedServerIDs, (std::set<std::string>{"b", "c"}));
    EXPECT_EQ(env.appGroupDefaults().string("share.project.serverMode." + digest), "multi");
    EXPECT_EQ(env.appGroupDefaults().string("share.serverMode"), "multi") << "stored as it is shown";
    // The screen stays on a, which the send does not reach: b and c go with their own drafts.
    EXPECT_EQ(c.snapshot().draft.serverId, "a");
    EXPECT_EQ(control<platform::UIButton>(c, "sendButton")->displayedTitle(), "Upload \u2192 2");

    // The person's own mode change wins for the rest of the share: the replies to the question
    // the new folder asks do not bring the project's mode back.
    env.driver().chooseSegment(std::string(roles::serverModeControl), "Single");
    env.server()->reset();
    env.driver().replaceText(std::string(roles::destFolderField), "sites/app");
    env.runUntilIdle();
    EXPECT_EQ(recommendRequests().size(), 1u);
    EXPECT_EQ(c.snapshot().serverMode, tarvo::share::ServerMode::single);
    EXPECT_EQ(control<platform::UISegmentedControl>(c, "serverModeControl")->selectedSegmentIndex, 0);
    EXPECT_EQ(control<platform::UIButton>(c, "sendButton")->displayedTitle(), "Upload");
}

// The project remembers single mode on one server, and the memory's plan for that server is
// applied without asking: the draft on the screen is the one with the plan, whether the
// remembered server is the one the share started on or another.
TEST_F(ShareInsightTest, TheRememberedSingleServerKeepsThePlanAppliedToIt) {
    const std::optional<tarvo::ArtifactProjectSignature> signature = projectSignature();
    ASSERT_TRUE(signature);
    const std::string& digest = signature->exactDigest;
    for (const std::string remembered : {"a", "b"}) {
        SCOPED_TRACE("remembered server " + remembered);
        env.appGroupDefaults().removeObject(tarvo::SmartSharePresetMemoryStore::presetsKey);
        {
            tarvo::SmartSharePresetMemoryStore memory(env.appGroupDefaults());
            memory.setAutomaticPreset(remembered, "sites/app", *signature, "unzipThenRun", "extractedFolder", "",
                                      "bash './deploy.sh'", {"deploy.sh"}, {}, env.appGroupDefaults());
        }
        env.appGroupDefaults().set("share.project.serverMode." + digest, PropertyList("single"));
        env.appGroupDefaults().set("share.project.singleServerId." + digest, PropertyList(remembered));

        auto& c = start(2, {zipItem("app.zip", project)});
        env.runUntilIdle();
        EXPECT_EQ(c.snapshot().serverMode, tarvo::share::ServerMode::single);
        EXPECT_EQ(c.snapshot().draft.serverId, remembered);
        EXPECT_EQ(c.snapshot().draft.postUploadAction, tarvo::share::PostUploadAction::unzipThenRun);
        EXPECT_EQ(c.snapshot().draft.deployCommand, "bash './deploy.sh'");
        EXPECT_EQ(c.snapshot().draft.destFolder, "sites/app");
        EXPECT_EQ(control<platform::UITextView>(c, "deployCommandTextView")->text, "bash './deploy.sh'");
        EXPECT_EQ(control<platform::UITextField>(c, "destFolderField")->text, "sites/app");
        EXPECT_EQ(control<platform::UIButton>(c, "postUploadButton")->configuration->title, "Unzip + Run");
        EXPECT_EQ(c.drafts().workingDraft(c.snapshot().servers[remembered == "a" ? 0 : 1], c.snapshot().draft),
                  c.snapshot().draft);
        EXPECT_THAT(control<platform::UILabel>(c, "smartPlanSubtitleLabel")->text, StartsWith("/sites/app \u00B7 "));
        EXPECT_EQ(control<platform::UIButton>(c, "serverButton")->configuration->title,
                  remembered == "a" ? "S0" : "S1");
        env.releaseController();
    }
}

// The project's automatic configuration moves the share off a server whose remembered recipe the
// screen dropped as stale. The move stores nothing of the draft it leaves, so an edit there later
// keeps the recipe as it is stored, as any edit of a dropped recipe does.
TEST_F(ShareInsightTest, TheAutomaticConfigurationStoresNothingOfTheDraftItLeaves) {
    const std::optional<tarvo::ArtifactProjectSignature> signature = projectSignature();
    ASSERT_TRUE(signature);
    tarvo::SmartSharePresetMemoryStore(env.appGroupDefaults())
        .setAutomaticConfiguration(*signature, "single", {"a"}, "a", "all", false, env.appGroupDefaults());
    tarvo::share::Draft old = uploadDraft("b", "sites/b", tarvo::share::PostUploadAction::unzipThenRun);
    old.deployWorkingDirectory = tarvo::share::PostUploadWorkingDirectory::extractedFolder;
    old.deployCommand = "bash './old.sh'";
    env.storeDrafts({old});
    env.appGroupDefaults().set("share.lastServerId", PropertyList("b"));
    env.appGroupDefaults().set("share.singleServerId", PropertyList("b"));

    auto& c = start(2, {zipItem("app.zip", project)});
    env.runUntilIdle();
    ASSERT_EQ(c.snapshot().draft.serverId, "a") << "the configuration moved the share";
    EXPECT_EQ(storedDraftOf(env, "b"), old);

    // Back on b, the screen offers no recipe; the person edits the folder.
    env.driver().chooseMenuItem(std::string(roles::serverButton), {"S1"});
    env.driver().replaceText(std::string(roles::destFolderField), "sites/other");
    env.runUntilIdle();
    EXPECT_EQ(c.snapshot().draft.serverId, "b");
    EXPECT_EQ(c.snapshot().draft.deployCommand, "");
    const tarvo::share::Draft edited = storedDraftOf(env, "b");
    EXPECT_EQ(edited.destFolder, "sites/other");
    EXPECT_EQ(edited.postUploadAction, tarvo::share::PostUploadAction::unzipThenRun);
    EXPECT_EQ(edited.deployCommand, "bash './old.sh'") << "the recipe stays as it is stored";
}

// ---- tarvo-share on the loopback server.

std::string binary(const char* name) { return std::string(TARVO_BINARY_DIR) + "/" + name; }

TEST_F(ShareInsightTest, TarvoShareShowsTheServersRecommendationAndItsSuggestion) {
    Json destination = Json::object();
    destination["path"] = "sites/app";
    destination["score"] = 0.9;
    destination["evidence"] = Json::array({"used 3 times"});
    destination["successfulRunCount"] = 3;
    env.server()->setRecommendation(
        recommendationReply("deploy.sh", 2, 0, "auto_select", true, Json::array({destination})));
    const Json servers = Json::array({env.server("staging", "Staging box")});
    const auto write = tarvo_test::runProgram(
        binary("tarvo-defaults"), {"write", "group.nolvek.Tarvo", "servers.json", "--string", encodeCompact(servers)});
    ASSERT_EQ(write.exitCode, 0) << write.err;
    const std::string archive = zip("app.zip", project);
    const auto r = tarvo_test::runProgram(
        binary("tarvo-share"), {"--do", "wait", "--do", "tap:Suggestion: /sites/app", "--do", "wait", archive});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.out, HasSubstr("bash './deploy.sh'")) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\"sites/app\"")) << "the suggestion was taken";
    EXPECT_EQ(recommendRequests().size(), 2u) << "once for the root, once for the suggested folder";

    // Made automatic in one run, the next share of the project shows the plan on its card.
    const auto automatic = tarvo_test::runProgram(binary("tarvo-share"), {"--do", "tap:makeAutomaticButton", archive});
    EXPECT_EQ(automatic.exitCode, 3) << automatic.err;
    EXPECT_THAT(automatic.out, HasSubstr("Automatic preset updated \u00B7 1 server \u00B7 1 script.")) << automatic.out;
    const auto next = tarvo_test::runProgram(binary("tarvo-share"), {"--do", "wait", archive});
    EXPECT_EQ(next.exitCode, 3) << next.err;
    EXPECT_THAT(next.out, HasSubstr("\"Memory\"")) << next.out;
    EXPECT_THAT(next.out, HasSubstr("/sites/app \u00B7 ")) << next.out;
    EXPECT_THAT(next.out, HasSubstr("Use /sites/app")) << next.out;
}

// A project made automatic at the server root: the next share's card names the root "/", as it
// names any folder after a "/", and its button says "Use /".
TEST_F(ShareInsightTest, TarvoShareShowsAPlanAtTheServerRootAsSlash) {
    const Json servers = Json::array({env.server("staging", "Staging box")});
    const auto write = tarvo_test::runProgram(
        binary("tarvo-defaults"), {"write", "group.nolvek.Tarvo", "servers.json", "--string", encodeCompact(servers)});
    ASSERT_EQ(write.exitCode, 0) << write.err;
    const auto drafts = tarvo_test::runProgram(
        binary("tarvo-defaults"),
        {"write", "group.nolvek.Tarvo", "share.serverDrafts.json", "--string",
         R"({"schema":1,"byServer":{"staging":{"serverId":"staging","action":"upload","destFolder":"sites/app",)"
         R"("postUploadAction":"unzipThenRun","deployWorkingDirectory":"extractedFolder",)"
         R"("deployCommand":"bash './deploy.sh'","selectedScriptPaths":["deploy.sh"]}}})"});
    ASSERT_EQ(drafts.exitCode, 0) << drafts.err;
    const std::string archive = zip("app.zip", project);
    const auto automatic =
        tarvo_test::runProgram(binary("tarvo-share"), {"--do", "wait", "--do", "replace:destFolderField=", "--do",
                                                       "end", "--do", "tap:makeAutomaticButton", archive});
    EXPECT_EQ(automatic.exitCode, 3) << automatic.err;
    EXPECT_THAT(automatic.out, HasSubstr("Automatic preset updated")) << automatic.out;

    const auto forget =
        tarvo_test::runProgram(binary("tarvo-defaults"), {"delete", "group.nolvek.Tarvo", "share.serverDrafts.json"});
    ASSERT_EQ(forget.exitCode, 0) << forget.err;
    const auto next = tarvo_test::runProgram(binary("tarvo-share"), {"--do", "wait", archive});
    EXPECT_EQ(next.exitCode, 3) << next.err;
    EXPECT_THAT(next.out, HasSubstr("Label #smartPlanSubtitleLabel \"/ \u00B7 100% \u00B7 ")) << next.out;
    EXPECT_THAT(next.out, HasSubstr("Button #smartPlanApplyButton \"Use /\" ")) << next.out;
}

// A question follows the draft it is about, whatever moved its folder: once the edits pause, the
// server is asked about the folder a keystroke or a suggestion left, before the run goes on or
// ends (its answer is not waited for).
TEST_F(ShareInsightTest, TarvoShareAsksAboutTheFolderEachStepLeaves) {
    Json destination = Json::object();
    destination["path"] = "sites/sug";
    destination["score"] = 0.9;
    destination["evidence"] = Json::array({"used 3 times"});
    destination["successfulRunCount"] = 3;
    env.server()->setRecommendation(
        recommendationReply("deploy.sh", 0, 0, "suggest", false, Json::array({destination})));
    const Json servers = Json::array({env.server("staging", "Staging box")});
    const auto write = tarvo_test::runProgram(
        binary("tarvo-defaults"), {"write", "group.nolvek.Tarvo", "servers.json", "--string", encodeCompact(servers)});
    ASSERT_EQ(write.exitCode, 0) << write.err;
    const std::string archive = zip("app.zip", project);
    const struct {
        std::vector<std::string> steps;
        std::vector<std::string> asked;
    } cases[] = {
        {{"type:destFolderField=/", "type:destFolderField=xy"}, {"drop", "drop/xy"}},
        {{"tap:destinationSuggestionButton"}, {"drop", "sites/sug"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.back());
        const auto drafts = tarvo_test::runProgram(
            binary("tarvo-defaults"),
            {"write", "group.nolvek.Tarvo", "share.serverDrafts.json", "--string",
             R"({"schema":1,"byServer":{"staging":{"serverId":"staging","action":"upload","destFolder":"drop"}}})"});
        ASSERT_EQ(drafts.exitCode, 0) << drafts.err;
        env.server()->reset();
        std::vector<std::string> args{"--do", "wait"};
        for (const auto& step : c.steps) args.insert(args.end(), {"--do", step});
        args.push_back(archive);
        const auto r = tarvo_test::runProgram(binary("tarvo-share"), args);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        std::vector<std::string> asked;
        for (const auto& request : recommendRequests()) {
            asked.push_back(parseJson(request["body_text"].get<std::string>())["destination"].get<std::string>());
        }
        EXPECT_EQ(asked, c.asked) << r.out;
    }
}

// Two servers claiming the largest run count each: the program draws the count it can say and
// goes on.
TEST_F(ShareInsightTest, TarvoShareSaysTheLargestRunCountsTwoServersClaim) {
    Json reply = recommendationReply("deploy.sh", 0, 1);
    reply["recommendations"][0]["successfulRunCount"] = INT64_MAX;
    env.server()->setRecommendation(reply);
    const Json servers = Json::array({env.server("a", "Alpha"), env.server("b", "Beta")});
    const auto write = tarvo_test::runProgram(
        binary("tarvo-defaults"), {"write", "group.nolvek.Tarvo", "servers.json", "--string", encodeCompact(servers)});
    ASSERT_EQ(write.exitCode, 0) << write.err;
    const auto r = tarvo_test::runProgram(binary("tarvo-share"), {"--do", "wait", zip("app.zip", project)});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\u00B7 proof " + std::to_string(INT64_MAX) + "\u00D7 \u00B7 2 failed\"\n")) << r.out;
    EXPECT_EQ(recommendRequests().size(), 2u);
}

}  // namespace
}  // namespace share_test
