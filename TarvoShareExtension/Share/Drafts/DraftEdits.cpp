/*
 * Turns each named edit of the screen's draft into a whole, normalised draft, plus a flag saying
 * whether the person edited the recipe. Each function copies the draft it is given and changes
 * only the fields its edit touches. It then passes the result through normalizedEdit, so
 * Draft::normalized always runs last and what it settles wins over what the edit set. Nothing is
 * kept here; the caller stores the result.
 */
#include "TarvoShareExtension/Share/Drafts/DraftEdits.h"

#include <utility>

#include "TarvoShareExtension/Share/Insight/SmartSharePlan.h"

namespace tarvo::share {

namespace {

// Takes the draft by value so callers can move their copy in.
DraftEdit normalizedEdit(Draft draft, bool recipeEdit) { return {Draft::normalized(std::move(draft)), recipeEdit}; }

}  // namespace

DraftEdit editingBoundControls(const Draft& snapshot, BoundEdit edit) {
    // Only typing leaves the recipe unmarked; action, command and pickedFolder all count as the
    // person's recipe edit.
    return normalizedEdit(snapshot, edit != BoundEdit::typing);
}

DraftEdit choosingRecipe(const Draft& draft, PostUploadAction recipe) {
    Draft next = draft;
    // Only a switch to another recipe resets the run folder, to what effectiveRunFolder gives for
    // the new recipe when extractedFolder is asked for; picking the same recipe again keeps the
    // folder as it is.
    if (recipe != draft.postUploadAction) {
        next.deployWorkingDirectory = effectiveRunFolder(recipe, PostUploadWorkingDirectory::extractedFolder);
    }
    next.postUploadAction = recipe;
    return normalizedEdit(std::move(next), true);
}

DraftEdit choosingRunFolder(const Draft& draft, PostUploadWorkingDirectory folder) {
    Draft next = draft;
    next.deployWorkingDirectory = folder;
    return normalizedEdit(std::move(next), true);
}

DraftEdit togglingScript(const Draft& draft, const ArtifactShellCandidate& candidate, const ShellCandidates& shown) {
    return normalizedEdit(draftTogglingShellCandidate(draft, candidate, shown), true);
}

std::optional<DraftEdit> applyingPlan(const SmartShareResolvedPlan& plan, const Draft& draft,
                                      const ShellCandidates& base, const ShellCandidates& shown) {
    // false is passed where draftFromPlan passes true, so a plan not meant for automatic use can
    // still make the recipe when the person applies it.
    std::optional<Draft> applied = applyingSmartSharePlan(plan, draft, draft.serverId, false, base, shown);
    // A plan that makes no recipe for this draft yields no edit at all, so nothing is stored.
    if (!applied) return std::nullopt;
    return normalizedEdit(std::move(*applied), true);
}

DraftEdit togglingNotification(const Draft& draft, ShareRunNotificationEvent event, bool on) {
    Draft next = draft;
    if (on) {
        next.notificationPolicy.events.insert(event);
    } else {
        next.notificationPolicy.events.erase(event);
    }
    // Any switch, even one that leaves the set as it was, marks the events as the person's, so a
    // later lifetime change no longer replaces them; it is not a recipe edit.
    next.notificationPolicyCustomized = true;
    return normalizedEdit(std::move(next), false);
}

std::optional<DraftEdit> changingLifetime(const Draft& draft, ShareExpectedLifetime lifetime,
                                          const ShareRunNotificationPolicy& lifetimeEvents) {
    // The same lifetime changes nothing, not even the events.
    if (lifetime == draft.expectedLifetime) return std::nullopt;
    Draft next = draft;
    next.expectedLifetime = lifetime;
    // Events the person customised survive the change; otherwise the set given for the new
    // lifetime takes over.
    if (!next.notificationPolicyCustomized) next.notificationPolicy = lifetimeEvents;
    // A persistent run keeps its check; normalising gives one that has none "survived for 3 seconds".
    if (lifetime == ShareExpectedLifetime::finite) next.readinessRule = Draft::defaultReadinessRule(lifetime);
    return normalizedEdit(std::move(next), false);
}

DraftEdit settingReadinessRule(const Draft& draft, const ShareReadinessRule& rule) {
    Draft next = draft;
    next.readinessRule = rule;
    return normalizedEdit(std::move(next), false);
}

}  // namespace tarvo::share
