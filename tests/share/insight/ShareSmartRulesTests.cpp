// The project-insight rules as tables: the archive's top folder, which shared item is the
// project package and what is said without one, the proof line, recommendation keys and order,
// a smart-share plan made into a draft and its card, the bounded plan refresh, the project's
// server choices and the recipe evidence of the server rows.
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Insight/ArtifactInsightScan.h"
#include "TarvoShareExtension/Share/Insight/ArtifactRecommendationRefresh.h"
#include "TarvoShareExtension/Share/Insight/ProjectServerChoices.h"
#include "TarvoShareExtension/Share/Insight/RecipeEvidence.h"
#include "TarvoShareExtension/Share/Insight/SmartSharePlan.h"
#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "tests/share/ShareTestSupport.h"

namespace share_test {
namespace {

using namespace tarvo;
using namespace tarvo::share;
using platform::PropertyList;

ArtifactInsight insightOf(bool zip, int candidates, std::string name = "item") {
    ArtifactInsight insight;
    insight.state =
        zip ? ArtifactInsightState::ready() : ArtifactInsightState::unavailable(std::string(kNotAZipMessage));
    insight.filename = std::move(name);
    insight.isZip = zip;
    for (int i = 0; i < candidates; ++i)
        insight.baseShellCandidates.push_back(candidate("app/s" + std::to_string(i) + ".sh"));
    return insight;
}

// The cases pin down the top-folder rule. Paths all under one folder give its name, and a
// directory entry such as "app/" counts as that folder. A file at the root, as README does, gives
// none. Case matters, so "App" and "app" are two folders. An empty list gives none. A "./" prefix
// and backslash separators are read as "app" too.
TEST(ArtifactInsightScanTest, SingleTopLevelFolder) {
    struct Case {
        std::vector<std::string> paths;
        std::optional<std::string> root;
    } cases[] = {
        {{"app/a.sh", "app/src/b.c"}, "app"},
        {{"app/a.sh", "README"}, std::nullopt},
        {{"app/", "app/a.sh"}, "app"},
        {{"App/a.sh", "app/b.sh"}, std::nullopt},
        {{}, std::nullopt},
        {{"./app/a.sh", "app\\b.sh"}, "app"},
    };
    // PrintToString puts the failing case's paths into the message, because the cases have no
    // names.
    for (const auto& c : cases) EXPECT_EQ(singleTopLevelFolder(c.paths), c.root) << ::testing::PrintToString(c.paths);
}

// The cases trace which shared item becomes the project. A lone item is primary even when it is
// not a zip. Among several items, the one zip with scripts beats a zip without them, which beats
// any other item. Two zips with scripts leave no primary. When there is no primary, the filename
// becomes a count and the state gives the reason.
TEST(ArtifactInsightScanTest, WhichItemIsTheProjectAndWhatIsSaidWithoutOne) {
    const auto zipWithScripts = insightOf(true, 2, "app.zip");
    const auto zipWithout = insightOf(true, 0, "docs.zip");
    const auto note = insightOf(false, 0, "note.txt");
    // Each case gives the scanned items, a count of sidecars, the failure lines, the left-out
    // members, and the expected primary index, filename and state.
    struct Case {
        const char* name;
        std::vector<ArtifactInsight> results;
        std::size_t sidecars;
        std::vector<std::string> failures;
        std::vector<tarvo::LeftOutMember> failedItems;
        std::optional<std::size_t> primary;
        std::string filename;
        ArtifactInsightState state;
    } cases[] = {
        {"one zip with scripts", {zipWithScripts}, 0, {}, {}, 0, "app.zip", ArtifactInsightState::ready()},
        {"one note", {note}, 0, {}, {}, 0, "note.txt", ArtifactInsightState::unavailable(std::string(kNotAZipMessage))},
        {"two notes",
         {note, note},
         0,
         {},
         {},
         std::nullopt,
         "2 shared items",
         ArtifactInsightState::unavailable(std::string(kNoSingleRunnableMessage))},
        {"a photo, then a zip without scripts",
         {note, zipWithout},
         0,
         {},
         {},
         1,
         "docs.zip \u00B7 project item 2/2",
         ArtifactInsightState::ready()},
        {"zip with scripts, zip without, photo",
         {zipWithScripts, zipWithout, note},
         0,
         {},
         {},
         0,
         "app.zip \u00B7 project item 1/3",
         ArtifactInsightState::ready()},
        {"two zips with scripts",
         {zipWithScripts, zipWithScripts},
         0,
         {},
         {},
         std::nullopt,
         "2 shared items",
         ArtifactInsightState::unavailable(std::string(kMultipleRunnableMessage))},
        {"a ticket alone",
         {},
         1,
         {},
         {},
         std::nullopt,
         "0 shared items",
         ArtifactInsightState::unavailable(std::string(kOnlySidecarMessage))},
        {"every item failed",
         {},
         0,
         {"1: gone", "2: broken", "3: lost"},
         {{"gone.txt", "gone"}, {"site/", "broken"}, {"lost.txt", "lost"}},
         std::nullopt,
         "2 files and 1 folder left out",
         ArtifactInsightState::failed("1: gone\n2: broken")},
        {"one failed, one zip",
         {zipWithScripts},
         0,
         {"1: gone"},
         {{"gone.txt", "gone"}},
         0,
         "app.zip",
         ArtifactInsightState::ready()},
        {"two runnable and a failure",
         {zipWithScripts, zipWithScripts},
         0,
         {"3: gone"},
         {{"gone.txt", "gone"}},
         std::nullopt,
         "2 shared items",
         ArtifactInsightState::failed(std::string(kMultipleRunnableMessage))},
        {"nothing at all",
         {},
         0,
         {},
         {},
         std::nullopt,
         "0 shared items",
         ArtifactInsightState::unavailable(std::string(kNoSingleRunnableMessage))},
    };
    // SCOPED_TRACE names the case in any failure, since one loop checks every table row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanPublication p = decideScanPublication(c.results, c.sidecars, c.failures, c.failedItems);
        EXPECT_EQ(p.primaryIndex, c.primary);
        EXPECT_EQ(p.insight.filename, c.filename);
        EXPECT_EQ(p.insight.state, c.state);
        // With no primary, the published insight must carry no zip flag, candidates or signature,
        // so nothing from any single item leaks into it.
        if (!c.primary) {
            EXPECT_FALSE(p.insight.isZip);
            EXPECT_TRUE(p.insight.baseShellCandidates.empty());
            EXPECT_FALSE(p.insight.projectSignature);
        }
    }
    // One unnamed item reads "Shared item", one named item reads its name, and two or more items
    // read as a count.
    EXPECT_EQ(scanningDisplayName({std::nullopt}), "Shared item");
    EXPECT_EQ(scanningDisplayName({std::string("a.zip")}), "a.zip");
    EXPECT_EQ(scanningDisplayName({std::nullopt, std::string("b")}), "2 shared items");
}

// Every recommendation of every server counts, negative counts as none; the counts are the
// servers' word, so their sums stop at the largest count instead of wrapping.
TEST(ArtifactRecommendationRefreshTest, ProofLineSumsEveryServersRecordedRuns) {
    // Builds a reply with one recommendation per (successful, failed) pair, all for the same
    // script path.
    auto reply = [](std::vector<std::pair<std::int64_t, std::int64_t>> counts) {
        ArtifactRecommendationResponse r;
        for (auto [ok, failed] : counts) {
            ArtifactCandidateRecommendation rec;
            rec.scriptPath = "a.sh";
            rec.successfulRunCount = ok;
            rec.failedRunCount = failed;
            r.recommendations.push_back(rec);
        }
        return r;
    };
    // The text of INT64_MAX is where the sums must stop. For example, INT64_MAX plus 5 still
    // prints this value rather than a wrapped negative.
    const std::string most = std::to_string(INT64_MAX);
    const struct {
        std::map<std::string, ArtifactRecommendationResponse> replies;
        std::string line;
    } cases[] = {
        {{}, ""},
        {{{"a", reply({{0, 0}, {-4, -1}})}}, ""},
        {{{"a", reply({{2, 0}})}, {"b", reply({{3, 0}})}}, "proof 5\u00D7"},
        {{{"a", reply({{3, 0}})}, {"b", reply({{2, -5}})}}, "proof 5\u00D7"},
        {{{"a", reply({{0, 2}})}}, "proof 0\u00D7 \u00B7 2 failed"},
        {{{"a", reply({{INT64_MAX, 0}, {5, 0}})}}, "proof " + most + "\u00D7"},
        {{{"a", reply({{INT64_MAX, 1}})}, {"b", reply({{INT64_MAX, 1}})}}, "proof " + most + "\u00D7 \u00B7 2 failed"},
        {{{"a", reply({{INT64_MAX, INT64_MAX}})}, {"b", reply({{INT64_MAX, INT64_MAX}, {INT64_MIN, INT64_MIN}})}},
         "proof " + most + "\u00D7 \u00B7 " + most + " failed"},
    };
    // Tracing the table: no replies, or only zero and negative counts, give an empty line. Counts
    // of 2 and 3 from two servers make "proof 5×". A failed count of -5 adds nothing. Only
    // failures still print "0×". INT64_MIN counts as none.
    for (const auto& c : cases) EXPECT_EQ(projectProofLine(c.replies), c.line);
}

// A request key is the exact digest, a bar, then the destination with its surrounding whitespace
// and slashes stripped. So "  /sites/app/ \n" and " //sites/app//" give the same key, and an empty
// destination gives "d1|".
TEST(ArtifactRecommendationRefreshTest, KeysOrderAndSuggestionTitles) {
    ArtifactProjectSignature signature;
    signature.exactDigest = "d1";
    EXPECT_EQ(recommendationRequestKey(signature, "  /sites/app/ \n"), "d1|sites/app");
    EXPECT_EQ(recommendationRequestKey(signature, "sites/app"), recommendationRequestKey(signature, " //sites/app//"));
    EXPECT_EQ(recommendationRequestKey(signature, ""), "d1|");

    // Builds a server from an id and a name only; no other field matters for the ordering.
    auto server = [](std::string id, std::string name) {
        ServerProfile s;
        s.id = std::move(id);
        s.name = std::move(name);
        return s;
    };
    const std::vector<ServerProfile> servers{server("1", "zulu"), server("2", "Alpha"), server("3", "beta"),
                                             server("4", "Delta"), server("5", "")};
    std::vector<std::string> order;
    // Server "4" (the second argument) comes first, then "3" and "1" in the order the third
    // argument lists them, then the rest. Here the rest come as "2" and then "5".
    for (const auto& s : recommendationServerOrder(servers, "4", {"3", "1"})) order.push_back(s.id);
    EXPECT_EQ(order, (std::vector<std::string>{"4", "3", "1", "2", "5"}));

    // Slashes and spaces are trimmed before the title is built; nothing left means the server
    // root.
    EXPECT_EQ(destinationSuggestionTitle(" / "), "Suggestion: server root");
    EXPECT_EQ(destinationSuggestionTitle("/srv/app/"), "Suggestion: /srv/app");

    // Both lists may hold exactly kMaxRecommendationReplyItems entries; one more gets the reply
    // set aside, with a message naming scripts or folders.
    ArtifactRecommendationResponse huge;
    huge.recommendations.resize(kMaxRecommendationReplyItems);
    EXPECT_EQ(unbelievableRecommendationReply(huge), std::nullopt);
    huge.recommendations.resize(kMaxRecommendationReplyItems + 1);
    EXPECT_EQ(unbelievableRecommendationReply(huge), "more than 4000 scripts");
    // The scripts are cut back to one so that only the folder limit can trip.
    huge.recommendations.resize(1);
    huge.destinations.emplace(kMaxRecommendationReplyItems + 1);
    EXPECT_EQ(unbelievableRecommendationReply(huge), "more than 4000 folders");
    // An item is measured as it is written compactly.
    huge.destinations->resize(1);
    huge.destinations->front().path = "p";
    // Measures the compact JSON of an item whose path is "p". Adding the difference in plain 'p'
    // characters makes the item exactly kMaxRecommendationItemBytes, which passes; one more byte
    // fails.
    const std::size_t written = platform::encodeCompact(huge.destinations->front().toJson()).size();
    huge.destinations->front().path += std::string(kMaxRecommendationItemBytes - written, 'p');
    EXPECT_EQ(unbelievableRecommendationReply(huge), std::nullopt);
    huge.destinations->front().path += "p";
    EXPECT_EQ(unbelievableRecommendationReply(huge), "a folder over 1 KB");

    // Servers set aside for the same reason share one clause, such as "replies of Alpha, Gamma".
    // Reasons appear in the order first seen, and clauses are joined by "; ".
    EXPECT_EQ(setAsideRepliesLine({}), "");
    EXPECT_EQ(setAsideRepliesLine({{"Alpha", "larger than 8 MB"}}), "reply of Alpha set aside: larger than 8 MB");
    EXPECT_EQ(setAsideRepliesLine(
                  {{"Alpha", "not a recommendation"}, {"Beta", "larger than 8 MB"}, {"Gamma", "not a recommendation"}}),
              "replies of Alpha, Gamma set aside: not a recommendation; reply of Beta set aside: larger than 8 MB");
}

// A plan for server "a" whose preset starts in the upload folder, with score 0.9. Only the action,
// command, remembered scripts, auto-apply flag and folder vary between tests.
SmartShareResolvedPlan planWith(std::string action, std::string command, std::vector<std::string> scripts,
                                bool autoApply = true, std::string folder = "team/app") {
    SmartSharePreset preset;
    preset.id = "p";
    preset.serverID = "a";
    preset.postUploadActionRaw = std::move(action);
    preset.workingDirectoryRaw = "uploadFolder";
    preset.deployCommand = std::move(command);
    preset.selectedScriptPaths = std::move(scripts);
    SmartShareResolvedPlan plan;
    plan.preset = preset;
    plan.score = 0.9;
    plan.destinationFolder = std::move(folder);
    plan.shouldAutoApply = autoApply;
    return plan;
}

// The plan's remembered scripts are looked up by each candidate's second path. A match comes back
// as its first path, so "SCRIPTS/Deploy.sh" becomes "app/scripts/deploy.sh".
TEST(SmartSharePlanTest, PlanMadeIntoADraft) {
    const ShellCandidates candidates{candidate("app/scripts/deploy.sh", "scripts/deploy.sh"),
                                     candidate("app/build.sh", "build.sh"), candidate("it's.sh")};
    // The plan replaces the draft's server ("old" becomes "a"), but the draft's kind, replyTo and
    // openOnNextLaunch must survive unchanged.
    Draft given;
    given.serverId = "old";
    given.kind = "k";
    given.replyTo = "me";
    given.openOnNextLaunch = true;

    // The remembered script is found ignoring case, and the recipe runs from its folder.
    auto d = applyingSmartSharePlan(planWith("unzipThenRun", "", {"SCRIPTS/Deploy.sh"}), given, "a", true, candidates,
                                    candidates);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->serverId, "a");
    EXPECT_EQ(d->action, ShareAction::upload);
    EXPECT_EQ(d->destFolder, "team/app");
    EXPECT_EQ(d->deployWorkingDirectory, PostUploadWorkingDirectory::custom);
    EXPECT_EQ(d->deployCustomWorkingDirectory, "{extract}/app/scripts");
    EXPECT_EQ(d->deployCommand, "bash './deploy.sh'");
    EXPECT_EQ(d->selectedScriptPaths, (std::vector<std::string>{"app/scripts/deploy.sh"}));
    EXPECT_EQ(d->kind, "k");
    EXPECT_EQ(d->replyTo, "me");
    EXPECT_TRUE(d->openOnNextLaunch);

    // A script at the archive root runs in the extracted folder; a quote is written safely.
    d = applyingSmartSharePlan(planWith("unzipThenRun", "", {"it's.sh"}), given, "a", true, candidates, candidates);
    // With no folder to enter, the working directory is the extracted folder itself. The single
    // quote is written by closing the quote, adding a double-quoted ', and reopening it.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->deployWorkingDirectory, PostUploadWorkingDirectory::extractedFolder);
    EXPECT_EQ(d->deployCustomWorkingDirectory, "");
    EXPECT_EQ(d->deployCommand, "bash './it'\"'\"'s.sh'");

    // Scripts remembered in another order than the ranking are listed and run in the ranked
    // order; the recipe starts in the folder of the first of them.
    d = applyingSmartSharePlan(planWith("unzipThenRun", "", {"it's.sh", "scripts/deploy.sh"}), given, "a", true,
                               candidates, candidates);
    // The order follows the candidate list, so deploy.sh comes before it's.sh. The second script
    // runs in a subshell that climbs "../.." out of app/scripts, two levels deep, back to the
    // extracted root.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->selectedScriptPaths, (std::vector<std::string>{"app/scripts/deploy.sh", "it's.sh"}));
    EXPECT_EQ(d->deployCommand, "bash './deploy.sh'\n(cd -- '../..' && bash './it'\"'\"'s.sh')");
    EXPECT_EQ(d->deployCustomWorkingDirectory, "{extract}/app/scripts");

    // A run recipe needs a command and keeps no scripts.
    EXPECT_FALSE(applyingSmartSharePlan(planWith("run", "  \r\n", {}), given, "a", true, candidates, candidates));
    d = applyingSmartSharePlan(planWith("run", "make deploy\r\n", {"build.sh"}), given, "a", true, candidates,
                               candidates);
    ASSERT_TRUE(d);
    // The trailing CR LF is trimmed. The remembered build.sh is dropped, because a run recipe
    // keeps no scripts.
    EXPECT_EQ(d->deployCommand, "make deploy");
    EXPECT_TRUE(d->selectedScriptPaths.empty());

    // A command the person typed comes back as it ran, from its folder, selecting no script:
    // scripts an earlier share remembered do not stand in for it.
    auto typed = [](std::string command, std::string directory, std::string custom) {
        SmartShareResolvedPlan plan = planWith("unzipThenRun", "", {"scripts/deploy.sh"});
        SmartSharePreset preset = *plan.preset;
        preset.deployCommand = std::move(command);
        preset.workingDirectoryRaw = std::move(directory);
        preset.customWorkingDirectory = std::move(custom);
        plan.preset = preset;
        return plan;
    };
    d = applyingSmartSharePlan(typed("echo CUSTOM\r\n", "custom", " {extract}/scripts "), given, "a", true, candidates,
                               candidates);
    // The command and the custom folder come back trimmed, and no script is selected.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->postUploadAction, PostUploadAction::unzipThenRun);
    EXPECT_EQ(d->deployCommand, "echo CUSTOM");
    EXPECT_EQ(d->deployWorkingDirectory, PostUploadWorkingDirectory::custom);
    EXPECT_EQ(d->deployCustomWorkingDirectory, "{extract}/scripts");
    EXPECT_TRUE(d->selectedScriptPaths.empty());
    d = applyingSmartSharePlan(typed("docker compose up -d", "extractedFolder", ""), given, "a", true, candidates,
                               candidates);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->deployCommand, "docker compose up -d");
    EXPECT_EQ(d->deployWorkingDirectory, PostUploadWorkingDirectory::extractedFolder);
    // ...unless it runs a script the archive no longer holds.
    EXPECT_FALSE(applyingSmartSharePlan(typed("bash './gone.sh'\necho done", "extractedFolder", ""), given, "a", true,
                                        candidates, candidates));

    // Refusals: no preset, not for automatic use, an unknown recipe, scripts not in the archive.
    SmartShareResolvedPlan none;
    // A plan without a preset is refused whether or not the fourth argument is set.
    EXPECT_FALSE(applyingSmartSharePlan(none, given, "a", false, candidates, candidates));
    // With the fourth argument true, a plan whose shouldAutoApply is false is refused; with it
    // false, the same plan applies.
    EXPECT_FALSE(applyingSmartSharePlan(planWith("unzip", "", {}, false), given, "a", true, candidates, candidates));
    EXPECT_TRUE(applyingSmartSharePlan(planWith("unzip", "", {}, false), given, "a", false, candidates, candidates));
    EXPECT_FALSE(applyingSmartSharePlan(planWith("explode", "", {}), given, "a", true, candidates, candidates));
    EXPECT_FALSE(
        applyingSmartSharePlan(planWith("unzipThenRun", "", {"gone.sh"}), given, "a", true, candidates, candidates));
}

// Spaces and slashes are trimmed. A folder that is empty or "uploads" counts as unchosen, and the
// fallback is "uploads" when nothing is left.
TEST(SmartSharePlanTest, FoldersAndCardTexts) {
    EXPECT_EQ(planFallbackFolder(" /uploads/ "), "uploads");
    EXPECT_EQ(planFallbackFolder(" / "), "uploads");
    EXPECT_TRUE(planFolderIsUnchosen(" /uploads/"));
    EXPECT_TRUE(planFolderIsUnchosen(""));
    EXPECT_FALSE(planFolderIsUnchosen(" team/app "));
    EXPECT_EQ(planFolder(" team/app "), "team/app");

    // The card: "/" and the plan's folder as the plan holds it (a plan at the root reads "/"),
    // the percentage, then the first two evidence items.
    const struct {
        std::string folder;
        double score;
        std::vector<std::string> evidence;
        std::string subtitle;
        std::string title;
    } cards[] = {
        {"sites/app",
         0.555,
         {"exact tree match", "path shape match", "markers 100%"},
         "/sites/app \u00B7 56% \u00B7 exact tree match \u00B7 path shape match",
         "Use /sites/app"},
        {"sites/app", 0.5, {}, "/sites/app \u00B7 50%", "Use /sites/app"},
        {"", 0.5, {}, "/ \u00B7 50%", "Use /"},
        {"", 1.0, {"exact tree match"}, "/ \u00B7 100% \u00B7 exact tree match", "Use /"},
    };
    // Traced: 0.555 shows as 56%, so the percentage is rounded, not cut. A third evidence item is
    // left off the card, and an empty folder reads "/".
    for (const auto& c : cards) {
        SmartShareResolvedPlan plan;
        plan.destinationFolder = c.folder;
        plan.score = c.score;
        plan.evidence = c.evidence;
        EXPECT_EQ(planCardSubtitle(plan), c.subtitle);
        EXPECT_EQ(planApplyTitle(plan), c.title);
    }
}

// Only the exact strings "multi" and "single" are read. A trailing space, a number or a missing
// value give no mode.
TEST(ProjectServerChoicesTest, StoredModesAndAutomaticConfigurations) {
    EXPECT_EQ(projectServerModeFrom(PropertyList("multi")), ServerMode::multi);
    EXPECT_EQ(projectServerModeFrom(PropertyList("single")), ServerMode::single);
    EXPECT_EQ(projectServerModeFrom(PropertyList("multi ")), std::nullopt);
    EXPECT_EQ(projectServerModeFrom(PropertyList(3)), std::nullopt);
    EXPECT_EQ(projectServerModeFrom(std::nullopt), std::nullopt);

    // Servers "a", "b" and "c" are the configured ones; any other id, such as "gone", is not.
    auto server = [](std::string id) {
        ServerProfile s;
        s.id = std::move(id);
        return s;
    };
    const std::vector<ServerProfile> servers{server("a"), server("b"), server("c")};
    SmartShareAutomaticConfiguration configuration;
    configuration.serverModeRaw = "multi";
    configuration.multiDispatchModeRaw = "oneByOne";

    // Multi with only one server still configured: single, its active server or that one.
    configuration.selectedServerIDs = {"gone", "b"};
    configuration.activeServerID = "gone";
    // "gone" is not configured, so only "b" is left. The mode falls to single, and "b" becomes the
    // target in place of the missing active server.
    auto choice = automaticConfigurationChoice(configuration, servers, "a");
    EXPECT_EQ(choice.mode, ServerMode::single);
    EXPECT_EQ(choice.targetServerID, "b");
    EXPECT_EQ(choice.selectedServerIDs, (std::set<std::string>{"b"}));
    EXPECT_EQ(choice.dispatch, MultiDispatchMode::oneByOne);

    configuration.selectedServerIDs = {"c", "a"};
    configuration.activeServerID = "c";
    // Both selected servers exist, so multi stays and the active "c" stays the target.
    choice = automaticConfigurationChoice(configuration, servers, "a");
    EXPECT_EQ(choice.mode, ServerMode::multi);
    EXPECT_EQ(choice.targetServerID, "c");
    EXPECT_EQ(choice.selectedServerIDs, (std::set<std::string>{"a", "c"}));

    // Nothing configured left: the draft's server stays, alone when configured.
    configuration.selectedServerIDs = {};
    configuration.activeServerID = "gone";
    configuration.multiDispatchModeRaw = "one by one";
    // With nothing selected, the draft's server "a" is used alone. The unrecognised dispatch "one
    // by one" gives all.
    choice = automaticConfigurationChoice(configuration, servers, "a");
    EXPECT_EQ(choice.mode, ServerMode::single);
    EXPECT_EQ(choice.targetServerID, "a");
    EXPECT_EQ(choice.selectedServerIDs, (std::set<std::string>{"a"}));
    EXPECT_EQ(choice.dispatch, MultiDispatchMode::all);
    // When the draft's server is not configured either, nothing is selected.
    EXPECT_TRUE(automaticConfigurationChoice(configuration, servers, "zz").selectedServerIDs.empty());

    // The preferred id is kept when it is in the list; otherwise the first listed id is used.
    EXPECT_EQ(automaticActiveServerID({"b", "c"}, "c"), "c");
    EXPECT_EQ(automaticActiveServerID({"b", "c"}, "a"), "b");
    // Servers and scripts always appear with singular or plural wording, even at zero. The command
    // part appears only when its count is not zero.
    EXPECT_EQ(automaticPresetStatus(2, 1), "Automatic preset updated \u00B7 2 servers \u00B7 1 script.");
    EXPECT_EQ(automaticPresetStatus(1, 0), "Automatic preset updated \u00B7 1 server \u00B7 0 scripts.");
    // A recipe that runs a command of the person's own is counted as one.
    EXPECT_EQ(automaticPresetStatus(1, 0, 1), "Automatic preset updated \u00B7 1 server \u00B7 1 command.");
    EXPECT_EQ(automaticPresetStatus(3, 2, 1),
              "Automatic preset updated \u00B7 3 servers \u00B7 2 scripts \u00B7 1 command.");
    EXPECT_EQ(automaticPresetStatus(2, 0, 2), "Automatic preset updated \u00B7 2 servers \u00B7 2 commands.");

    // Counted over the presets: their scripts, and as a command each that runs one of the
    // person's own without a script.
    Draft typed = uploadDraft("a", "sites", PostUploadAction::run);
    typed.deployCommand = "./deploy.sh";
    const Draft unzip = uploadDraft("b", "sites", PostUploadAction::unzip);
    const AutomaticPreset scripted{uploadDraft("c", "x", PostUploadAction::run),
                                   {candidate("app/a.sh", "a.sh"), candidate("app/b.sh", "b.sh")}};
    const struct {
        std::vector<AutomaticPreset> presets;
        const char* status;
    } presets[] = {
        {{scripted}, "Automatic preset updated \u00B7 1 server \u00B7 2 scripts."},
        {{{typed, {}}}, "Automatic preset updated \u00B7 1 server \u00B7 1 command."},
        {{{unzip, {}}}, "Automatic preset updated \u00B7 1 server \u00B7 0 scripts."},
        {{scripted, {typed, {}}, {unzip, {}}},
         "Automatic preset updated \u00B7 1 server \u00B7 2 scripts \u00B7 1 command."},
    };
    // The first argument is the server count, given here as 1 for every row.
    for (const auto& c : presets) EXPECT_EQ(automaticPresetStatus(1, c.presets), c.status);
}

// With no configuration known, the batch is in force; only preferRegularForLinkedDeployment set to
// true turns it off.
TEST(ProjectServerChoicesTest, ATicketsBatchIsInForceUnlessTheProjectPrefersTheRegularDeploy) {
    SmartShareAutomaticConfiguration configuration;
    EXPECT_TRUE(linkedBatchInForce(std::nullopt)) << "no configuration known yet";
    configuration.preferRegularForLinkedDeployment = false;
    EXPECT_TRUE(linkedBatchInForce(configuration));
    configuration.preferRegularForLinkedDeployment = true;
    EXPECT_FALSE(linkedBatchInForce(configuration));
}

// The recommendation's "APP/deploy.sh" matches the selected "app/deploy.sh" ignoring case. The
// evidence gives its three successful runs and the reply's exact-match flag.
TEST(RecipeEvidenceTest, SuccessOriginAndRecommendation) {
    ArtifactRecommendationResponse reply;
    reply.exactMatch = true;
    ArtifactCandidateRecommendation rec;
    rec.scriptPath = "APP/deploy.sh";
    rec.successfulRunCount = 3;
    reply.recommendations.push_back(rec);
    const ShellCandidates selected{candidate("app/deploy.sh", "deploy.sh")};
    EXPECT_EQ(recipeSuccessEvidence(&reply, selected), (RecipeSuccessEvidence{3, true}));
    // No reply, no selected script, or zero successful runs give no evidence.
    EXPECT_EQ(recipeSuccessEvidence(nullptr, selected), std::nullopt);
    EXPECT_EQ(recipeSuccessEvidence(&reply, {}), std::nullopt);
    reply.recommendations[0].successfulRunCount = 0;
    EXPECT_EQ(recipeSuccessEvidence(&reply, selected), std::nullopt) << "no success, even with an exact match";

    SmartShareResolvedPlan automatic;
    SmartSharePreset explicitAutomatic;
    explicitAutomatic.isExplicitAutomatic = true;
    automatic.preset = explicitAutomatic;
    // A plan whose preset is explicitly automatic reads "auto" whatever the two flags are. Without
    // a plan, the first flag gives "edited", the second alone gives "history", and neither gives
    // nothing.
    EXPECT_EQ(recipeOriginSummary(&automatic, true, true), "auto");
    EXPECT_EQ(recipeOriginSummary(nullptr, true, true), "edited");
    EXPECT_EQ(recipeOriginSummary(nullptr, false, true), "history");
    EXPECT_EQ(recipeOriginSummary(nullptr, false, false), std::nullopt);

    ArtifactRecommendationResponse none;
    // An empty reply alone is no recommendation. A plan with a preset counts, and so does a reply
    // whose decision is to suggest.
    EXPECT_FALSE(serverHasRecommendation(&none, nullptr, nullptr));
    EXPECT_TRUE(serverHasRecommendation(&none, &automatic, nullptr)) << "a plan with a preset counts";
    none.decision = ArtifactSelectionKind::suggest;
    EXPECT_TRUE(serverHasRecommendation(&none, nullptr, nullptr));
    Draft runs;
    runs.action = ShareAction::upload;
    runs.postUploadAction = PostUploadAction::run;
    // A draft counts only when it uploads with a run action; unzip does not count.
    EXPECT_TRUE(serverHasRecommendation(nullptr, nullptr, &runs));
    runs.postUploadAction = PostUploadAction::unzip;
    EXPECT_FALSE(serverHasRecommendation(nullptr, nullptr, &runs));
}

}  // namespace
}  // namespace share_test
