// The share screen's derived texts, the mood table and the menus' choices, as tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Model/PostUploadJob.h"
#include "TarvoShareExtension/Share/Model/PostUploadShellLine.h"
#include "TarvoShareExtension/Share/Model/ServerChoice.h"
#include "TarvoShareExtension/Share/Screen/RecipeMenuRules.h"
#include "TarvoShareExtension/Share/Screen/ShareMood.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "tests/share/ShareTestSupport.h"

namespace share_test {
namespace {

using namespace tarvo::share;
using platform::UIColor;
using tarvo::ServerProfile;
using ::testing::ElementsAre;

// Builds a string of n copies of one character, so each case can set a title's length exactly.
std::string repeated(char c, std::size_t n) { return std::string(n, c); }

// Makes a ServerProfile with only id and name set and every other field left at its default.
ServerProfile profile(std::string id, std::string name) {
    ServerProfile p;
    p.id = std::move(id);
    p.name = std::move(name);
    return p;
}

// Makes an upload Draft with the given recipe and deploy command; with no command argument the
// command is empty.
Draft upload(PostUploadAction recipe, std::string command = "") {
    Draft d;
    d.action = ShareAction::upload;
    d.postUploadAction = recipe;
    d.deployCommand = std::move(command);
    return d;
}

// Trimmed blank text becomes "Artifact", and text at the limit stays unchanged. Longer text keeps
// both ends around an ellipsis. The expectations fit (limit - 2) / 2 characters per side: limit 42
// gives 20, 44 gives 21, 52 gives 25 and 34 gives 16. No side is ever shorter than 12 characters,
// which is why limit 10 still keeps 12.
TEST(SharePresentationTest, CompactTitlesKeepBothEndsAroundTheLimit) {
    // Despite its name this string is 51 characters long (21 + 8 + 22), so under limit 44 its
    // middle eight x's and first letter after them are dropped.
    const std::string fifty = "abcdefghijklmnopqrstu" + repeated('x', 8) + "VWXYZabcdefghijklmnopq";
    // Guards the length that the third case's 21 + 21 split depends on.
    ASSERT_EQ(fifty.size(), 51u);
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {"  ", 44, "Artifact"},
        {repeated('a', 44), 44, repeated('a', 44)},
        {fifty, 44, "abcdefghijklmnopqrstu\u2026ghijklmnopq" + std::string("")},
        {repeated('b', 43), 42, repeated('b', 20) + "\u2026" + repeated('b', 20)},
        {repeated('c', 53), 52, repeated('c', 25) + "\u2026" + repeated('c', 25)},
        {repeated('d', 35), 34, repeated('d', 16) + "\u2026" + repeated('d', 16)},
        {repeated('e', 20), 10, repeated('e', 12) + "\u2026" + repeated('e', 12)},  // at least 12 each side
        {" \n site \t", 44, "site"},
    };
    // Replaces the third case's expectation with the first and last 21 characters taken from the
    // string itself, so the expectation cannot drift from the input.
    cases[2].expected = fifty.substr(0, 21) + "\u2026" + fifty.substr(fifty.size() - 21);
    for (const auto& c : cases) EXPECT_EQ(compactArtifactTitle(c.text, c.limit), c.expected) << c.text;
    // Characters, not bytes: 45 accented letters are cut to 21 + 21 whole letters.
    std::string accents;
    // Each letter is "e" followed by a combining acute accent, two code points. A byte or
    // code-point cut would split a pair; (44 - 2) / 2 = 21 whole letters must remain on each side.
    for (int i = 0; i < 45; ++i) accents += "e\u0301";
    const std::string cut = compactArtifactTitle(accents, 44);
    std::string side;
    for (int i = 0; i < 21; ++i) side += "e\u0301";
    EXPECT_EQ(cut, side + "\u2026" + side);
}

// The title is the first non-blank of the first two text fields, trimmed. Failing that, it is a
// single non-blank item name, then "Shared item" for one item, else "N items". With a file count,
// the size line reads "N files · size", where 0 bytes reads "size unknown" and 2048 bytes reads "2
// KB". "1 files" stays plural. With a count of 0 it falls back to the item list's length, with "1
// item" singular.
TEST(SharePresentationTest, PayloadTitleAndSizeLineByWhatTheScanFound) {
    struct Case {
        PayloadFacts payload;
        std::string title;
        std::string size;
    } cases[] = {
        {{"site", "site.zip", 12, 2048, {"site.zip"}}, "site", "12 files \u00B7 2 KB"},
        {{std::nullopt, "bundle.zip", 3, 0, {"bundle.zip"}}, "bundle.zip", "3 files \u00B7 size unknown"},
        {{std::nullopt, "bundle.zip", 1, 0, {"bundle.zip"}}, "bundle.zip", "1 files \u00B7 size unknown"},
        {{"  ", " notes.txt ", 0, 0, {"notes.txt"}}, "notes.txt", "1 item"},
        {{std::nullopt, "", 0, 0, {std::nullopt, std::string(" b.txt ")}}, "b.txt", "2 items"},
        {{std::nullopt, "", 0, 0, {std::nullopt}}, "Shared item", "1 item"},
        {{std::nullopt, "", 0, 0, {std::nullopt, std::string("  ")}}, "2 items", "2 items"},
        {{std::nullopt, "", 0, 0, {}}, "0 items", "0 items"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(payloadDisplayTitle(c.payload), c.title) << c.title;
        EXPECT_EQ(payloadSizeLine(c.payload), c.size) << c.title;
    }
    // The largest unsigned byte count checks that formatting does not overflow into a negative
    // figure.
    PayloadFacts huge{std::nullopt, "x.zip", 2, ~0ull, {"x.zip"}};
    EXPECT_THAT(payloadSizeLine(huge), ::testing::StartsWith("2 files \u00B7 ")) << "capped, never negative";
    EXPECT_THAT(payloadSizeLine(huge), ::testing::Not(::testing::HasSubstr("-")));
}

// A missing or blank identifier gives no label. Two known identifiers map to fixed names.
// Otherwise the expectations take the last non-empty dot component, trimmed, with hyphens turned
// into spaces. Text with no components ("...") is kept as is.
TEST(SharePresentationTest, SourceLabelsAndTheSubtitle) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, ""},
        {"  ", ""},
        {"com.apple.mobilesafari", "Safari"},
        {"com.apple.Files", "Files"},
        {"com.apple.FileProvider.ui", "Files"},
        {" com.example.my-notes-app ", "my notes app"},
        {"...", "..."},
        {"com.example.", "example"},
        {"com.apple.files", "files"},  // the tests are case-sensitive
    };
    // value_or gives the failure message a readable name for the missing case.
    for (const auto& [id, label] : cases) EXPECT_EQ(friendlySourceLabel(id), label) << id.value_or("(none)");
    // Parts are trimmed, blank ones dropped, and the rest joined with a middle dot; all-blank
    // input yields an empty string.
    EXPECT_EQ(joinedNonEmptyParts({"", " 1 item ", "proof 3\u00D7"}), "1 item \u00B7 proof 3\u00D7");
    EXPECT_EQ(joinedNonEmptyParts({"", " ", ""}), "");
}

// serverLabel finds the name by id. For an unknown id it falls back to the given active profile's
// name, then to "No server".
TEST(SharePresentationTest, HeroTitleNamesTheTarget) {
    const std::vector<ServerProfile> servers{profile("a", "Alpha"), profile("b", "Beta"), profile("c", "Gamma")};
    // In single mode the title is "payload → server name".
    EXPECT_EQ(heroTitleLine("site", false, ServerMode::single, serverLabel(servers, "b", std::nullopt), 0),
              "site \u2192 Beta");
    EXPECT_EQ(serverLabel(servers, "gone", profile("z", "Active")), "Active");
    EXPECT_EQ(serverLabel(servers, "gone", std::nullopt), "No server");
    // With the second argument true the title names the deploy rather than a server count. In
    // multi mode without it, the count is given with "server" singular for 1.
    EXPECT_EQ(heroTitleLine("site", true, ServerMode::multi, "x", 2), "Deploy \u00B7 site");
    EXPECT_EQ(heroTitleLine("site", false, ServerMode::multi, "x", 2), "site \u2192 2 servers");
    EXPECT_EQ(heroTitleLine("site", false, ServerMode::multi, "x", 1), "site \u2192 1 server");
}

// The summary line is "payload · action → target". For uploads the detail line shows the server,
// the folder trimmed with its trailing slash removed, and "no script".
TEST(SharePresentationTest, DockLinesPerModeAndRecipe) {
    DockFacts single;
    single.payloadTitle = "project.zip";
    single.draftActionTitle = actionTitle(upload(PostUploadAction::unzip));
    single.serverLabel = "Alpha";
    single.destFolder = " /apps/demo/ ";
    single.upload = true;
    EXPECT_EQ(dockSummaryLine(single), "project.zip \u00B7 Upload + Unzip \u2192 Alpha");
    EXPECT_EQ(dockDetailLine(single), "Alpha \u00B7 /apps/demo \u00B7 no script");

    // Copies the single-mode facts and changes only what the emit case needs.
    DockFacts emit = single;
    emit.upload = false;
    // A folder of only spaces and slashes reads "server root". Without upload the third part is
    // defaultKind, not the draft's kind.
    emit.destFolder = " // ";
    emit.defaultKind = "clipboard";
    EXPECT_EQ(dockDetailLine(emit), "Alpha \u00B7 server root \u00B7 clipboard") << "the type's kind, not the draft's";

    DockFacts multi = single;
    multi.mode = ServerMode::multi;
    // Zero selected servers still produce a summary ("→ 0 servers"), but the detail line says
    // nothing is selected.
    multi.countedSelected = 0;
    EXPECT_EQ(dockSummaryLine(multi), "project.zip \u00B7 Upload + Unzip \u2192 0 servers");
    EXPECT_EQ(dockDetailLine(multi), "No server selected.");
    multi.selectedLabels = {"A", "B"};
    EXPECT_EQ(dockDetailLine(multi), "A \u00B7 B");

    // A linked batch replaces the action and server with "deploy exact → N target(s)" and shows a
    // fixed detail line whatever the server label.
    DockFacts linked = single;
    linked.linked = true;
    linked.linkedTargetCount = 1;
    EXPECT_EQ(dockSummaryLine(linked), "project.zip \u00B7 deploy exact \u2192 1 target");
    linked.linkedTargetCount = 3;
    EXPECT_EQ(dockSummaryLine(linked), "project.zip \u00B7 deploy exact \u2192 3 targets");
    EXPECT_EQ(dockDetailLine(linked), "Exact targets are verified from NVK metadata.");
}

// Six servers are all selected at first. With a limit of 4, labels past the fourth collapse into
// one "+N more" entry.
TEST(SharePresentationTest, ServerLabelsStopAtTheLimit) {
    std::vector<ServerProfile> servers;
    std::set<std::string> selected;
    for (char c = 'a'; c <= 'f'; ++c) {
        servers.push_back(profile(std::string(1, c), std::string("S") + c));
        selected.insert(std::string(1, c));
    }
    // The lambda captures selected by reference, so each call reflects the erasures made between
    // calls.
    auto labels = [&] {
        std::vector<std::string> sent;
        for (const auto& s : sendServers(servers, ServerMode::multi, selected, std::nullopt))
            sent.push_back(s.displayLabel());
        // sendServers in multi mode yields the selected profiles, whose display labels are their
        // names here.
        return selectedServerLabels(sent, 4);
    };
    EXPECT_THAT(labels(), ElementsAre("Sa", "Sb", "Sc", "Sd", "+2 more"));
    selected.erase("e");
    EXPECT_THAT(labels(), ElementsAre("Sa", "Sb", "Sc", "Sd", "+1 more"));
    selected.erase("f");
    // With exactly four selected there is no overflow entry.
    EXPECT_THAT(labels(), ElementsAre("Sa", "Sb", "Sc", "Sd"));
}

// A summary exists only for recipes that run a command, so unzip and emit drafts give nullopt.
// Several candidates give a count, and one gives its relative path, or its name when the path is
// empty. With no candidate the summary is the command's first non-blank line, or "script not
// selected" when blank.
TEST(SharePresentationTest, ScriptAndAdvancedSummaries) {
    const auto a = candidate("p/deploy.sh", "deploy.sh");
    const auto b = candidate("p/bin/start.sh", "bin/start.sh");
    EXPECT_EQ(compactScriptSummary(upload(PostUploadAction::unzip), {a}), std::nullopt) << "no command runs";
    Draft emit;
    EXPECT_EQ(compactScriptSummary(emit, {a}), std::nullopt);
    EXPECT_EQ(compactScriptSummary(upload(PostUploadAction::unzipThenRun), {a, b}), "2 scripts selected");
    EXPECT_EQ(compactScriptSummary(upload(PostUploadAction::run), {b}), "bin/start.sh");
    auto nameOnly = b;
    nameOnly.relativePath.clear();
    EXPECT_EQ(compactScriptSummary(upload(PostUploadAction::run), {nameOnly}), "start.sh");
    EXPECT_EQ(compactScriptSummary(upload(PostUploadAction::run, " \r\n "), {}), "script not selected");
    EXPECT_EQ(compactScriptSummary(upload(PostUploadAction::run, "\r\n  make build\r\nmake run"), {}), "make build");
    // 88 characters fit whole. At 89 the line is cut to 85 characters plus an ellipsis.
    EXPECT_EQ(compactScriptSummary(upload(PostUploadAction::run, repeated('m', 88)), {}), repeated('m', 88));
    EXPECT_EQ(compactScriptSummary(upload(PostUploadAction::run, repeated('m', 89)), {}), repeated('m', 85) + "\u2026");

    // An empty command in a running recipe reads "auto command", after the run folder's title.
    Draft d = upload(PostUploadAction::unzipThenRun);
    d.deployWorkingDirectory = PostUploadWorkingDirectory::extractedFolder;
    EXPECT_EQ(compactAdvancedSummary(d), "Extracted folder \u00B7 auto command");
    d.postUploadAction = PostUploadAction::run;
    // Only the first line counts. Its 43 characters are compacted like a title at limit 42: 20 +
    // ellipsis + 20.
    d.deployCommand = repeated('z', 43) + "\nsecond";
    EXPECT_EQ(compactAdvancedSummary(d), "Upload folder \u00B7 " + repeated('z', 20) + "\u2026" + repeated('z', 20));
    d.deployWorkingDirectory = PostUploadWorkingDirectory::custom;
    d.deployCommand = "./go";
    EXPECT_EQ(compactAdvancedSummary(d), "Custom path \u00B7 ./go");
}

// Emit reads "Send" and an upload names its recipe. unzipThenRun is titled "Upload + Run", and
// multi mode appends "→ target count". A linked send says "Deploy N target(s)" whatever the draft.
TEST(SharePresentationTest, SendButtonTitles) {
    struct Case {
        Draft draft;
        bool linked;
        ServerMode mode;
        std::size_t targets;
        std::string title;
    } cases[] = {
        {Draft{}, false, ServerMode::single, 1, "Send"},
        {upload(PostUploadAction::none), false, ServerMode::single, 1, "Upload"},
        {upload(PostUploadAction::unzip), false, ServerMode::multi, 2, "Upload + Unzip \u2192 2"},
        {upload(PostUploadAction::run), false, ServerMode::multi, 0, "Upload + Run \u2192 0"},
        {upload(PostUploadAction::unzipThenRun), false, ServerMode::single, 3, "Upload + Run"},
        {Draft{}, true, ServerMode::single, 1, "Deploy 1 target"},
        {Draft{}, true, ServerMode::multi, 0, "Deploy 0 targets"},
        {upload(PostUploadAction::run), true, ServerMode::multi, 3, "Deploy 3 targets"},
    };
    for (const auto& c : cases) EXPECT_EQ(sendButtonTitle(c.draft, c.linked, c.mode, c.targets), c.title);
}

// Several servers, each with its own draft: the dock and the button say what each will do,
// counted by action in list order, never one server's action for all of them.
TEST(SharePresentationTest, MultiServerLinesCountWhatEachServerDoes) {
    // countActions groups equal titles and keeps the order in which each first appears.
    EXPECT_EQ(countActions({"Upload + Run", "Upload", "Upload + Run"}),
              (std::vector<ActionCount>{{"Upload + Run", 2}, {"Upload", 1}}));
    EXPECT_TRUE(countActions({}).empty());

    DockFacts multi;
    multi.payloadTitle = "proj.zip";
    multi.mode = ServerMode::multi;
    multi.draftActionTitle = "Upload + Run";  // the screen's
    multi.countedSelected = 2;
    multi.selectedActions = {{"Upload + Run", 1}, {"Upload", 1}};
    // With mixed actions the summary lists each action's count without a "servers" word, and the
    // button shows the same counts.
    EXPECT_EQ(dockSummaryLine(multi), "proj.zip · Upload + Run → 1 · Upload → 1");
    EXPECT_EQ(sendButtonTitle(upload(PostUploadAction::run), false, ServerMode::multi, 2, multi.selectedActions),
              "Upload + Run → 1 · Upload → 1");
    // They agree: the one action, whatever the screen's draft says.
    multi.selectedActions = {{"Upload", 2}};
    // When every server does one action, it reads like the single-action summary: "→ 2 servers",
    // and the button "→ 2".
    EXPECT_EQ(dockSummaryLine(multi), "proj.zip · Upload → 2 servers");
    EXPECT_EQ(sendButtonTitle(upload(PostUploadAction::run), false, ServerMode::multi, 2, multi.selectedActions),
              "Upload → 2");
    // Linked and single sends are not counted by server.
    EXPECT_EQ(sendButtonTitle(upload(PostUploadAction::run), true, ServerMode::multi, 2, multi.selectedActions),
              "Deploy 2 targets");
    // In single mode the counts are ignored and the draft's own recipe titles the button.
    EXPECT_EQ(sendButtonTitle(upload(PostUploadAction::run), false, ServerMode::single, 1, multi.selectedActions),
              "Upload + Run");
}

// Selected servers follow the server list's order, not the selection's order (c, a gives a, c). An
// id with no profile ("stale") is dropped. Servers the predicate picks are recommended, and the
// rest are quiet.
TEST(SharePresentationTest, ServerRowsGroupsContextAndDetails) {
    const std::vector<ServerProfile> servers{profile("a", "A"), profile("b", "B"), profile("c", "C"),
                                             profile("d", "D")};
    const ServerGroups g =
        groupServers(servers, {"c", "a", "stale"}, [](const ServerProfile& s) { return s.id == "d"; });
    auto ids = [](const std::vector<ServerProfile>& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s.id);
        return out;
    };
    EXPECT_THAT(ids(g.selected), ElementsAre("a", "c"));
    EXPECT_THAT(ids(g.recommended), ElementsAre("d"));
    EXPECT_THAT(ids(g.quiet), ElementsAre("b"));
    // Two profiles of one id are one server, the first of them, in whichever group it falls.
    std::vector<ServerProfile> doubled = servers;
    doubled.push_back(profile("c", "C2"));
    doubled.push_back(profile("b", "B2"));
    // Later duplicates ("C2", "B2") are discarded, so the first profile's name is the one kept.
    const ServerGroups once = groupServers(doubled, {"c", "a"}, [](const ServerProfile& s) { return s.id == "d"; });
    EXPECT_THAT(ids(once.selected), ElementsAre("a", "c"));
    EXPECT_EQ(once.selected[1].name, "C");
    EXPECT_THAT(ids(once.quiet), ElementsAre("b"));
    EXPECT_EQ(once.quiet[0].name, "B");

    Draft emit;
    emit.kind = "";
    emit.destFolder = "/";
    // For emit, "/" reads "root". A blank kind falls back to the last argument, and a set kind
    // replaces it.
    EXPECT_EQ(serverContextText(emit, true, std::nullopt, "links"), "root \u00B7 links");
    emit.kind = "photo";
    EXPECT_EQ(serverContextText(emit, true, std::nullopt, "links"), "root \u00B7 photo");
    Draft up = upload(PostUploadAction::unzip);
    up.destFolder = " sites/app/ ";
    // For uploads the folder is trimmed, given a leading slash and stripped of its trailing one.
    // The second argument decides whether the script part is appended.
    EXPECT_EQ(serverContextText(up, true, std::nullopt, "media"), "/sites/app \u00B7 no script");
    EXPECT_EQ(serverContextText(up, false, std::nullopt, "media"), "/sites/app");

    Draft run = upload(PostUploadAction::unzipThenRun);
    run.deployWorkingDirectory = PostUploadWorkingDirectory::extractedFolder;
    // Clearing every notification event is what makes the line read "Notify: off".
    run.notificationPolicy.events.clear();
    EXPECT_THAT(serverDetailLines(run, "deploy.sh"),
                ElementsAre("Destination: server root", "Entry: deploy.sh", "Recipe: Upload + Run",
                            "Run in: Extracted folder", "Notify: off"));
    Draft plain = upload(PostUploadAction::unzip);
    // A recipe that runs no command shows a dash for the run folder and "none" when no entry is
    // given.
    EXPECT_THAT(serverDetailLines(plain, std::nullopt),
                ElementsAre("Destination: server root", "Entry: none", "Recipe: Upload + Unzip", "Run in: \u2014",
                            "Notify: on"));
    // The third line is the recipe, which reads "Emit" for a default Draft.
    EXPECT_EQ(serverDetailLines(Draft{}, std::nullopt)[2], "Recipe: Emit");

    // Only the capitalised "Failed" form counts as a failure; lowercase "failed" does not.
    EXPECT_TRUE(runStateIsFailure("Failed \u00B7 timeout"));
    EXPECT_FALSE(runStateIsFailure("Succeeded"));
    EXPECT_FALSE(runStateIsFailure("failed"));
    // With nothing selected the line reads "likely picks" instead of a selected/total count.
    EXPECT_EQ(entrySelectionLine(0, 4), "Entry \u00B7 likely picks");
    EXPECT_EQ(entrySelectionLine(2, 4), "Entry \u00B7 2 selected / 4");
}

// The card title prefers the trimmed root folder over the trimmed filename. The details text keeps
// the root untrimmed, hence "root  site " with two spaces.
TEST(SharePresentationTest, ArtifactCardLines) {
    ArtifactInsight insight;
    insight.filename = " project.zip ";
    insight.entryCount = 7;
    EXPECT_EQ(artifactCardTitle(insight), "project.zip");
    insight.rootFolder = " site ";
    EXPECT_EQ(artifactCardTitle(insight), "site");
    EXPECT_EQ(artifactDetailsText(insight), "entries 7\nroot  site \nmarkers none\ntree n/a \u00B7 scripts n/a");
    insight.rootFolder.reset();
    tarvo::ArtifactProjectSignature sig;
    sig.exactDigest = "0123456789abcdef";
    sig.contentDigest = "fedcba9876543210";
    insight.projectSignature = sig;
    // Without a root folder the details say "mixed root". With a signature, each digest is shown
    // by its first 12 characters. An empty marker list prints nothing after "markers", whereas no
    // signature at all prints "none".
    EXPECT_EQ(artifactDetailsText(insight),
              "entries 7\nroot mixed root\nmarkers \ntree 0123456789ab \u00B7 scripts fedcba987654");
    insight.projectSignature->markers = {"package.json", "Dockerfile"};
    EXPECT_THAT(artifactDetailsText(insight), ::testing::HasSubstr("\nmarkers package.json, Dockerfile\n"));

    EXPECT_EQ(artifactStateSubtitle(ArtifactInsightState::idle()),
              "Inspecting structure before asking for a decision.");
    EXPECT_EQ(artifactStateSubtitle(ArtifactInsightState::scanning()),
              "Recognizing project shape and entry points\u2026");
    EXPECT_EQ(artifactStateSubtitle(ArtifactInsightState::failed("Could not read.")), "Could not read.");

    // The arguments read as total, selected and shown counts. The shown count is capped at the
    // total (9 of 4 gives 4/4). With selections the line names the selected count and "shown".
    EXPECT_EQ(artifactScriptsLine(0, 0, 0), "Entry");
    EXPECT_EQ(artifactScriptsLine(12, 0, 9), "Entry \u00B7 likely 9/12");
    EXPECT_EQ(artifactScriptsLine(12, 2, 9), "Entry \u00B7 2 selected \u00B7 9/12 shown");
    EXPECT_EQ(artifactScriptsLine(4, 0, 9), "Entry \u00B7 likely 4/4");

    // A 40-character name is compacted to 16 + ellipsis + 16, matching limit 34. A selected chip
    // gets a check mark and the suffix, an unselected one "+ ".
    const auto chip = candidate("p/" + repeated('n', 40), repeated('n', 40));
    EXPECT_EQ(candidateChipTitle(chip, true, "3\u00D7"),
              "\u2713 " + repeated('n', 16) + "\u2026" + repeated('n', 16) + " 3\u00D7");
    EXPECT_EQ(candidateChipTitle(candidate("p/a.sh", "a.sh"), false, std::nullopt), "+ a.sh");
    EXPECT_EQ(moreEntryChipTitle(false, 3), "More likely entries \u00B7 +3");
    EXPECT_EQ(moreEntryChipTitle(true, 0), "Compact entries");
}

// Empty input gives 3 columns. A longest name of 26 characters keeps 3, and 27 drops to 2.
TEST(SharePresentationTest, GridColumnsFollowTheLongestOfTheFirstTwelveNames) {
    auto named = [](std::size_t length) { return candidate("p/" + repeated('x', length), repeated('x', length)); };
    EXPECT_EQ(entryGridColumnCount({}), 3);
    EXPECT_EQ(entryGridColumnCount({named(5), named(26)}), 3);
    EXPECT_EQ(entryGridColumnCount({named(5), named(27)}), 2);
    // Twelve short names come first, then a 40-character name as the thirteenth, outside the first
    // twelve that are measured.
    std::vector<tarvo::ArtifactShellCandidate> late(12, named(3));
    late.push_back(named(40));
    EXPECT_EQ(entryGridColumnCount(late), 3) << "a long name at position 13 does not count";
}

// The facts are a score, a failure count and three flags. Any failure gives red with an orange
// accent at 0.08, even with a score of 120. Otherwise the score bands are: 90 and up green 0.98,
// 25–89 green 0.88, 5–24 teal 0.72 and 1–4 teal 0.58. A zero score is decided by the flags, as the
// last four cases show.
TEST(ShareMoodTest, TheTableOfScoresFailuresAndScanStates) {
    struct Case {
        MoodFacts facts;
        UIColor tint;
        UIColor accent;
        double strength;
    } cases[] = {
        {{120, 1, true, true, true}, UIColor::systemRed(), UIColor::systemOrange(), 0.08},
        {{90, 0}, UIColor::systemGreen(), UIColor::systemGreen(), 0.98},
        {{89, 0}, UIColor::systemGreen(), UIColor::systemGreen(), 0.88},
        {{25, 0}, UIColor::systemGreen(), UIColor::systemGreen(), 0.88},
        {{24, 0}, UIColor::systemTeal(), UIColor::systemTeal(), 0.72},
        {{5, 0}, UIColor::systemTeal(), UIColor::systemTeal(), 0.72},
        {{4, 0}, UIColor::systemTeal(), UIColor::systemTeal(), 0.58},
        {{1, 0}, UIColor::systemTeal(), UIColor::systemTeal(), 0.58},
        {{0, 0, true, false, true}, UIColor::systemOrange(), UIColor::systemOrange(), 0.34},
        {{0, 0, true, false, false}, UIColor::systemBlue(), UIColor::systemBlue(), 0.34},
        {{0, 0, true, true, true}, UIColor::systemBlue(), UIColor::systemBlue(), 0.46},
        {{0, 0, false, false, true}, UIColor::systemBlue(), UIColor::systemBlue(), 0.24},
    };
    for (const auto& c : cases) {
        const ShareMood m = decideShareMood(c.facts);
        EXPECT_EQ(m.tint, c.tint) << c.facts.successScore;
        EXPECT_EQ(m.accent, c.accent) << c.facts.successScore;
        EXPECT_DOUBLE_EQ(m.strength, c.strength) << c.facts.successScore;
        // The mood carries the input's score and failure count unchanged.
        EXPECT_EQ(m.successScore, c.facts.successScore);
        EXPECT_EQ(m.failureCount, c.facts.failureCount);
    }
    // Of four states, "Failed · x" and "ERROR somewhere" count, while "Succeeded" and an empty
    // state do not.
    EXPECT_EQ(moodFailureCount({{"a", "Failed \u00B7 x"}, {"b", "ERROR somewhere"}, {"c", "Succeeded"}, {"d", ""}}), 2);
}

TEST(ShareMoodTest, OnlyTheFirstSelectedCandidateAndFirstMatchCount) {
    tarvo::ArtifactRecommendationResponse reply;
    // Builds a recommendation with a script path, an optional relative path and a success count.
    auto rec = [](std::string path, std::optional<std::string> relative, std::int64_t ok) {
        tarvo::ArtifactCandidateRecommendation r;
        r.scriptPath = std::move(path);
        r.relativePath = std::move(relative);
        r.successfulRunCount = ok;
        return r;
    };
    reply.recommendations = {rec("other.sh", std::nullopt, 50), rec("zz", std::string("BIN/START.SH"), 7),
                             rec("P/BIN/START.SH", std::nullopt, 9)};
    const auto start = candidate("p/bin/start.sh", "bin/start.sh");
    const auto other = candidate("other.sh", "other.sh");
    // Only the first candidate, start, is looked up. The second recommendation matches it by
    // relative path ignoring case and comes before the third, which matches by script path, so 7
    // wins over 9. The 50 for other.sh is never reached.
    EXPECT_EQ(recordedSuccessCount({start, other}, reply), 7) << "first match, by relative path ignoring case";
    EXPECT_EQ(recordedSuccessCount({}, reply), std::nullopt);
    // A candidate with no matching recommendation gives nullopt, as does an empty list.
    EXPECT_EQ(recordedSuccessCount({candidate("none.sh")}, reply), std::nullopt);
    reply.recommendations = {rec("p/bin/start.sh", std::nullopt, -3)};
    // A negative count is returned unchanged.
    EXPECT_EQ(recordedSuccessCount({start}, reply), -3) << "the caller counts it as 0";
}

TEST(ShareMoodTest, ChromeAmountsAndTheBlend) {
    // The expected values fit surface = max(0.08, 0.08 + 0.1 × (s − 0.25)), dock = max(0.1, 0.1 +
    // 0.1 × (s − 0.65)) and border = 0.16 + 0.3 × s. For example, s = 0.72 gives 0.127, 0.107 and
    // 0.376.
    const std::pair<double, ChromeTint> cases[] = {
        {0.08, {0.08, 0.1, 0.184}},    {0.24, {0.08, 0.1, 0.232}},    {0.46, {0.101, 0.1, 0.298}},
        {0.72, {0.127, 0.107, 0.376}}, {0.98, {0.153, 0.133, 0.454}},
    };
    for (const auto& [strength, expected] : cases) {
        const ChromeTint t = chromeTint(strength);
        EXPECT_NEAR(t.surfaceAmount, expected.surfaceAmount, 1e-9) << strength;
        EXPECT_NEAR(t.dockAmount, expected.dockAmount, 1e-9) << strength;
        EXPECT_NEAR(t.borderAlpha, expected.borderAlpha, 1e-9) << strength;
    }
    const UIColor base = UIColor::secondarySystemGroupedBackground();
    EXPECT_EQ(blendedMoodSurface(UIColor::systemTeal(), 0.127, base).token(),
              "blend(systemTeal,0.127,secondarySystemGroupedBackground)");
    // The blend amount is clamped to 0..1, so 7 becomes 1 and −1 becomes 0.
    EXPECT_EQ(blendedMoodSurface(UIColor::systemRed(), 7, base).token(),
              "blend(systemRed,1,secondarySystemGroupedBackground)");
    EXPECT_EQ(blendedMoodSurface(UIColor::systemRed(), -1, base).token(),
              "blend(systemRed,0,secondarySystemGroupedBackground)");
    // An amount of 0, or a pattern-image tint, must resolve to the base colour in both light and
    // dark styles.
    for (auto style : {platform::UIUserInterfaceStyle::light, platform::UIUserInterfaceStyle::dark}) {
        EXPECT_EQ(blendedMoodSurface(UIColor::systemRed(), -1, base).resolved(style), base.resolved(style));
        EXPECT_EQ(blendedMoodSurface(UIColor::patternImage("x"), 0.5, base).resolved(style), base.resolved(style));
    }
}

TEST(RecipeMenuRulesTest, RunFolderFollowsTheRecipe) {
    using W = PostUploadWorkingDirectory;
    using A = PostUploadAction;
    // What a choice does to the run folder: DraftEditsTests.
    EXPECT_THAT(offeredRunFolders(A::run), ElementsAre(W::uploadFolder, W::custom));
    // Only recipes that unzip offer the extracted folder. A stored extracted folder under run
    // resolves to the upload folder.
    EXPECT_THAT(offeredRunFolders(A::unzipThenRun), ElementsAre(W::uploadFolder, W::extractedFolder, W::custom));
    EXPECT_EQ(effectiveRunFolder(A::run, W::extractedFolder), W::uploadFolder);
    // The menu names unzipThenRun "Unzip + Run", while the detail lines and buttons call it
    // "Upload + Run".
    EXPECT_EQ(recipeTitle(A::unzipThenRun), "Unzip + Run");
    EXPECT_EQ(runFolderTitle(W::custom), "Custom path");
}

// The draft, its store, the run-folder menu, the two texts and the job each say where a recipe
// runs; a place that read "extracted" without the unzip would show or send another folder than
// the rest. (The fresh draft and what a menu's choice does are tested with them.)
TEST(RunFolderTest, EveryPlaceRunsTheRecipeInTheSameFolder) {
    using W = PostUploadWorkingDirectory;
    using A = PostUploadAction;
    // The extracted folder is kept only when the recipe unzips; otherwise it becomes the upload
    // folder. The upload folder and custom are always kept.
    struct Case {
        A recipe;
        W chosen, runsIn;
    } cases[] = {
        {A::none, W::uploadFolder, W::uploadFolder},
        {A::none, W::extractedFolder, W::uploadFolder},
        {A::none, W::custom, W::custom},
        {A::unzip, W::uploadFolder, W::uploadFolder},
        {A::unzip, W::extractedFolder, W::extractedFolder},
        {A::unzip, W::custom, W::custom},
        {A::run, W::uploadFolder, W::uploadFolder},
        {A::run, W::extractedFolder, W::uploadFolder},
        {A::run, W::custom, W::custom},
        {A::unzipThenRun, W::uploadFolder, W::uploadFolder},
        {A::unzipThenRun, W::extractedFolder, W::extractedFolder},
        {A::unzipThenRun, W::custom, W::custom},
    };
    const auto title = [](W w) {
        return w == W::uploadFolder ? "Upload folder" : w == W::extractedFolder ? "Extracted folder" : "Custom path";
    };
    // Maps each folder to the path expected from the resolve call below. Its arguments give "drop"
    // as the upload folder and "drop/app" as the extracted folder, and the custom "{dir}/bin"
    // resolves against "drop".
    const auto path = [](W w) {
        return w == W::uploadFolder ? "drop" : w == W::extractedFolder ? "drop/app" : "drop/bin";
    };
    for (const auto& c : cases) {
        const std::string name = std::string(rawValue(c.recipe)) + " in " + std::string(rawValue(c.chosen));
        // The command "make" is set so the advanced summary shows the folder rather than "auto
        // command".
        Draft given = upload(c.recipe, "make");
        given.deployWorkingDirectory = c.chosen;
        given.deployCustomWorkingDirectory = "{dir}/bin";
        EXPECT_EQ(effectiveRunFolder(c.recipe, c.chosen), c.runsIn) << name;
        EXPECT_EQ(Draft::normalized(given).deployWorkingDirectory, c.runsIn) << name;
        // Rebuilding from JSON must resolve the folder the same way as normalizing does.
        EXPECT_EQ(Draft::fromJson(given.toJson()).deployWorkingDirectory, c.runsIn) << name;
        const std::vector<W> offered = offeredRunFolders(c.recipe);
        // The chosen folder is on the menu exactly when it is not replaced.
        EXPECT_EQ(std::find(offered.begin(), offered.end(), c.chosen) != offered.end(), c.runsIn == c.chosen) << name;
        EXPECT_EQ(compactAdvancedSummary(given), std::string(title(c.runsIn)) + " \u00B7 make") << name;
        // For recipes that run no command, the detail line shows a dash instead of the folder.
        EXPECT_EQ(serverDetailLines(given, std::nullopt)[3],
                  "Run in: " + std::string(runsCommand(c.recipe) ? title(c.runsIn) : "\u2014"))
            << name;
        EXPECT_EQ(workingDirectoryKind(given, c.recipe), rawValue(c.runsIn)) << name;
        EXPECT_EQ(resolvePostUploadWorkingDirectory(given, c.recipe, "drop", "drop/app", "drop/app.zip", "app"),
                  path(c.runsIn))
            << name;
    }
    // A stored recipe without a folder of its own starts where it can run.
    for (const A recipe : {A::none, A::unzip, A::run, A::unzipThenRun}) {
        // Removing the key simulates a stored draft without a folder, which starts in the
        // extracted folder only for unzipping recipes.
        platform::Json stored = upload(recipe).toJson();
        stored.erase("deployWorkingDirectory");
        EXPECT_EQ(Draft::fromJson(stored).deployWorkingDirectory,
                  needsUnzip(recipe) ? W::extractedFolder : W::uploadFolder)
            << rawValue(recipe);
    }
}

TEST(RecipeMenuRulesTest, SuggestionTokensAndChoosingOne) {
    // Tokens are split on commas and whitespace, and duplicates are dropped with the first kept in
    // order.
    EXPECT_THAT(suggestionTokens(" inbox, me  inbox,,agent_x me "), ElementsAre("inbox", "me", "agent_x"));
    EXPECT_TRUE(suggestionTokens("").empty());
    // Adding a token already present only rewrites the text as a comma-and-space list. The token
    // is trimmed, and with the third argument true it replaces the text. A blank token gives
    // nullopt.
    EXPECT_EQ(routeTextWithToken("me,inbox  ", "inbox", false), "me, inbox") << "rewritten in the normal form";
    EXPECT_EQ(routeTextWithToken("me, inbox", " agent ", false), "me, inbox, agent");
    EXPECT_EQ(routeTextWithToken("me, inbox", "agent", true), "agent");
    EXPECT_EQ(routeTextWithToken("me", " \n", true), std::nullopt);

    // Into the field it was chosen for; the other keeps its text.
    DraftScreenValues v;
    v.replyTo = "me";
    v.onlyAgents = "clipper";
    using F = RouteField;
    // The token goes into the named field, and the other field keeps its text.
    EXPECT_EQ(withRouteToken(v, F::replyTo, "inbox", false)->replyTo, "me, inbox");
    EXPECT_EQ(withRouteToken(v, F::replyTo, "inbox", false)->onlyAgents, "clipper");
    EXPECT_EQ(withRouteToken(v, F::onlyAgents, "agent", true)->onlyAgents, "agent");
    EXPECT_EQ(withRouteToken(v, F::onlyAgents, "agent", true)->replyTo, "me");
    // A blank token yields no new values at all.
    EXPECT_EQ(withRouteToken(v, F::replyTo, " ", false), std::nullopt);
    // Clearing empties only the named field.
    EXPECT_EQ(withRouteCleared(v, F::onlyAgents).onlyAgents, "");
    EXPECT_EQ(withRouteCleared(v, F::onlyAgents).replyTo, "me");
}

}  // namespace
}  // namespace share_test
