#pragma once
// The person's edits of the draft on the screen, by name. Each makes the whole draft, normalised
// as the draft's initialiser makes it (Draft::normalized), so the screen, the server rows and a
// Send read one and the same draft, and says whether it is the person's own edit of the recipe:
// after one, no server's reply, plan or stale check replaces that server's recipe. Pure
// functions; ShareDrafts::apply shows and stores the draft and marks the recipe, and the
// coordinator only names the edit.
#include <optional>

#include "Shared/ShareRunContract.h"
#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"

namespace tarvo::share {

struct DraftEdit {
    Draft draft;              // normalised
    bool recipeEdit = false;  // the person's own edit of the recipe

    bool operator==(const DraftEdit&) const = default;
};

// What the person did to the bound controls (the screen's binding makes the snapshot of them).
enum class BoundEdit {
    typing,        // a text field, the open-next-time switch, a route list cleaned, a suggestion taken
    action,        // the emit or upload segment
    command,       // the command view
    pickedFolder,  // a folder chosen in the remote folder picker
};
// The snapshot as the screen's draft. Switching the action, editing the command and picking a
// folder edit the recipe; typing does not (beginning to type one of the recipe's paths does:
// ShareDrafts::beganRecipeEdit).
DraftEdit editingBoundControls(const Draft& snapshot, BoundEdit edit);

// A recipe chosen in its menu: another recipe starts where a recipe without a folder of its own
// runs (a custom path is replaced too); the same recipe keeps the run folder, but never an
// extracted folder without an unzip.
DraftEdit choosingRecipe(const Draft& draft, PostUploadAction recipe);
// A run folder chosen in its menu; an extracted folder without an unzip runs in the upload folder.
DraftEdit choosingRunFolder(const Draft& draft, PostUploadWorkingDirectory folder);
// A chip of the entry rail tapped: the script joins or leaves the selection and the recipe
// follows what remains selected (draftTogglingShellCandidate). shown: the candidates on the rail.
DraftEdit togglingScript(const Draft& draft, const ArtifactShellCandidate& candidate, const ShellCandidates& shown);
// The server's plan applied by the person (applyingSmartSharePlan, automatic use not required);
// nothing when the plan makes no recipe here.
std::optional<DraftEdit> applyingPlan(const SmartShareResolvedPlan& plan, const Draft& draft,
                                      const ShellCandidates& base, const ShellCandidates& shown);

// One event's switch: the event on or off, and the events the person's own from now on.
DraftEdit togglingNotification(const Draft& draft, ShareRunNotificationEvent event, bool on);
// Another lifetime: the events it notifies by the server's push settings (lifetimeEvents) unless
// the person chose the events; a finite run checks no readiness, a persistent one keeps its check
// (none becomes "survived for 3 seconds"). Nothing when the lifetime stays.
std::optional<DraftEdit> changingLifetime(const Draft& draft, ShareExpectedLifetime lifetime,
                                          const ShareRunNotificationPolicy& lifetimeEvents);
// A readiness rule chosen in its menu or given its value; a persistent run's "none" becomes
// "survived for 3 seconds", as the send would run it.
DraftEdit settingReadinessRule(const Draft& draft, const ShareReadinessRule& rule);

}  // namespace tarvo::share
