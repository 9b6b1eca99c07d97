// The person's edits of the screen's draft, by name: which of them are the person's own recipe
// edits, and that each hands back the draft normalised, as a Send takes it.
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "TarvoShareExtension/Share/Drafts/DraftEdits.h"
#include "tests/share/ShareTestSupport.h"

namespace share_test {
namespace {

using namespace tarvo;
using namespace tarvo::share;
using A = PostUploadAction;
using W = PostUploadWorkingDirectory;
using Event = ShareRunNotificationEvent;
using Kind = ShareReadinessRule::Kind;

// Stands for a run without a readiness check: a persistent case that starts with it, or is set to
// it, must come out with a check of another kind.
const ShareReadinessRule kNoCheck = Draft::defaultReadinessRule(ShareExpectedLifetime::finite);
// A check on the run's log, which a persistent run keeps (see the third lifetime case) and which a
// finite draft takes as set.
const ShareReadinessRule kLogCheck{Kind::logContains, 0, "listening", "", 200};

// The screen's draft the edits start from: an upload that runs a command in a custom folder.
Draft onScreen(A recipe = A::run, W folder = W::custom) {
    // The custom path is set even where the folder is not custom, so the recipe tests can check
    // that a typed path outlives every recipe or folder change.
    Draft d = uploadDraft("a", "apps", recipe);
    d.deployWorkingDirectory = folder;
    d.deployCustomWorkingDirectory = "{extract}/bin";
    d.deployCommand = "make deploy";
    return d;
}

// Sets the lifetime and rule straight, with no edit, so a case can start from a draft no edit
// would leave, such as a persistent run with kNoCheck, and show that the edit normalises it.
Draft persistent(Draft d, ShareReadinessRule rule) {
    d.expectedLifetime = ShareExpectedLifetime::persistent;
    d.readinessRule = rule;
    return d;
}

// A plan whose preset runs in the extracted folder; with an empty command applyingPlan yields no
// edit, and applied to a draft with no recipe it lands in the upload folder, because run does not
// unzip.
SmartShareResolvedPlan planRunning(const std::string& command) {
    SmartSharePreset preset;
    preset.id = "p";
    preset.serverID = "a";
    preset.postUploadActionRaw = "run";
    preset.workingDirectoryRaw = "extractedFolder";
    preset.deployCommand = command;
    SmartShareResolvedPlan plan;
    plan.preset = preset;
    plan.destinationFolder = "team/app";
    return plan;
}

// Every edit a person can make, by name: whether it is their recipe edit, and that the draft it
// hands back is normalised (an edit that left a persistent run without a readiness check, or a
// run folder the recipe cannot run in, would show one recipe and send another).
TEST(DraftEdits, RecipeEditsAndTheNormalisedDraftOfEach) {
    // One script candidate, given both as the chip toggled and as the list shown, and passed to
    // applyingPlan as both lists.
    const ShellCandidates shown = {candidate("app/deploy.sh", "deploy.sh")};
    struct Case {
        const char* name;
        DraftEdit edit;
        bool recipeEdit;
    };
    // Only typing, the notification switch, the lifetime and the readiness rule are not the
    // person's recipe edits; every other entry is.
    const Case cases[] = {
        {"typing", editingBoundControls(persistent(onScreen(), kNoCheck), BoundEdit::typing), false},
        {"the action segment", editingBoundControls(onScreen(A::run, W::extractedFolder), BoundEdit::action), true},
        {"the command", editingBoundControls(onScreen(), BoundEdit::command), true},
        {"a picked folder", editingBoundControls(onScreen(), BoundEdit::pickedFolder), true},
        {"a recipe", choosingRecipe(onScreen(), A::unzip), true},
        {"a run folder", choosingRunFolder(onScreen(), W::extractedFolder), true},
        {"a script chip", togglingScript(onScreen(), shown.front(), shown), true},
        {"the plan", *applyingPlan(planRunning("make"), persistent(onScreen(), kNoCheck), shown, shown), true},
        {"a notification switch", togglingNotification(persistent(onScreen(), kNoCheck), Event::ready, true), false},
        {"the lifetime", *changingLifetime(onScreen(), ShareExpectedLifetime::persistent, {}), false},
        {"a readiness rule", settingReadinessRule(persistent(onScreen(), kLogCheck), kNoCheck), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.edit.recipeEdit, c.recipeEdit) << c.name;
        // Each edit must hand back a fixed point of Draft::normalized, or the screen would show
        // one draft while Send normalises it into another.
        EXPECT_EQ(c.edit.draft, Draft::normalized(c.edit.draft)) << c.name << " hands back a normalised draft";
        if (c.edit.draft.expectedLifetime == ShareExpectedLifetime::persistent) {
            EXPECT_NE(c.edit.draft.readinessRule.kind, Kind::none) << c.name;
        }
        if (!needsUnzip(c.edit.draft.postUploadAction)) {
            EXPECT_NE(c.edit.draft.deployWorkingDirectory, W::extractedFolder) << c.name;
        }
    }
}

// A recipe or run folder chosen in its menu: the folder the recipe then runs in.
TEST(DraftEdits, ChoosingARecipeOrRunFolderMovesTheRunFolder) {
    // Each row is the previous recipe, the recipe chosen, the run folder before and the run folder
    // expected after.
    struct Case {
        A previous, chosen;
        W current, expected;
    } recipes[] = {
        {A::none, A::unzip, W::custom, W::extractedFolder},
        {A::unzipThenRun, A::run, W::extractedFolder, W::uploadFolder},
        {A::run, A::run, W::custom, W::custom},
        {A::run, A::run, W::extractedFolder, W::uploadFolder},
        {A::unzip, A::unzip, W::extractedFolder, W::extractedFolder},
        {A::unzip, A::none, W::extractedFolder, W::uploadFolder},
        {A::none, A::unzipThenRun, W::uploadFolder, W::extractedFolder},
    };
    for (const auto& c : recipes) {
        const DraftEdit edit = choosingRecipe(onScreen(c.previous, c.current), c.chosen);
        EXPECT_EQ(edit.draft.postUploadAction, c.chosen);
        EXPECT_EQ(edit.draft.deployWorkingDirectory, c.expected)
            << rawValue(c.previous) << " to " << rawValue(c.chosen) << " in " << rawValue(c.current);
        EXPECT_EQ(edit.draft.deployCustomWorkingDirectory, "{extract}/bin") << "the path typed stays";
    }
    // Choosing the extracted folder for a plain run falls back to the upload folder;
    // unzip-then-run keeps it, and custom is taken as chosen.
    EXPECT_EQ(choosingRunFolder(onScreen(A::run), W::extractedFolder).draft.deployWorkingDirectory, W::uploadFolder);
    EXPECT_EQ(choosingRunFolder(onScreen(A::unzipThenRun), W::extractedFolder).draft.deployWorkingDirectory,
              W::extractedFolder);
    EXPECT_EQ(choosingRunFolder(onScreen(A::run, W::uploadFolder), W::custom).draft.deployWorkingDirectory, W::custom);
}

// The run's contract: the events a lifetime brings unless the person chose them, and the
// readiness check a persistent run always has.
TEST(DraftEdits, LifetimeNotificationAndReadinessEdits) {
    // Passed to changingLifetime as the events a persistent lifetime brings when the person has
    // not chosen any.
    const ShareRunNotificationPolicy persistentEvents{{Event::failed, Event::lost}};
    struct Case {
        const char* name;
        Draft draft;
        ShareExpectedLifetime lifetime;
        std::set<Event> events;
        ShareReadinessRule rule;
    };
    // The customised flag is what keeps the person's events when the lifetime changes, as the
    // second case expects.
    Draft chosenEvents = onScreen();
    chosenEvents.notificationPolicy.events = {Event::ready};
    chosenEvents.notificationPolicyCustomized = true;
    const Case lifetimes[] = {
        {"keep running: the lifetime's events, survived 3 seconds", onScreen(), ShareExpectedLifetime::persistent,
         persistentEvents.events, Draft::persistentReadinessDefault()},
        {"keep running: the person's events stay",
         chosenEvents,
         ShareExpectedLifetime::persistent,
         {Event::ready},
         Draft::persistentReadinessDefault()},
        {"keep running keeps a log check",
         [&] {
             Draft d = onScreen();
             d.readinessRule = kLogCheck;
             return d;
         }(),
         ShareExpectedLifetime::persistent, persistentEvents.events, kLogCheck},
        {"run once: no readiness check", persistent(onScreen(), kLogCheck), ShareExpectedLifetime::finite,
         persistentEvents.events, kNoCheck},
    };
    // Each case checks the lifetime, events and rule the edit sets; the last case shows that going
    // back to finite drops the log check for kNoCheck but keeps the events.
    for (const auto& c : lifetimes) {
        const std::optional<DraftEdit> edit = changingLifetime(c.draft, c.lifetime, persistentEvents);
        ASSERT_TRUE(edit) << c.name;
        EXPECT_EQ(edit->draft.expectedLifetime, c.lifetime) << c.name;
        EXPECT_EQ(edit->draft.notificationPolicy.events, c.events) << c.name;
        EXPECT_EQ(edit->draft.readinessRule, c.rule) << c.name;
    }
    // Asking for the lifetime the draft already has yields no edit at all, not an edit that
    // changes nothing.
    EXPECT_FALSE(changingLifetime(onScreen(), ShareExpectedLifetime::finite, persistentEvents))
        << "the same lifetime changes nothing";

    // Turning a switch on marks the policy customised, so a later lifetime change would leave
    // these events alone.
    const DraftEdit on = togglingNotification(onScreen(), Event::ready, true);
    EXPECT_TRUE(on.draft.notificationPolicy.events.count(Event::ready));
    EXPECT_TRUE(on.draft.notificationPolicyCustomized);
    EXPECT_FALSE(
        togglingNotification(on.draft, Event::ready, false).draft.notificationPolicy.events.count(Event::ready));

    // Setting kNoCheck on a persistent run gives the persistent default instead; a finite draft
    // takes either rule exactly as set.
    EXPECT_EQ(settingReadinessRule(persistent(onScreen(), kLogCheck), kNoCheck).draft.readinessRule,
              Draft::persistentReadinessDefault())
        << "a persistent run is never sent without a check";
    EXPECT_EQ(settingReadinessRule(onScreen(), kLogCheck).draft.readinessRule, kLogCheck);
    EXPECT_EQ(settingReadinessRule(onScreen(), kNoCheck).draft.readinessRule, kNoCheck);
}

TEST(DraftEdits, APlanThatMakesNoRecipeIsNoEdit) {
    // A plan with no preset makes no recipe, so it gives no edit rather than an edit that clears
    // the draft's recipe.
    EXPECT_FALSE(applyingPlan(SmartShareResolvedPlan{}, onScreen(), {}, {})) << "no preset";
    EXPECT_FALSE(applyingPlan(planRunning(""), onScreen(), {}, {})) << "a run without a command";
    const std::optional<DraftEdit> applied = applyingPlan(planRunning("make"), onScreen(A::none), {}, {});
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->draft.deployWorkingDirectory, W::uploadFolder) << "run does not unzip";
    // The plan's destination folder replaces the draft's own.
    EXPECT_EQ(applied->draft.destFolder, "team/app");
}

}  // namespace
}  // namespace share_test
