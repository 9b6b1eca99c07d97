// Recipe staleness, the automatic script rules, a preset's scripts and drafts rewritten to
// run a chosen set.
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "tests/share/ShareTestSupport.h"

namespace tarvo::share {
namespace {

using share_test::candidate;
using Paths = std::vector<std::string>;
using W = PostUploadWorkingDirectory;

const ShellCandidates kBase = {
    candidate("app/deploy.sh", "deploy.sh", "0000aaaa:10"),
    candidate("app/tools/seed.sh", "tools/seed.sh", "0000bbbb:20"),
    candidate("install.sh"),
    candidate("app/tools/deploy.sh", "tools/deploy.sh"),
};

// Both lists start equal so that a test can change `shellCandidates` alone (as `merged` does
// below) and show which of the two lists a function reads.
ArtifactInsight readyInsight(ShellCandidates base = kBase) {
    ArtifactInsight insight;
    insight.state = ArtifactInsightState::ready();
    insight.baseShellCandidates = base;
    insight.shellCandidates = base;
    return insight;
}

// Every recipe field gets a value that differs from its cleared form, so comparing against a
// cleared draft shows exactly which fields were reset. The server id `"srv"` is the one the
// per-server checks below are asked about.
Draft recipeDraft(const std::string& command) {
    Draft d;
    d.serverId = "srv";
    d.action = ShareAction::upload;
    d.postUploadAction = PostUploadAction::unzipThenRun;
    d.deployWorkingDirectory = W::custom;
    d.deployCustomWorkingDirectory = "{extract}/app";
    d.deployCommand = command;
    d.selectedScriptPaths = {"app/deploy.sh"};
    d.expectedLifetime = ShareExpectedLifetime::persistent;
    d.notificationPolicy = {{ShareRunNotificationEvent::accepted}};
    d.notificationPolicyCustomized = true;
    d.readinessRule.kind = ShareReadinessRule::Kind::logContains;
    d.readinessRule.pattern = "up";
    return d;
}

// Script paths are trimmed, lose slashes at both ends and turn backslashes into slashes. They are
// compared without regard to case: the first spelling is kept and empty entries are dropped. So
// `"a\\b.sh"` and `"A/B.SH"` collapse to `"a/b.sh"`, and entries made only of slashes or spaces
// vanish.
TEST(RecipeText, NormalisersTable) {
    EXPECT_EQ(normalizedScriptPathList({" /Scripts/build.sh/ ", "scripts\\BUILD.sh", "", "run.sh"}),
              (Paths{"Scripts/build.sh", "run.sh"}));
    EXPECT_EQ(normalizedScriptPathList({"\\\\", " / ", "a\\b.sh", "A/B.SH"}), (Paths{"a/b.sh"}));
    // Blank lines at both ends go, and so does trailing space on a line. A lone CR counts as a
    // line break, so `"\r\r\n"` becomes two newlines. A leading tab inside the text is kept.
    EXPECT_EQ(normalizedCommand("\r\n  bash './a.sh'\r\r\n\tx \n"), "bash './a.sh'\n\n\tx");
    // The explicit length keeps the embedded NUL in the string. The path is cut at its first line
    // break, NULs are removed and the rest is trimmed, giving `"{extract}/ab"`.
    EXPECT_EQ(normalizeWorkingDirectoryPath(std::string(" {extract}/a\0b \r\nnext", 22)), "{extract}/ab");
    // U+2028 counts as a line break too, so only the text before it survives.
    EXPECT_EQ(normalizeWorkingDirectoryPath("first\u2028second"), "first");
    // Cutting comes before trimming: the first line here is empty, so `"later"` is never reached.
    EXPECT_EQ(normalizeWorkingDirectoryPath("\n\nlater"), "");
    // A quote inside is closed, emitted inside double quotes and reopened, so the result is always
    // one shell word.
    EXPECT_EQ(shellQuoted(""), "''");
    EXPECT_EQ(shellQuoted("'"), "''\"'\"''");
}

// Only two line shapes count as running a project script: `bash './name'` and `(cd -- 'dir' &&
// bash './name')`. Names are matched with case. Any other line is the person's own and never makes
// the command stale. One unknown script line is enough to make it stale, even beside lines of
// their own.
TEST(RecipeStaleness, OnlyACommandRunningAScriptTheProjectLacksIsStale) {
    struct Case {
        const char* name;
        std::string command;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"empty", " \r\n ", true},
        {"a run line", "bash './deploy.sh'", true},
        {"with blank lines and CR LF", "\r\n\r\n  bash './install.sh'\r\n\r\n", true},
        {"an unknown script", "bash './gone.sh'", false},
        {"a name in other case", "bash './DEPLOY.sh'", false},
        {"a reaching line alone", "(cd -- 'tools' && bash './seed.sh')", true},
        {"a reaching line to an unknown script", "(cd -- 'tools' && bash './gone.sh')", false},
        {"several run lines", "bash './deploy.sh'\nbash './install.sh'", true},
        {"several lines with blanks between", "bash './deploy.sh'\r\n\r\n   \r\n  bash './seed.sh'  ", true},
        {"reaching lines from the first line's folder",
         "bash './deploy.sh'\n(cd -- 'tools' && bash './seed.sh')\n"
         "(cd -- '..' && bash './install.sh')",
         true},
        {"one of several run lines unknown", "bash './deploy.sh'\nbash './gone.sh'", false},
        // What the person typed is theirs, whatever it runs.
        {"a command of their own", "echo CUSTOM", true},
        {"compose", "docker compose up -d", true},
        {"make", "make deploy", true},
        {"bash without the quoted ./", "bash gone.sh", true},
        {"sh in place of bash", "sh './gone.sh'", true},
        {"a relative path in place of the name", "bash './scripts/gone.sh'", true},
        {"a script line and a line of their own", "bash './deploy.sh'\nrm -rf /", true},
        {"a line of their own before a script line", "echo hi\nbash './deploy.sh'", true},
        {"a line of their own beside an unknown script", "echo hi\nbash './gone.sh'", false},
    };
    // All three entry points must give the same answer for every case; the insight's lists both
    // equal `kBase`.
    const ArtifactInsight insight = readyInsight();
    // The matcher the server rows share answers alike, asked once and again from what it kept.
    const CommandMatcher matcher(kBase);
    // The second round asks the same matcher again, so any state it keeps between calls must not
    // change its answers.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            EXPECT_EQ(deployCommandMatchesCurrentArtifact(c.command, insight), c.fits) << c.name;
            EXPECT_EQ(commandMatchesCandidates(c.command, kBase), c.fits) << c.name;
            EXPECT_EQ(matcher.matches(c.command), c.fits) << c.name << ", round " << round;
        }
    }
}

// Clearing resets the post-upload action, both working-directory fields, the command and the
// selected scripts. The server, action, lifetime, notification policy and readiness rule survive.
TEST(RecipeStaleness, ClearingTakesTheWholeRecipeAndNothingElse) {
    const Draft stale = recipeDraft("bash './gone.sh'");
    Draft expected = stale;
    expected.postUploadAction = PostUploadAction::none;
    expected.deployWorkingDirectory = W::uploadFolder;
    expected.deployCustomWorkingDirectory = "";
    expected.deployCommand = "";
    expected.selectedScriptPaths = {};
    EXPECT_EQ(draftClearingRecipe(stale), expected);

    const ArtifactInsight ready = readyInsight();
    EXPECT_EQ(staleRecipeCleared(stale, ready, false), expected);
    EXPECT_EQ(staleRecipeCleared(stale, ready, true), std::nullopt);  // the user touched the recipe
    // A command whose scripts all exist is not stale, so nothing is returned.
    EXPECT_EQ(staleRecipeCleared(recipeDraft("bash './deploy.sh'"), ready, false), std::nullopt);
    // A blank command fits, so there is nothing to clear.
    EXPECT_EQ(staleRecipeCleared(recipeDraft(" \n "), ready, false), std::nullopt);
    // With no base candidates at all, an unknown script is not grounds for clearing.
    ArtifactInsight noScripts = readyInsight({});
    EXPECT_EQ(staleRecipeCleared(stale, noScripts, false), std::nullopt);
    // Until the scan is ready, nothing is cleared: the single check returns nothing and the
    // per-server check hands the draft back unchanged.
    for (auto state : {ArtifactInsightState::scanning(), ArtifactInsightState::idle(),
                       ArtifactInsightState::failed("x"), ArtifactInsightState::unavailable("y")}) {
        ArtifactInsight notReady = ready;
        notReady.state = state;
        EXPECT_EQ(staleRecipeCleared(stale, notReady, false), std::nullopt);
        EXPECT_EQ(recipeClearedIfStale(stale, "srv", notReady, {}), stale);
    }

    // Per server: only the user's own edits protect it; the base candidates decide.
    EXPECT_EQ(recipeClearedIfStale(stale, "srv", ready, {}), expected);
    // The set lists servers whose recipe the person edited. Protection is keyed by the server id
    // passed in, so the same set does not protect `"other"` on the next line.
    EXPECT_EQ(recipeClearedIfStale(stale, "srv", ready, {"srv"}), stale);
    EXPECT_EQ(recipeClearedIfStale(stale, "other", ready, {"srv"}), expected);
    // The per-server check reads the base candidates and still clears. The single check reads the
    // shown list, where `gone.sh` now exists, and does not clear.
    ArtifactInsight merged = ready;
    merged.shellCandidates.push_back(candidate("gone.sh"));  // shown, but not in the archive listing
    EXPECT_EQ(recipeClearedIfStale(stale, "srv", merged, {}), expected);
    EXPECT_EQ(staleRecipeCleared(stale, merged, false), std::nullopt);

    // A command of the person's own runs no script of the project: it is never cleared.
    const Draft typed = recipeDraft("echo CUSTOM");
    // `echo CUSTOM` has no script line, so it is never stale and the per-server check returns the
    // draft as it was.
    EXPECT_EQ(staleRecipeCleared(typed, ready, false), std::nullopt);
    EXPECT_EQ(recipeClearedIfStale(typed, "srv", ready, {}), typed);

    // An automatically selected set of scripts survives its own check.
    const Draft set = draftBySelecting({kBase[0], kBase[1], kBase[2]}, recipeDraft(""), "srv");
    EXPECT_EQ(staleRecipeCleared(set, ready, false), std::nullopt);
    EXPECT_EQ(recipeClearedIfStale(set, "srv", ready, {}), set);
}

// A recipe runs a typed command only when it uploads, runs its command afterwards, and has at
// least one line that is not a script line. A line naming an unknown script still counts as a
// script line, and a blank command counts as none.
TEST(RecipeStaleness, WhichRecipesRunACommandThePersonTyped) {
    EXPECT_TRUE(runsTypedCommand(recipeDraft("echo CUSTOM")));
    EXPECT_TRUE(runsTypedCommand(recipeDraft("bash './deploy.sh'\necho done")));
    EXPECT_FALSE(runsTypedCommand(recipeDraft("bash './deploy.sh'")));
    EXPECT_FALSE(runsTypedCommand(recipeDraft("bash './gone.sh'\n(cd -- 'tools' && bash './seed.sh')")));
    EXPECT_FALSE(runsTypedCommand(recipeDraft(" \r\n ")));
    Draft run = recipeDraft("make deploy");
    run.postUploadAction = PostUploadAction::run;
    EXPECT_TRUE(runsTypedCommand(run));
    // `unzip` alone never runs the command, so a typed command does not count.
    run.postUploadAction = PostUploadAction::unzip;  // the command is not run
    EXPECT_FALSE(runsTypedCommand(run));
    Draft emit = recipeDraft("make deploy");
    // An emit share runs nothing after upload, whatever the command says.
    emit.action = ShareAction::emit;
    EXPECT_FALSE(runsTypedCommand(emit));
}

// Builds one recommendation. The score defaults to 0 and the relative path to none, so most rows
// differ only in their run counts.
ArtifactCandidateRecommendation rec(const std::string& path, std::int64_t ok, std::int64_t failed, double score = 0,
                                    std::optional<std::string> relative = std::nullopt) {
    ArtifactCandidateRecommendation r;
    r.scriptPath = path;
    r.relativePath = std::move(relative);
    r.successfulRunCount = ok;
    r.failedRunCount = failed;
    r.score = score;
    return r;
}

// Vouching sets both `autoSelect` and `exactMatch`; `suggestExact` below separates the two.
ArtifactRecommendationResponse reply(std::vector<ArtifactCandidateRecommendation> recs, bool vouch = false) {
    ArtifactRecommendationResponse r;
    r.ok = true;
    r.recommendations = std::move(recs);
    r.decision = vouch ? ArtifactSelectionKind::autoSelect : ArtifactSelectionKind::suggest;
    r.exactMatch = vouch;
    return r;
}

// Without vouching, a candidate needs at least three successes and no failures, and must clearly
// lead the runner-up. A runner-up with no successes is no rival. Against a runner-up with
// successes, the score lead must be large: 2500 passes, 2399.5 does not. With vouching, one
// success is enough. Equal failures and successes (2 and 2), no successes, or a script missing
// from the archive fail either way.
TEST(AuthoritativeAutomaticCandidate, RunHistoryDecides) {
    struct Case {
        const char* name;
        std::vector<ArtifactCandidateRecommendation> recs;
        bool selectedPlain;
        bool selectedVouched;
    };
    const std::vector<Case> cases = {
        {"3 successes, nobody else", {rec("APP/DEPLOY.SH", 3, 0), rec("install.sh", 0, 4)}, true, true},
        {"3 against 2", {rec("app/deploy.sh", 3, 0), rec("install.sh", 2, 0)}, false, true},
        {"5 against 2, score lead 3000", {rec("app/deploy.sh", 5, 0, 9000), rec("install.sh", 2, 0, 6000)}, true, true},
        {"5 against 2, score lead 2399.5",
         {rec("app/deploy.sh", 5, 0, 9000), rec("install.sh", 2, 0, 6600.5)},
         false,
         true},
        {"5 against 2, score lead exactly 2500",
         {rec("app/deploy.sh", 5, 0, 8500), rec("install.sh", 2, 0, 6000)},
         true,
         true},
        {"1 success", {rec("app/deploy.sh", 1, 0)}, false, true},
        {"2 successes and 2 failures", {rec("app/deploy.sh", 2, 2)}, false, false},
        {"no success", {rec("app/deploy.sh", 0, 0)}, false, false},
        {"found by relative path", {rec("elsewhere/deploy.sh", 3, 0, 0, "TOOLS/deploy.sh")}, true, true},
        {"not in the archive", {rec("gone.sh", 9, 0)}, false, false},
        {"no recommendation", {}, false, false},
    };
    for (const auto& c : cases) {
        for (bool vouch : {false, true}) {
            auto chosen = authoritativeAutomaticCandidate(reply(c.recs, vouch), kBase);
            EXPECT_EQ(chosen.has_value(), vouch ? c.selectedVouched : c.selectedPlain) << c.name << " vouch=" << vouch;
        }
    }
    // The result is the archive's own candidate, with its path, not the recommendation's `"x"`.
    EXPECT_EQ(authoritativeAutomaticCandidate(reply({rec("x", 3, 0, 0, "tools/deploy.sh")}), kBase)->path,
              "app/tools/deploy.sh");
    // An exact match without "auto_select" is no vouching.
    auto suggestExact = reply({rec("app/deploy.sh", 1, 0)});
    suggestExact.exactMatch = true;
    EXPECT_FALSE(authoritativeAutomaticCandidate(suggestExact, kBase));
}

// Working directory and action are raw strings, so cases can also pass values that no mode knows,
// such as `"elsewhere"`.
SmartSharePreset preset(Paths paths, Paths fingerprints = {}, std::string command = "",
                        std::string workingDirectory = "extractedFolder", std::string custom = "",
                        std::string action = "unzipThenRun") {
    SmartSharePreset p;
    p.selectedScriptPaths = std::move(paths);
    p.selectedScriptFingerprints = std::move(fingerprints);
    p.deployCommand = std::move(command);
    p.workingDirectoryRaw = std::move(workingDirectory);
    p.customWorkingDirectory = std::move(custom);
    p.postUploadActionRaw = std::move(action);
    return p;
}

TEST(CandidatesMatchingPreset, PathsThenFingerprintsElseTheCommandLines) {
    // Path matches come first, in the preset's order and without case. Fingerprint matches follow,
    // so `0000aaaa:10` adds `app/deploy.sh` last.
    EXPECT_EQ(candidatePaths(candidatesMatchingPreset(preset({"TOOLS/SEED.SH", "install.sh"}, {"0000aaaa:10"}), kBase)),
              (Paths{"app/tools/seed.sh", "install.sh", "app/deploy.sh"}));
    // One script found twice is kept once; the single-script fields stand in for empty lists.
    SmartSharePreset single = preset({}, {});
    single.selectedScriptPath = "deploy.sh";
    single.selectedScriptFingerprint = "0000aaaa:10";
    EXPECT_EQ(candidatePaths(candidatesMatchingPreset(single, kBase)), (Paths{"app/deploy.sh"}));
    // A match by path or fingerprint means the command is not consulted.
    EXPECT_EQ(candidatePaths(candidatesMatchingPreset(
                  preset({"install.sh"}, {}, "bash './deploy.sh'", "custom", "{extract}/app"), kBase)),
              (Paths{"install.sh"}));

    struct Case {
        const char* name;
        std::string command;
        std::string workingDirectory;
        std::string custom;
        std::string action;
        Paths expected;
    };
    // When no path or fingerprint matches, each command line is resolved from the recipe's folder.
    // `uploadFolder` lies outside the archive and finds nothing. A custom folder picks the
    // `deploy.sh` found there. Each `cd` is relative to that folder. An unknown directory is read
    // as the extracted folder when the action unzips, and as the upload folder otherwise.
    const std::vector<Case> cases = {
        {"root script in the extracted folder",
         "bash './install.sh'",
         "extractedFolder",
         "",
         "unzipThenRun",
         {"install.sh"}},
        {"nothing lies in the upload folder", "bash './install.sh'", "uploadFolder", "", "unzipThenRun", {}},
        {"custom folder picks the deploy.sh there",
         "bash './deploy.sh'",
         "custom",
         "{extract}/app/tools",
         "unzipThenRun",
         {"app/tools/deploy.sh"}},
        {"lines in several folders from the custom folder",
         "bash './deploy.sh'\r\n(cd -- 'tools' && bash './seed.sh')\n(cd -- '..' && bash './install.sh')",
         "custom",
         "{extract}/app",
         "unzipThenRun",
         {"app/deploy.sh", "app/tools/seed.sh", "install.sh"}},
        {"an unknown working directory follows the action",
         "bash './install.sh'",
         "elsewhere",
         "",
         "unzip",
         {"install.sh"}},
        {"unknown directory without unzip is the upload folder", "bash './install.sh'", "elsewhere", "", "run", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(candidatePaths(candidatesMatchingPreset(
                      preset({}, {}, c.command, c.workingDirectory, c.custom, c.action), kBase)),
                  c.expected)
            << c.name;
    }
}

// A set is chosen only when the plan scores at least 0.62 (0.61 fails), its preset names more than
// one script, and every script has a recommendation with more successes than failures and at least
// two successes. The server must also vouch with an exact match, or the plan's evidence must name
// an identity match.
TEST(AuthoritativeAutomaticScriptSet, PlanMatchAndHistoryMustAllHold) {
    SmartShareResolvedPlan plan;
    plan.score = 0.62;
    plan.preset = preset({"app/deploy.sh", "install.sh"});
    // `install.sh` is reached only through the relative path of the recommendation named `"x"`;
    // its run counts are set just below.
    const auto history = [](std::int64_t deployOk, std::int64_t deployFailed) {
        return reply({rec("app/deploy.sh", deployOk, deployFailed), rec("x", 0, 0, 0, "install.sh")}, true);
    };
    auto installHistory = history(2, 1);
    installHistory.recommendations[1].successfulRunCount = 2;
    installHistory.recommendations[1].failedRunCount = 1;
    EXPECT_EQ(candidatePaths(authoritativeAutomaticScriptSet(installHistory, plan, kBase)),
              (Paths{"app/deploy.sh", "install.sh"}));

    auto oneRun = installHistory;
    oneRun.recommendations[0].successfulRunCount = 1;
    EXPECT_TRUE(authoritativeAutomaticScriptSet(oneRun, plan, kBase).empty());
    auto noHistory = installHistory;
    // Dropping the second recommendation leaves `install.sh` with no history.
    noHistory.recommendations.pop_back();
    EXPECT_TRUE(authoritativeAutomaticScriptSet(noHistory, plan, kBase).empty());
    auto tied = installHistory;
    // Two failures against two successes is a tie and fails.
    tied.recommendations[0].failedRunCount = 2;
    EXPECT_TRUE(authoritativeAutomaticScriptSet(tied, plan, kBase).empty());

    SmartShareResolvedPlan weak = plan;
    weak.score = 0.61;
    EXPECT_TRUE(authoritativeAutomaticScriptSet(installHistory, weak, kBase).empty());
    EXPECT_TRUE(authoritativeAutomaticScriptSet(installHistory, std::nullopt, kBase).empty());
    SmartShareResolvedPlan withoutPreset = plan;
    withoutPreset.preset.reset();
    EXPECT_TRUE(authoritativeAutomaticScriptSet(installHistory, withoutPreset, kBase).empty());
    SmartShareResolvedPlan oneScript = plan;
    oneScript.preset = preset({"install.sh"});
    EXPECT_TRUE(authoritativeAutomaticScriptSet(installHistory, oneScript, kBase).empty());

    // Without the server's exact match, the plan must name an identity match.
    auto inexact = installHistory;
    inexact.exactMatch = false;
    EXPECT_TRUE(authoritativeAutomaticScriptSet(inexact, plan, kBase).empty());
    SmartShareResolvedPlan identified = plan;
    // Only the second entry names the script itself; the pair is enough.
    identified.evidence = {"path shape match", "same script byteprint"};
    EXPECT_EQ(authoritativeAutomaticScriptSet(inexact, identified, kBase).size(), 2u);
}

// An empty selection returns the base untouched, including its server and emit action.
TEST(DraftBySelecting, RunsTheCandidatesFromTheFirstOnesFolder) {
    Draft base = recipeDraft("old");
    base.serverId = "before";
    base.action = ShareAction::emit;
    base.destFolder = "keep/this";
    EXPECT_EQ(draftBySelecting({}, base, "srv"), base);

    // The first candidate's folder, `app/tools`, becomes the custom working directory. Each later
    // line `cd`s from there inside its own subshell, so `install.sh` needs `'../..'`, not `'..'`.
    // The destination folder is kept.
    Draft d = draftBySelecting({kBase[1], kBase[0], kBase[2]}, base, "srv");
    Draft expected = base;
    expected.serverId = "srv";
    expected.action = ShareAction::upload;
    expected.postUploadAction = PostUploadAction::unzipThenRun;
    expected.deployWorkingDirectory = W::custom;
    expected.deployCustomWorkingDirectory = "{extract}/app/tools";
    expected.deployCommand =
        "bash './seed.sh'\n(cd -- '..' && bash './deploy.sh')\n(cd -- '../..' && bash './install.sh')";
    expected.selectedScriptPaths = {"app/tools/seed.sh", "app/deploy.sh", "install.sh"};
    EXPECT_EQ(d, expected);

    // A script at the archive root uses the extracted folder and needs no custom path.
    d = draftBySelecting({kBase[2]}, base, "srv");
    EXPECT_EQ(d.deployWorkingDirectory, W::extractedFolder);
    EXPECT_EQ(d.deployCustomWorkingDirectory, "");
    EXPECT_EQ(d.deployCommand, "bash './install.sh'");
}

// Paths are compared after trimming spaces and line breaks and dropping slashes at both ends. Both
// spellings of `srv/app` go. A kept suggestion keeps its own text.
TEST(DestinationSuggestions, DropTheCurrentDestination) {
    std::vector<ArtifactDestinationRecommendation> offered(3);
    offered[0].path = " /srv/app/ ";
    offered[1].path = "srv/other";
    offered[2].path = "srv/app";
    auto kept = destinationSuggestions(offered, "srv/app//\n");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].path, "srv/other");
    // An empty current destination drops nothing.
    EXPECT_EQ(destinationSuggestions(offered, "").size(), 3u);
}

}  // namespace
}  // namespace tarvo::share
