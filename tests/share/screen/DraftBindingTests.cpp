// Reading the screen into a draft and writing a draft into the screen.
#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"
#include "TarvoShareExtension/Share/Screen/DraftBinding.h"

namespace {

using namespace tarvo;
using namespace tarvo::share;

// Builds a candidate from a path alone. The filename is the text after the last slash and the
// parent is the text before it, so "a/run.sh" gives "run.sh" and "a". A path with no slash is its
// own filename and has an empty parent.
ArtifactShellCandidate candidate(const std::string& path) {
    ArtifactShellCandidate c;
    c.path = path;
    c.relativePath = path;
    const auto slash = path.rfind('/');
    c.filename = slash == std::string::npos ? path : path.substr(slash + 1);
    c.parent = slash == std::string::npos ? "" : path.substr(0, slash);
    return c;
}

TEST(DraftBinding, SnapshotNormalisesTheTexts) {
    Draft current;
    current.serverId = "a";
    current.postUploadAction = PostUploadAction::run;
    current.deployWorkingDirectory = PostUploadWorkingDirectory::extractedFolder;
    DraftScreenValues screen;
    // Segment 1, the second, reads as upload. Any other value reads as emit, as the end of this
    // test shows.
    screen.actionSegment = 1;
    screen.kind = " photo ";
    screen.replyTo = " inbox ";
    screen.onlyAgents = "\tclipper\n";
    screen.destFolder = "  /sites/app/ ";
    screen.openOnNextLaunch = true;
    // Only the first line of the custom working directory survives, so the text after the line
    // break is dropped.
    screen.customWorkingDirectory = "{extract}/x\r\nignored";
    screen.deployCommand = "\r\n./deploy.sh \r\n";
    screen.lifetimeSegment = 1;
    // The readiness text is not used for a persistent upload: the rule comes out as the persistent
    // default whatever the screen holds here.
    screen.readinessValue = "never read";

    // The current draft already names server "a", so the active server id passed here is ignored.
    // With no candidates there is no script selection to keep.
    const Draft d = snapshotDraft(current, screen, "unused", {});
    EXPECT_EQ(d.serverId, "a");
    EXPECT_EQ(d.action, ShareAction::upload);
    EXPECT_EQ(d.kind, "photo");
    EXPECT_EQ(d.replyTo, "inbox");
    EXPECT_EQ(d.onlyAgents, "clipper");
    // Blanks and the slashes at both ends are stripped, so "  /sites/app/ " becomes "sites/app".
    EXPECT_EQ(d.destFolder, "sites/app");
    EXPECT_TRUE(d.openOnNextLaunch);
    // The current draft asked for the extracted folder, but with the run action the snapshot does
    // not keep that choice.
    EXPECT_EQ(d.deployWorkingDirectory, PostUploadWorkingDirectory::uploadFolder) << "run does not unzip";
    EXPECT_EQ(d.deployCustomWorkingDirectory, "{extract}/x");
    // Line breaks and blanks around the command are trimmed, while inner text stays as typed.
    EXPECT_EQ(d.deployCommand, "./deploy.sh");
    EXPECT_EQ(d.expectedLifetime, ShareExpectedLifetime::persistent);
    EXPECT_EQ(d.readinessRule, Draft::persistentReadinessDefault()) << "persistent runs get a readiness check";

    screen.lifetimeSegment = 0;
    // With lifetime segment 0 the readiness rule kind is none.
    EXPECT_EQ(snapshotDraft(current, screen, "", {}).readinessRule.kind, ShareReadinessRule::Kind::none);
    // Any segment but the second reads as the first.
    screen.actionSegment = -1;
    EXPECT_EQ(snapshotDraft(current, screen, "", {}).action, ShareAction::emit);
}

TEST(DraftBinding, EmptyServerFallsBackToTheActiveServer) {
    // A draft and screen with no server take the trimmed active id. An empty active id leaves the
    // server empty.
    EXPECT_EQ(snapshotDraft(Draft{}, DraftScreenValues{}, " act ", {}).serverId, "act");
    EXPECT_EQ(snapshotDraft(Draft{}, DraftScreenValues{}, "", {}).serverId, "");
}

TEST(DraftBinding, ScriptSelectionSurvivesOnlyWhileTheCommandReadsAsTheSelectionWroteIt) {
    Draft current;
    current.selectedScriptPaths = {"app/deploy.sh"};
    const std::vector<ArtifactShellCandidate> selected{candidate("app/deploy.sh")};
    struct Case {
        const char* name;
        std::vector<ArtifactShellCandidate> selected;
        const char* command;
        bool kept;
    } cases[] = {
        {"as written", selected, "bash './deploy.sh'", true},
        {"surrounding blanks", selected, "  bash './deploy.sh'\r\n", true},
        {"one more character", selected, "bash './deploy.sh'x", false},
        {"no candidates, no command", {}, "", true},
        {"no candidates, a command", {}, "bash './deploy.sh'", false},
    };
    // A selection is kept only when the trimmed command equals what choosing the candidates would
    // write. With no candidates that text is empty, so only an empty command keeps it.
    for (const auto& c : cases) {
        DraftScreenValues screen;
        screen.deployCommand = c.command;
        const Draft d = snapshotDraft(current, screen, "", c.selected);
        // Kept means the selected paths are still in the draft.
        EXPECT_EQ(d.selectedScriptPaths.empty(), !c.kept) << c.name;
    }
}

TEST(DraftBinding, SelectedScriptsCommandIsWhatChoosingTheScriptsWrites) {
    // Each script is run as bash with its filename in single quotes, one per line. A quote inside
    // a name closes the quoting, writes the quote double-quoted, and reopens it.
    EXPECT_EQ(selectedScriptsCommand({candidate("a/run.sh"), candidate("a/it's.sh")}),
              "bash './run.sh'\nbash './it'\"'\"'s.sh'");
    // A script of another folder runs from the first one's folder, as the chips write it.
    const std::vector<ArtifactShellCandidate> twoFolders{candidate("a/run.sh"), candidate("b/seed.sh")};
    // For scripts of two folders the command is exactly what recipeCommand writes.
    EXPECT_EQ(selectedScriptsCommand(twoFolders), recipeCommand(twoFolders));
    EXPECT_EQ(selectedScriptsCommand({}), "");
}

TEST(DraftBinding, ScreenValuesOfADraft) {
    Draft d;
    d.action = ShareAction::upload;
    d.expectedLifetime = ShareExpectedLifetime::persistent;
    d.kind = "k";
    d.deployCommand = "cmd";
    struct Case {
        ShareReadinessRule::Kind kind;
        const char* value;
    } cases[] = {
        {ShareReadinessRule::Kind::none, ""},
        {ShareReadinessRule::Kind::survived, ""},
        {ShareReadinessRule::Kind::logContains, "ready!"},
        {ShareReadinessRule::Kind::httpResponds, "http://x/health"},
    };
    // The rule holds both a pattern and a url in every case. The shown value is the pattern only
    // for logContains, the url only for httpResponds, and empty for the other kinds.
    for (const auto& c : cases) {
        d.readinessRule.kind = c.kind;
        d.readinessRule.pattern = "ready!";
        d.readinessRule.url = "http://x/health";
        const DraftScreenValues v = screenValues(d);
        EXPECT_EQ(v.readinessValue, c.value);
        // Upload maps to segment 1 and persistent to lifetime segment 1, the same mapping
        // snapshotDraft reads back.
        EXPECT_EQ(v.actionSegment, 1);
        EXPECT_EQ(v.lifetimeSegment, 1);
        EXPECT_EQ(v.kind, "k");
        EXPECT_EQ(v.deployCommand, "cmd");
    }
}

TEST(DraftBinding, RouteTextsAreJoinedDistinctTokens) {
    // Tokens split on commas and blanks, and a repeated token keeps only its first place. They are
    // joined with a comma and a blank.
    EXPECT_EQ(normalizedRouteText("inbox me,  agent_x agent_x"), "inbox, me, agent_x");
    EXPECT_EQ(normalizedRouteText(" \n "), "");
    DraftScreenValues v;
    v.replyTo = "me  me,inbox";
    v.onlyAgents = " clipper ";
    v.kind = " k ";
    // Only replyTo and onlyAgents are rewritten; every other field passes through untouched.
    const DraftScreenValues cleaned = withRouteListsCleaned(v);
    EXPECT_EQ(cleaned.replyTo, "me, inbox");
    EXPECT_EQ(cleaned.onlyAgents, "clipper");
    EXPECT_EQ(cleaned.kind, " k ") << "only the route lists";
}

// Each control's edit takes that control's value alone: what the others hold (a field typed into
// while the draft moved under it) stays the draft's. The action and the command are the recipe's
// edits, and beginning to type one of the recipe's paths is one too.
TEST(DraftBinding, AnEditTakesTheEditedControlsValueAlone) {
    // Every field differs between draft and controls, so a value leaking from any other control
    // would show in the comparison.
    DraftScreenValues draft;
    draft.actionSegment = 0;
    draft.kind = "clipboard";
    draft.replyTo = "me";
    draft.onlyAgents = "a";
    draft.destFolder = "sites";
    draft.openOnNextLaunch = false;
    draft.customWorkingDirectory = "{extract}";
    draft.deployCommand = "./deploy.sh";
    draft.lifetimeSegment = 0;
    draft.readinessValue = "ready";
    DraftScreenValues controls;
    controls.actionSegment = 1;
    controls.kind = "photo";
    controls.replyTo = "inbox";
    controls.onlyAgents = "b";
    controls.destFolder = "apps";
    controls.openOnNextLaunch = true;
    controls.customWorkingDirectory = "{extract}/app";
    controls.deployCommand = "./run.sh";
    controls.lifetimeSegment = 1;
    controls.readinessValue = "listening";

    using C = BoundControl;
    // Each case gives the control, how its value is copied from the controls, the kind of edit it
    // makes, and whether it starts a recipe edit.
    const struct {
        C control;
        void (*take)(DraftScreenValues& into, const DraftScreenValues& from);
        BoundEdit edit;
        bool beginsRecipeEdit;
    } cases[] = {
        {C::action, [](auto& v, const auto& c) { v.actionSegment = c.actionSegment; }, BoundEdit::action, false},
        {C::kind, [](auto& v, const auto& c) { v.kind = c.kind; }, BoundEdit::typing, false},
        {C::replyTo, [](auto& v, const auto& c) { v.replyTo = c.replyTo; }, BoundEdit::typing, false},
        {C::onlyAgents, [](auto& v, const auto& c) { v.onlyAgents = c.onlyAgents; }, BoundEdit::typing, false},
        {C::destFolder, [](auto& v, const auto& c) { v.destFolder = c.destFolder; }, BoundEdit::typing, true},
        {C::openOnNextLaunch, [](auto& v, const auto& c) { v.openOnNextLaunch = c.openOnNextLaunch; },
         BoundEdit::typing, false},
        {C::customWorkingDirectory, [](auto& v, const auto& c) { v.customWorkingDirectory = c.customWorkingDirectory; },
         BoundEdit::typing, true},
        {C::deployCommand, [](auto& v, const auto& c) { v.deployCommand = c.deployCommand; }, BoundEdit::command,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.control));
        DraftScreenValues expected = draft;
        c.take(expected, controls);
        // The expected values are the draft with only this control's field taken from the
        // controls.
        EXPECT_EQ(withEditedControl(draft, c.control, controls), expected);
        EXPECT_EQ(boundEdit(c.control), c.edit);
        // Of these controls, only the folder and the custom working directory start a recipe edit.
        EXPECT_EQ(beginsRecipeEdit(c.control), c.beginsRecipeEdit);
    }
}

TEST(DraftBinding, ServerButtonTitle) {
    ServerProfile a;
    a.id = "a";
    a.name = " Alpha ";
    ServerProfile active;
    active.id = "z";
    active.name = "Zulu";
    // A listed server's name is shown trimmed.
    EXPECT_EQ(serverButtonTitle({a}, "a", active), "Alpha");
    // An id no longer listed falls back to the active profile's name, and with no active profile
    // to a fixed text.
    EXPECT_EQ(serverButtonTitle({a}, "gone", active), "Zulu");
    EXPECT_EQ(serverButtonTitle({a}, "gone", std::nullopt), "No server configured");
}

}  // namespace
