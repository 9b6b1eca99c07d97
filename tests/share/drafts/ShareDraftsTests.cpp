// What a server's reply, the project's plans and its remembered choice of servers make of each
// server's draft, as tables, and what the drafts part keeps of them: the screen's draft as its
// server's, the drafts resolved for the others, and the drafts it stores.
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/Share/Drafts/DraftRules.h"
#include "TarvoShareExtension/Share/Drafts/ShareDrafts.h"
#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "platform/concurrency/BackgroundQueue.h"
#include "platform/extension/NSItemProvider.h"
#include "platform/foundation/Url.h"
#include "tests/share/ShareTestSupport.h"
#include "tests/support/TempHome.h"

namespace share_test {
namespace {

using namespace tarvo;
using namespace tarvo::share;
using Paths = std::vector<std::string>;

// The project's script list used by the pure-function tests. "gone.sh" is never in it, which is
// what the "script gone" cases rely on.
const ShellCandidates kBase = {candidate("app/deploy.sh", "deploy.sh"), candidate("app/seed.sh", "seed.sh"),
                               candidate("install.sh")};

// A recommendation for one script path with the given count of successful runs; every other field
// keeps its default.
ArtifactCandidateRecommendation ran(const std::string& path, std::int64_t ok) {
    ArtifactCandidateRecommendation r;
    r.scriptPath = path;
    r.successfulRunCount = ok;
    return r;
}

// A reply that vouches exactly for the scripts with their successful runs.
ArtifactRecommendationResponse vouching(std::vector<ArtifactCandidateRecommendation> recs) {
    ArtifactRecommendationResponse r;
    r.ok = true;
    r.recommendations = std::move(recs);
    // Every reply built here is an autoSelect with an exact match; no case varies these, only the
    // recommendations.
    r.decision = ArtifactSelectionKind::autoSelect;
    r.exactMatch = true;
    return r;
}

// A plan for server "a" whose preset extracts and runs the given scripts from the extracted
// folder. It has score 0.9 and folder "team/app" by default; autoApply false makes a plan that is
// not for automatic use.
SmartShareResolvedPlan planFor(Paths scripts, bool autoApply = true, std::string folder = "team/app") {
    SmartSharePreset preset;
    preset.id = "p";
    preset.serverID = "a";
    preset.postUploadActionRaw = "unzipThenRun";
    preset.workingDirectoryRaw = "extractedFolder";
    preset.selectedScriptPaths = std::move(scripts);
    SmartShareResolvedPlan plan;
    plan.preset = preset;
    plan.score = 0.9;
    plan.destinationFolder = std::move(folder);
    plan.shouldAutoApply = autoApply;
    return plan;
}

// An upload draft for "a" into "apps" with the given recipe and the given scripts already
// selected.
Draft selecting(const Paths& scripts, PostUploadAction recipe = PostUploadAction::unzipThenRun) {
    Draft d = uploadDraft("a", "apps", recipe);
    d.selectedScriptPaths = scripts;
    return d;
}

// draftFromReply returns a new draft only when the reply should change the selection; nullopt
// means the draft stays. A typed command blocks it. An already selected script with runs of its
// own (seed.sh, 1 run) stays. One the reply never mentions is replaced by deploy.sh.
TEST(DraftFromReply, WhatAServersRecordSelects) {
    Draft typed = uploadDraft("a", "apps", PostUploadAction::run);
    typed.deployCommand = "make deploy";
    struct Case {
        const char* name;
        ArtifactRecommendationResponse reply;
        std::optional<SmartShareResolvedPlan> plan;
        Draft draft;
        std::optional<Paths> selects;  // nothing: the draft stays
    };
    const std::vector<Case> cases = {
        {"one vouched script, nothing selected", vouching({ran("app/deploy.sh", 3)}), std::nullopt,
         uploadDraft("a", "apps"), Paths{"app/deploy.sh"}},
        {"a command the person typed stays", vouching({ran("app/deploy.sh", 3)}), std::nullopt, typed, std::nullopt},
        {"already extracts and runs it", vouching({ran("app/deploy.sh", 3)}), std::nullopt,
         selecting({"app/deploy.sh"}), std::nullopt},
        {"selects another with runs of its own", vouching({ran("app/deploy.sh", 3), ran("app/seed.sh", 1)}),
         std::nullopt, selecting({"app/seed.sh"}, PostUploadAction::run), std::nullopt},
        {"selects another that never ran", vouching({ran("app/deploy.sh", 3)}), std::nullopt,
         selecting({"app/seed.sh"}, PostUploadAction::run), Paths{"app/deploy.sh"}},
        {"nothing vouched for", vouching({}), std::nullopt, uploadDraft("a", "apps"), std::nullopt},
        {"the plan's two scripts, each run twice", vouching({ran("app/deploy.sh", 2), ran("app/seed.sh", 4)}),
         planFor({"app/deploy.sh", "app/seed.sh"}), uploadDraft("a", "apps"), Paths{"app/deploy.sh", "app/seed.sh"}},
        {"the plan's two scripts, already extracted and run",
         vouching({ran("app/deploy.sh", 2), ran("app/seed.sh", 4)}), planFor({"app/deploy.sh", "app/seed.sh"}),
         selecting({"APP/DEPLOY.SH", "app/seed.sh"}), std::nullopt},
    };
    for (const auto& c : cases) {
        // Mirrors the draft's selected paths as candidates, giving an empty list when the draft
        // selects nothing.
        const ShellCandidates selected = c.draft.selectedScriptPaths.empty() ? ShellCandidates{} : [&] {
            ShellCandidates s;
            for (const auto& p : c.draft.selectedScriptPaths) s.push_back(candidate(p));
            return s;
        }();
        const std::optional<Draft> out = draftFromReply(c.reply, c.plan, kBase, c.draft, selected, "a");
        ASSERT_EQ(out.has_value(), c.selects.has_value()) << c.name;
        if (!out) continue;
        EXPECT_EQ(out->selectedScriptPaths, *c.selects) << c.name;
        // Whenever a reply chooses, the recipe becomes unzipThenRun while the draft's folder
        // "apps" stays.
        EXPECT_EQ(out->postUploadAction, PostUploadAction::unzipThenRun) << c.name;
        EXPECT_EQ(out->destFolder, "apps") << c.name;
    }
}

// A plan sets folder and scripts only if the person has not edited the recipe and the plan is for
// automatic use. If its script is not in the list, the scripts are not taken. The folder still
// moves from an unchosen folder (" /uploads/ ", which counts as "uploads") but not from "mine".
TEST(DraftFromPlan, APlanMakesTheRecipeUnlessThePersonEditedIt) {
    struct Case {
        const char* name;
        SmartShareResolvedPlan plan;
        Draft draft;
        bool edited;
        std::string folder;
        Paths scripts;
        std::string planFolder;  // the plan as kept
    };
    SmartShareResolvedPlan fallback;  // the memory's fallback: no preset, no folder
    fallback.shouldAutoApply = true;
    const std::vector<Case> cases = {
        {"applied",
         planFor({"app/deploy.sh"}),
         uploadDraft("a", "uploads"),
         false,
         "team/app",
         {"app/deploy.sh"},
         "team/app"},
        {"edited recipe stays",
         planFor({"app/deploy.sh"}),
         uploadDraft("a", "uploads"),
         true,
         "uploads",
         {},
         "team/app"},
        {"not for automatic use",
         planFor({"app/deploy.sh"}, false),
         uploadDraft("a", "uploads"),
         false,
         "uploads",
         {},
         "team/app"},
        {"script gone: an unchosen folder still moves",
         planFor({"gone.sh"}),
         uploadDraft("a", " /uploads/ "),
         false,
         "team/app",
         {},
         "team/app"},
        {"script gone: a chosen folder stays",
         planFor({"gone.sh"}),
         uploadDraft("a", "mine"),
         false,
         "mine",
         {},
         "team/app"},
        {"fallback takes the draft's folder", fallback, uploadDraft("a", "/srv/x/"), false, "/srv/x/", {}, "srv/x"},
        {"fallback with no folder", fallback, uploadDraft("a", ""), false, "uploads", {}, "uploads"},
    };
    for (const auto& c : cases) {
        const PlannedDraft out = draftFromPlan(c.plan, c.draft, c.edited, kBase, kBase);
        EXPECT_EQ(out.draft.destFolder, c.folder) << c.name;
        EXPECT_EQ(out.draft.selectedScriptPaths, c.scripts) << c.name;
        EXPECT_EQ(out.plan.destinationFolder, c.planFolder) << c.name;
    }
}

// With nothing remembered the result is nullopt, even when a server is planned. Remembered servers
// win over planned ones. If both are empty, the servers are nullopt, so the current selection
// stays. Without a mode, two servers from either source imply multi, and a remembered single names
// no servers.
TEST(RememberedServerChoice, ModeAndServersFromTheProjectsMemory) {
    using Ids = std::set<std::string>;
    struct Case {
        const char* name;
        std::optional<ServerMode> mode;
        Ids remembered;
        Ids planned;
        std::optional<RememberedServerChoice> choice;
    };
    const std::vector<Case> cases = {
        {"nothing remembered", std::nullopt, {}, {"a"}, std::nullopt},
        {"multi remembered",
         ServerMode::multi,
         {"a", "b"},
         {"c"},
         RememberedServerChoice{ServerMode::multi, Ids{"a", "b"}}},
        {"multi remembered, servers from the plans",
         ServerMode::multi,
         {},
         {"c"},
         RememberedServerChoice{ServerMode::multi, Ids{"c"}}},
        {"multi remembered, no servers: the selection stays",
         ServerMode::multi,
         {},
         {},
         RememberedServerChoice{ServerMode::multi, std::nullopt}},
        {"no mode, two servers remembered",
         std::nullopt,
         {"a", "b"},
         {},
         RememberedServerChoice{ServerMode::multi, Ids{"a", "b"}}},
        {"no mode, two planned",
         std::nullopt,
         {},
         {"a", "b"},
         RememberedServerChoice{ServerMode::multi, Ids{"a", "b"}}},
        {"single stands over remembered servers",
         ServerMode::single,
         {"a", "b"},
         {"a", "b"},
         RememberedServerChoice{ServerMode::single, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(rememberedServerChoice(c.mode, c.remembered, c.planned), c.choice) << c.name;
}

TEST(AutomaticConfigurationChange, ModeServersAndScreenFromTheProjectsConfiguration) {
    using Ids = std::set<std::string>;
    // A profile with only its id set.
    auto server = [](std::string id) {
        ServerProfile s;
        s.id = std::move(id);
        return s;
    };
    // Three configured servers. The last argument to automaticConfigurationChange, "a", is the
    // screen's current server.
    const std::vector<ServerProfile> servers{server("a"), server("b"), server("c")};
    // Every configuration uses oneByOne dispatch, so every expected choice carries oneByOne.
    auto configured = [](std::string mode, std::vector<std::string> ids, std::string active,
                         bool preferRegular = false) {
        SmartShareAutomaticConfiguration c;
        c.serverModeRaw = std::move(mode);
        c.selectedServerIDs = std::move(ids);
        c.activeServerID = std::move(active);
        c.multiDispatchModeRaw = "oneByOne";
        c.preferRegularForLinkedDeployment = preferRegular;
        return c;
    };
    auto choice = [](ServerMode mode, std::string target, Ids selected) {
        return AutomaticConfigurationChoice{mode, MultiDispatchMode::oneByOne, std::move(target), std::move(selected)};
    };
    struct Case {
        const char* name;
        std::optional<SmartShareAutomaticConfiguration> configuration;
        bool linked = false;
        bool applied = false;
        bool personChose = false;
        // The expected change: a flag for setting a linked deployment aside, the choice, and the
        // server the screen should move to (nullopt: stay).
        AutomaticConfigurationChange change;
    };
    const std::vector<Case> cases = {
        {"none remembered", std::nullopt, true, false, false, {}},
        {"remembered single: the screen moves to its server",
         configured("single", {"b"}, "b"),
         false,
         false,
         false,
         {false, choice(ServerMode::single, "b", {"b"}), "b"}},
        {"remembered single on the screen's server: the screen stays",
         configured("single", {"a"}, "a"),
         false,
         false,
         false,
         {false, choice(ServerMode::single, "a", {"a"}), std::nullopt}},
        {"remembered multi with unknown servers: only configured ones",
         configured("multi", {"gone", "c", "b"}, "gone"),
         false,
         false,
         false,
         {false, choice(ServerMode::multi, "c", {"b", "c"}), "c"}},
        {"nothing of it configured: the screen's server alone",
         configured("multi", {"gone"}, "gone"),
         false,
         false,
         false,
         {false, choice(ServerMode::single, "a", {"a"}), std::nullopt}},
        {"already applied for the project", configured("single", {"b"}, "b"), false, true, false, {}},
        {"the person chose in this share", configured("single", {"b"}, "b"), false, false, true, {}},
        {"prefers the regular deploy: a linked deployment is set aside, even when applied already",
         configured("single", {"b"}, "b", true),
         true,
         true,
         false,
         {true, std::nullopt, std::nullopt}},
        {"prefers the regular deploy, no linked deployment",
         configured("single", {"b"}, "b", true),
         false,
         false,
         false,
         {false, choice(ServerMode::single, "b", {"b"}), "b"}},
        {"a linked deployment stays when not preferring the regular deploy",
         configured("multi", {"b", "c"}, "b"),
         true,
         false,
         false,
         {false, choice(ServerMode::multi, "b", {"b", "c"}), "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(automaticConfigurationChange(c.configuration, c.linked, c.applied, c.personChose, servers, "a"),
                  c.change)
            << c.name;
    }
}

// The drafts part over a real insight (a scan of a project archive) and the app group's store.
class ShareDraftsTest : public ::testing::Test {
protected:
    // Prepares a temp folder for shared item files, then builds a project insight that runs on the
    // main queue with the shared background executors. It also creates three servers, a, b and c.
    ShareDraftsTest() {
        std::filesystem::create_directories(home / "tmp");
        files = std::make_shared<tarvo::SharedItemFiles>(
            tarvo::SharedItemFiles::World{queue.executor(), background().executor(), (home / "tmp").string(), {}});
        insight = ProjectInsight::make(ProjectInsight::World{
            queue, background().executor(), background().executor(), platform::Clock::real(), files, {}, settings});
        for (const char* id : {"a", "b", "c"}) {
            servers.emplace_back();
            servers.back().id = id;
        }
    }
    // The ShareDrafts made from *insight is released first, then the insight. The main queue must
    // then finish its tasks within 30 seconds before being drained.
    ~ShareDraftsTest() override {
        drafts.reset();
        insight.reset();
        EXPECT_TRUE(queue.endTasks(std::chrono::seconds(30)));
        queue.drain();
    }
    // One background queue for every test in the process. It is made on first use and never
    // deleted, so it outlives every fixture.
    static platform::BackgroundQueue& background() {
        static auto* queue = new platform::BackgroundQueue(2);
        return *queue;
    }
    // The insight scans a zip archive of the files (path -> contents): the project they make.
    void scan(const std::map<std::string, std::string>& project) {
        // The counter gives each scan its own src-N and zip-N folders, so a second scan in a test
        // never writes over the first.
        const std::filesystem::path folder = home / ("src-" + std::to_string(counter_));
        for (const auto& [path, text] : project) {
            std::filesystem::create_directories((folder / path).parent_path());
            std::ofstream(folder / path, std::ios::binary) << text;
        }
        const std::filesystem::path out = home / ("zip-" + std::to_string(counter_++));
        std::filesystem::create_directories(out);
        const tarvo::TempItem item =
            tarvo::archiveDirectoryToTemp(platform::URL::fileURL(folder.string()), "app.zip", out.string());
        // The archive is the only item. runUntilIdle drives the main queue until the scan settles,
        // and the scan must yield a project signature.
        insight->setItems(separateSidecars({platform::NSItemProvider::contentsOf(item.url.path())}), std::nullopt);
        insight->startScan();
        ASSERT_TRUE(queue.runUntilIdle(std::chrono::seconds(20)));
        ASSERT_TRUE(insight->insight().projectSignature);
    }
    // The drafts part, after the drafts stored now are read.
    ShareDrafts& open() {
        // Replaces any earlier ShareDrafts. Tests that call open() in a loop therefore each start
        // from what the store holds now.
        drafts = std::make_unique<ShareDrafts>(servers, *insight, settings);
        drafts->loadStoredDrafts();
        return *drafts;
    }
    // Reads the store directly rather than through ShareDrafts; at() throws when nothing is stored
    // for the id.
    Draft stored(const std::string& id) { return ServerDraftStore::load(*store).byServer.at(id); }

    const std::map<std::string, std::string> project{
        {"app/deploy.sh", "echo deploy\n"}, {"app/seed.sh", "echo seed\n"}, {"package.json", "{}"}};
    tarvo_test::TempHome home{"drafts"};
    platform::MainQueue queue;
    std::shared_ptr<tarvo::SharedItemFiles> files;
    // The settings share this store, so settings.storeDrafts and ServerDraftStore::load see the
    // same data.
    std::shared_ptr<platform::UserDefaults> store = platform::UserDefaults::atPath((home / "group.sqlite").string());
    ShareSettings settings{store};
    std::shared_ptr<ProjectInsight> insight;
    std::vector<ServerProfile> servers;
    std::unique_ptr<ShareDrafts> drafts;

private:
    int counter_ = 0;
};

TEST_F(ShareDraftsTest, AReplyChoosesOncePerProjectAndNeverOverAnEdit) {
    scan(project);
    ShareDrafts& d = open();
    d.show(uploadDraft("a", "apps"));
    const auto reply = vouching({ran("app/deploy.sh", 3)});
    // onReply returns true when it changes a draft. Here it fills the screen's draft, since the
    // screen shows server "a".
    ASSERT_TRUE(d.onReply(servers[0], reply));
    EXPECT_EQ(d.screen().selectedScriptPaths, Paths{"app/deploy.sh"}) << "the screen's draft is the server's";
    EXPECT_EQ(d.draftFor("a"), &d.screen());
    EXPECT_TRUE(d.recipeAutoApplied("a"));
    // Another server's reply chooses in that server's draft, resolved from the screen's.
    ASSERT_TRUE(d.onReply(servers[1], reply));
    ASSERT_NE(d.draftFor("b"), nullptr);
    EXPECT_EQ(d.draftFor("b")->selectedScriptPaths, Paths{"app/deploy.sh"});
    EXPECT_EQ(d.screen().serverId, "a");

    // The person clears the scripts; the same project's reply again does not choose them back.
    d.editScreen(uploadDraft("a", "apps"));
    // The same project's reply has already chosen once, so an emptied selection stays empty and
    // onReply returns false.
    EXPECT_FALSE(d.onReply(servers[0], reply));
    EXPECT_TRUE(d.screen().selectedScriptPaths.empty());
    // Another project's reply does; one for a recipe the person edited never does.
    scan({{"app/deploy.sh", "echo other\n"}, {"package.json", "{\"name\": \"other\"}"}});
    EXPECT_TRUE(d.onReply(servers[0], reply));
    d.markRecipeEdited("a");
    EXPECT_FALSE(d.recipeAutoApplied("a"));
    scan(project);
    // Even the original project's reply cannot choose over a recipe marked edited. markAutomatic
    // then clears the edit mark and counts the recipe as auto-applied.
    EXPECT_FALSE(d.onReply(servers[0], reply));
    d.markAutomatic({"a"});
    EXPECT_FALSE(d.recipeEdited("a"));
    EXPECT_TRUE(d.recipeAutoApplied("a"));

    // A new scan forgets the other servers' drafts, and what chose their recipes; the screen's
    // stays.
    d.editScreen(uploadDraft("a", "fresh"));
    // onScanStarted drops b's draft and the auto-applied marks but keeps the screen's draft. The
    // reply after it chooses again.
    d.onScanStarted();
    EXPECT_EQ(d.screen().destFolder, "fresh");
    EXPECT_EQ(d.draftFor("b"), nullptr) << "resolved again when it is needed";
    EXPECT_TRUE(d.rowDraft(servers[1]).selectedScriptPaths.empty());
    EXPECT_FALSE(d.recipeAutoApplied("a"));
    EXPECT_TRUE(d.onReply(servers[0], reply));
}

TEST_F(ShareDraftsTest, PlansResolveEveryPlannedServersDraft) {
    scan(project);
    servers.emplace_back();
    servers.back().id = "unplanned";
    // Only "c" has a stored draft, and "unplanned" gets no plan at all.
    settings.storeDrafts({uploadDraft("c", "fresh")});
    ShareDrafts& d = open();
    d.show(uploadDraft("a", "uploads"));
    Draft known = selecting({"gone.sh"});
    known.serverId = "b";
    known.destFolder = "mine";
    // b's draft selects a script the project lacks and a chosen folder "mine"; b's plan still
    // replaces the selection with seed.sh.
    d.edit(known);
    const std::map<std::string, SmartShareResolvedPlan> plans = {
        {"a", planFor({"app/deploy.sh"})}, {"b", planFor({"app/seed.sh"})}, {"c", SmartShareResolvedPlan{}}};
    const auto change = d.onPlans(plans);
    EXPECT_EQ(d.screen().serverId, "a");
    EXPECT_EQ(d.screen().destFolder, "team/app") << "the screen's draft takes its plan";
    EXPECT_EQ(d.screen().selectedScriptPaths, Paths{"app/deploy.sh"});
    // foldersMoved reports the screen's folder changing from "uploads" to "team/app". "c" is left
    // out of planned, since its plan is empty.
    EXPECT_TRUE(change.foldersMoved);
    EXPECT_EQ(change.planned, (std::set<std::string>{"a", "b"}));
    ASSERT_NE(d.draftFor("b"), nullptr);
    EXPECT_EQ(d.draftFor("b")->selectedScriptPaths, Paths{"app/seed.sh"});
    ASSERT_NE(d.draftFor("c"), nullptr) << "resolved from its stored draft";
    EXPECT_EQ(d.draftFor("c")->destFolder, "fresh");
    EXPECT_EQ(d.draftFor("unplanned"), nullptr);
    ASSERT_NE(d.planFor("c"), nullptr);
    // The empty plan for "c" keeps c's stored folder "fresh" as its destination.
    EXPECT_EQ(d.planFor("c")->destinationFolder, "fresh");
    // forgetPlans drops the plans but leaves the resolved drafts.
    d.forgetPlans();
    EXPECT_EQ(d.planFor("a"), nullptr);
    EXPECT_NE(d.draftFor("a"), nullptr);
}

// The screen shows one server's draft at a time; moving it leaves that draft with its server,
// and the rows read the screen's draft for its server and the others settled against the project.
TEST_F(ShareDraftsTest, TheScreensDraftIsItsServersDraft) {
    scan(project);
    Draft staleB = uploadDraft("b", "sites/b", PostUploadAction::unzipThenRun);
    staleB.deployCommand = "bash './gone.sh'";
    // b's stored draft runs a script the project does not have.
    settings.storeDrafts({uploadDraft("a", "sites/a"), staleB});
    ShareDrafts& d = open();
    // The fallback lands on server "a", which then gets edited on the screen.
    d.show(d.loadGlobalDraftFallback());
    ASSERT_EQ(d.screen().serverId, "a");
    d.editScreen(uploadDraft("a", "sites/edited"));

    d.showServer(servers[1]);
    EXPECT_EQ(d.screen().serverId, "b");
    // Moving the screen to "b" resolves a fresh draft, and the stale command is dropped there.
    EXPECT_EQ(d.screen().deployCommand, "") << "a fresh draft drops a recipe the project cannot run";
    ASSERT_NE(d.draftFor("a"), nullptr);
    EXPECT_EQ(d.draftFor("a")->destFolder, "sites/edited") << "the draft left stays its server's";
    EXPECT_EQ(d.rowDraft(servers[0]).destFolder, "sites/edited");
    // The row for the screen's server reads the screen's draft itself.
    EXPECT_EQ(d.rowDraft(servers[1]), d.screen());
    // A draft resolved before with a recipe that no longer fits is shown in its row cleared.
    Draft kept = staleB;
    kept.serverId = "c";
    // edit() sets c's draft as given, stale command included. Only the row view clears the
    // command, while workingDraft returns it unchanged.
    d.edit(kept);
    EXPECT_EQ(d.draftFor("c")->deployCommand, "bash './gone.sh'");
    EXPECT_EQ(d.rowDraft(servers[2]).deployCommand, "");
    EXPECT_EQ(d.workingDraft(servers[2], d.screen()).deployCommand, "bash './gone.sh'") << "as it was resolved";

    // Moving back brings a's edited draft to the screen and leaves b's draft under "b".
    d.showServer(servers[0]);
    EXPECT_EQ(d.screen().destFolder, "sites/edited");
    EXPECT_EQ(d.draftFor("b")->serverId, "b");
}

// The person's edits go through one door: each is shown and stored, and only the person's own
// recipe edits keep a reply, a plan or a stale check off that server's recipe.
TEST_F(ShareDraftsTest, OnlyThePersonsRecipeEditsMarkTheRecipe) {
    ShareDrafts& d = open();
    d.show(uploadDraft("a", "apps"));
    // A notification toggle is stored as customised but does not count as a recipe edit. Choosing
    // a recipe does count, and it is stored too.
    d.apply(togglingNotification(d.screen(), ShareRunNotificationEvent::ready, true));
    EXPECT_FALSE(d.recipeEdited("a"));
    EXPECT_TRUE(stored("a").notificationPolicyCustomized);
    d.apply(choosingRecipe(d.screen(), PostUploadAction::unzip));
    EXPECT_TRUE(d.recipeEdited("a"));
    EXPECT_EQ(stored("a").postUploadAction, PostUploadAction::unzip);
    EXPECT_FALSE(d.recipeEdited("b"));

    // Beginning to type one of the recipe's paths makes the recipe the person's and stores nothing.
    d.showServer(servers[1]);
    // beganRecipeEdit marks b's recipe as the person's without writing anything, so the store
    // still holds no entry for "b".
    d.beganRecipeEdit();
    EXPECT_TRUE(d.recipeEdited("b"));
    EXPECT_EQ(ServerDraftStore::load(*store).byServer.count("b"), 0u);
}

// Moving the screen to another server carries the person's intent as the screen shows it at the
// move (the action, the kind, the reply-to route, open next time), however long after the scan
// started; the only-agents route, the folder and the recipe are the target's own. A blank kind
// takes the payload's default.
TEST_F(ShareDraftsTest, AMoveCarriesTheIntentTheScreenShowsThen) {
    scan(project);
    Draft theirs = uploadDraft("b", "sites/b", PostUploadAction::unzip);
    theirs.kind = "theirs";
    theirs.replyTo = "them";
    theirs.onlyAgents = "ops";
    struct Case {
        const char* name;
        std::string kind;  // on the screen
        std::string expected;
    };
    const Case cases[] = {
        {"the kind on the screen", "photo", "photo"},
        {"a blank kind: the payload's own", "", defaultKind("zip")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a store holding only b's draft.
        store->removeObject(ServerDraftStore::defaultsKey);
        settings.storeDrafts({theirs});
        ShareDrafts& d = open();
        d.show(d.loadGlobalDraftFallback());
        ASSERT_EQ(d.screen().serverId, "a");
        // The scan starts before the screen is edited, so the intent carried is what the screen
        // shows at the move, not at the scan.
        d.onScanStarted();
        Draft onScreen = d.screen();
        onScreen.action = ShareAction::emit;
        onScreen.kind = c.kind;
        onScreen.replyTo = "me, you";
        onScreen.openOnNextLaunch = true;
        onScreen.onlyAgents = "mine";
        onScreen.destFolder = "sites/a";
        d.editScreen(onScreen);

        d.showServer(servers[1]);
        const Draft& moved = d.screen();
        EXPECT_EQ(moved.serverId, "b");
        EXPECT_EQ(moved.action, ShareAction::emit);
        EXPECT_EQ(moved.kind, c.expected);
        EXPECT_EQ(moved.replyTo, "me, you");
        EXPECT_TRUE(moved.openOnNextLaunch);
        // onlyAgents, folder and recipe come from b's stored draft; action, kind, replyTo and
        // openOnNextLaunch come from the screen.
        EXPECT_EQ(moved.onlyAgents, "ops");
        EXPECT_EQ(moved.destFolder, "sites/b");
        EXPECT_EQ(moved.postUploadAction, PostUploadAction::unzip);
    }
}

// How a draft is stored: under its server only; an edit keeps a stored recipe this share
// cleared as stale, a chosen draft (sent, made automatic) stores the clearing; the screen saved
// (the person acts on the servers) is stored normalised under its server, the last one.
TEST_F(ShareDraftsTest, DraftsAreStoredByOneRule) {
    scan(project);
    Draft staleA = uploadDraft("a", "sites/a", PostUploadAction::unzipThenRun);
    staleA.deployCommand = "bash './gone.sh'";
    struct Case {
        const char* name;
        ShareDrafts::DraftStoring how;
        std::string command;  // the stored draft's after the edit
    };
    const Case cases[] = {
        {"an edit keeps the recipe as stored", ShareDrafts::DraftStoring::edit, "bash './gone.sh'"},
        {"a chosen draft stores the clearing", ShareDrafts::DraftStoring::chosen, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->removeObject(ServerDraftStore::defaultsKey);
        // a's stored draft carries a command for a script the project lacks.
        settings.storeDrafts({staleA, uploadDraft("b", "sites/b")});
        ShareDrafts& d = open();
        // draftForServer resolves a's draft with that command cleared, and the screen shows it
        // that way.
        d.show(d.draftForServer(servers[0], uploadDraft("a", "")));
        ASSERT_EQ(d.screen().deployCommand, "") << "the screen dropped the stale recipe";
        Draft edited = d.screen();
        edited.destFolder = "sites/other";
        // An edit-mode store keeps the stored command, while a chosen store writes the cleared
        // one. Either way the folder is stored and b's draft is untouched.
        d.editScreen(edited, c.how);
        EXPECT_EQ(stored("a").destFolder, "sites/other");
        EXPECT_EQ(stored("a").deployCommand, c.command);
        EXPECT_EQ(d.screen().deployCommand, "") << "the screen still offers no recipe";
        EXPECT_EQ(stored("b").destFolder, "sites/b") << "another server's draft stays";
    }

    // The screen saved when the person acts on the servers: stored, with its server as the last
    // one, also where this share stored nothing before; a draft without a server is not.
    store->removeObject(ServerDraftStore::defaultsKey);
    settings.rememberLastServer("b");
    ShareDrafts& d = open();
    // A draft with an empty server is not stored, and the remembered last server stays "b".
    d.show(uploadDraft("", "nowhere"));
    d.saveScreen();
    EXPECT_TRUE(ServerDraftStore::load(*store).byServer.empty());
    EXPECT_EQ(settings.lastServerID(), "b");
    d.show(uploadDraft("a", "shown", PostUploadAction::unzip));
    Draft shown = d.screen();
    // A recipe of none with extractedFolder normalises to uploadFolder. saveScreen both shows and
    // stores the normalised draft and makes "a" the last server.
    shown.deployWorkingDirectory = PostUploadWorkingDirectory::extractedFolder;
    shown.postUploadAction = PostUploadAction::none;
    d.show(shown);
    d.saveScreen();
    EXPECT_EQ(d.screen(), Draft::normalized(shown));
    EXPECT_EQ(stored("a"), Draft::normalized(shown));
    EXPECT_EQ(stored("a").deployWorkingDirectory, PostUploadWorkingDirectory::uploadFolder);
    EXPECT_EQ(settings.lastServerID(), "a");
}

// A row shown keeps the draft it resolved from the screen as it was then: a later edit of the
// screen changes only the screen's server's draft, and moving the screen to the row's server
// brings that draft back. A server no row showed still takes the intent the screen shows at the
// move; a new scan forgets the rows' drafts.
TEST_F(ShareDraftsTest, ARowKeepsTheDraftItResolved) {
    ShareDrafts& d = open();
    Draft emit = d.loadGlobalDraftFallback();
    emit.action = ShareAction::emit;
    emit.kind = "photo";
    d.editScreen(emit);
    ASSERT_EQ(d.screen().serverId, "a");
    // Only the rows asked for are resolved, so "c" gets a draft taken from the screen as it is
    // now, and "b" gets none.
    d.resolveRows({servers[0], servers[2]});
    EXPECT_EQ(d.draftFor("b"), nullptr) << "no row showed b";
    ASSERT_NE(d.draftFor("c"), nullptr);

    Draft upload = d.screen();
    upload.action = ShareAction::upload;
    upload.kind = "later";
    d.editScreen(upload);
    // Resolving the rows again leaves c's draft as it was, emit with kind "photo". b, still
    // unresolved, reads the screen's later upload.
    d.resolveRows({servers[0], servers[2]});
    EXPECT_EQ(d.rowDraft(servers[2]).action, ShareAction::emit) << "the row keeps what it resolved";
    EXPECT_EQ(d.rowDraft(servers[2]).kind, "photo");
    EXPECT_EQ(d.rowDraft(servers[1]).action, ShareAction::upload) << "a server no row showed follows the screen";

    d.showServer(servers[2]);
    EXPECT_EQ(d.screen().action, ShareAction::emit) << "the row's draft comes back";
    EXPECT_EQ(d.screen().kind, "photo");
    EXPECT_EQ(d.draftFor("a")->action, ShareAction::upload) << "the draft left stays its server's";
    // The screen now shows c's draft, so moving to "b" carries its kind "photo".
    d.showServer(servers[1]);
    EXPECT_EQ(d.screen().kind, "photo") << "the intent on the screen at the move";

    // The scan forgets every draft but the screen's. a's draft is gone, and its row resolves again
    // from the screen, which now shows b with kind "photo".
    d.onScanStarted();
    EXPECT_EQ(d.draftFor("a"), nullptr);
    EXPECT_EQ(d.rowDraft(servers[0]).kind, "photo") << "resolved again from the screen";
}

}  // namespace
}  // namespace share_test
