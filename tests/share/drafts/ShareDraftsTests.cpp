// What a server's reply, the project's plans and its remembered choice of servers make of each
// server's draft, as tables, and what the drafts part keeps of them.
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Drafts/DraftRules.h"
#include "TarvoShareExtension/Share/Drafts/ShareDrafts.h"
#include "tests/share/ShareTestSupport.h"

namespace share_test {
namespace {

using namespace tarvo;
using namespace tarvo::share;
using Paths = std::vector<std::string>;

const ShellCandidates kBase = {candidate("app/deploy.sh", "deploy.sh"), candidate("app/seed.sh", "seed.sh"),
                               candidate("install.sh")};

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
    r.decision = ArtifactSelectionKind::autoSelect;
    r.exactMatch = true;
    return r;
}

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

Draft selecting(const Paths& scripts, PostUploadAction recipe = PostUploadAction::unzipThenRun) {
    Draft d = uploadDraft("a", "apps", recipe);
    d.selectedScriptPaths = scripts;
    return d;
}

ShellCandidates selectedOf(const Draft& d) {
    ShellCandidates out;
    for (const auto& path : d.selectedScriptPaths) {
        for (const auto& c : kBase) {
            if (c.path == path) out.push_back(c);
        }
    }
    return out;
}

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
        const ShellCandidates selected = c.draft.selectedScriptPaths.empty() ? ShellCandidates{} : [&] {
            ShellCandidates s;
            for (const auto& p : c.draft.selectedScriptPaths) s.push_back(candidate(p));
            return s;
        }();
        const std::optional<Draft> out = draftFromReply(c.reply, c.plan, kBase, c.draft, selected, "a");
        ASSERT_EQ(out.has_value(), c.selects.has_value()) << c.name;
        if (!out) continue;
        EXPECT_EQ(out->selectedScriptPaths, *c.selects) << c.name;
        EXPECT_EQ(out->postUploadAction, PostUploadAction::unzipThenRun) << c.name;
        EXPECT_EQ(out->destFolder, "apps") << c.name;
    }
}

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
    auto server = [](std::string id) {
        ServerProfile s;
        s.id = std::move(id);
        return s;
    };
    const std::vector<ServerProfile> servers{server("a"), server("b"), server("c")};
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

TEST(ShareDrafts, AReplyChoosesOncePerProjectAndNeverOverAnEdit) {
    ShareDrafts drafts;
    const auto reply = vouching({ran("app/deploy.sh", 3)});
    const auto working = [] { return uploadDraft("a", "apps"); };
    auto changed = drafts.onReply("a", reply, "p1", kBase, working, selectedOf);
    ASSERT_TRUE(changed);
    EXPECT_EQ(drafts.draftFor("a")->selectedScriptPaths, Paths{"app/deploy.sh"});
    EXPECT_TRUE(drafts.recipeAutoApplied("a"));

    // The person clears the scripts; the same project's reply again does not choose them back.
    drafts.edit(uploadDraft("a", "apps"));
    EXPECT_FALSE(drafts.onReply("a", reply, "p1", kBase, working, selectedOf));
    // Another project's reply does; one for a recipe the person edited never does.
    EXPECT_TRUE(drafts.onReply("a", reply, "p2", kBase, working, selectedOf));
    drafts.markRecipeEdited("a");
    EXPECT_FALSE(drafts.recipeAutoApplied("a"));
    EXPECT_FALSE(drafts.onReply("a", reply, "p3", kBase, working, selectedOf));
    drafts.markAutomatic({"a"});
    EXPECT_FALSE(drafts.recipeEdited("a"));
    EXPECT_TRUE(drafts.recipeAutoApplied("a"));

    // A new scan starts from each server's draft resolved afresh.
    std::vector<ServerProfile> servers(1);
    servers[0].id = "a";
    drafts.onScanStarted(servers, [](const ServerProfile& s) { return uploadDraft(s.id, "fresh"); });
    ASSERT_NE(drafts.draftFor("a"), nullptr);
    EXPECT_EQ(drafts.draftFor("a")->destFolder, "fresh");
    EXPECT_FALSE(drafts.recipeAutoApplied("a"));
    EXPECT_TRUE(drafts.onReply("a", reply, "p1", kBase, working, selectedOf));
}

TEST(ShareDrafts, PlansResolveEveryPlannedServersDraft) {
    const std::vector<ServerProfile> servers = [] {
        std::vector<ServerProfile> list(4);
        list[0].id = "screen";
        list[1].id = "known";
        list[2].id = "new";
        list[3].id = "unplanned";
        return list;
    }();
    ShareDrafts drafts;
    Draft known = selecting({"gone.sh"});
    known.serverId = "known";
    known.destFolder = "mine";
    drafts.edit(known);
    const std::map<std::string, SmartShareResolvedPlan> plans = {
        {"screen", planFor({"app/deploy.sh"})}, {"known", planFor({"app/seed.sh"})}, {"new", SmartShareResolvedPlan{}}};
    int resolvedNew = 0;
    const auto change = drafts.onPlans(
        plans, servers, uploadDraft("screen", "uploads"),
        [&](const ServerProfile& s) {
            ++resolvedNew;
            return uploadDraft(s.id, "fresh");
        },
        [](const Draft& d) {
            Draft settled = d;
            settled.selectedScriptPaths.clear();
            return settled;
        },
        kBase, kBase);
    EXPECT_EQ(change.onScreen.serverId, "screen");
    EXPECT_EQ(change.onScreen.destFolder, "team/app");
    EXPECT_TRUE(change.foldersMoved);
    EXPECT_EQ(change.planned, (std::set<std::string>{"screen", "known"}));
    EXPECT_EQ(resolvedNew, 1);
    // A draft resolved before stands against the project now before its plan applies.
    ASSERT_NE(drafts.draftFor("known"), nullptr);
    EXPECT_EQ(drafts.draftFor("known")->selectedScriptPaths, Paths{"app/seed.sh"});
    EXPECT_EQ(drafts.draftFor("new")->destFolder, "fresh");
    EXPECT_EQ(drafts.draftFor("unplanned"), nullptr);
    ASSERT_NE(drafts.planFor("new"), nullptr);
    EXPECT_EQ(drafts.planFor("new")->destinationFolder, "fresh");
    drafts.forgetPlans();
    EXPECT_EQ(drafts.planFor("screen"), nullptr);
    EXPECT_NE(drafts.draftFor("screen"), nullptr);
}

}  // namespace
}  // namespace share_test
