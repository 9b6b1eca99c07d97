/*
 * Works out what a server's reply, the project's plan and its automatic configuration change, in
 * one server's draft or in the share, without storing anything. draftFromReply and draftFromPlan
 * return drafts for ShareDrafts to keep. automaticConfigurationChange works out the share-wide
 * change, and serverChoiceChange restates it in the form a change of the share's servers takes.
 * Script paths are compared without regard to case.
 */
#include "TarvoShareExtension/Share/Drafts/DraftRules.h"

#include <vector>

#include "TarvoShareExtension/Share/Insight/RecipeEvidence.h"
#include "TarvoShareExtension/Share/Insight/SmartSharePlan.h"
#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

namespace {

// True only for an upload whose recipe unzips and then runs; an emit, or any other recipe, never
// counts as already running the scripts.
bool extractsAndRuns(const Draft& d) {
    return d.action == ShareAction::upload && d.postUploadAction == PostUploadAction::unzipThenRun;
}

// Lowercased in their order, so two lists match only with the same paths, ignoring case, in the
// same order and number.
std::vector<std::string> lowercasedPaths(const ShellCandidates& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& c : list) out.push_back(text::lowercased(c.path));
    return out;
}

}  // namespace

std::optional<Draft> draftFromReply(const ArtifactRecommendationResponse& reply,
                                    const std::optional<SmartShareResolvedPlan>& plan, const ShellCandidates& base,
                                    const Draft& draft, const ShellCandidates& selected, const std::string& serverID) {
    // A command the person typed is never replaced by a reply.
    if (runsTypedCommand(draft)) return std::nullopt;
    const ShellCandidates set = authoritativeAutomaticScriptSet(reply, plan, base);
    // Two or more vouched scripts take precedence over the single candidate; with fewer, the
    // single candidate below is tried instead.
    if (set.size() >= 2) {
        if (extractsAndRuns(draft) && lowercasedPaths(set) == lowercasedPaths(selected)) return std::nullopt;
        return draftBySelecting(set, draft, serverID);
    }
    const std::optional<ArtifactShellCandidate> candidate = authoritativeAutomaticCandidate(reply, base);
    if (!candidate) return std::nullopt;
    // runs is the recorded successful run count of the first selected script on this server: 0
    // when nothing is selected or the reply has no record of it.
    std::int64_t runs = 0;
    if (!selected.empty()) {
        if (const auto* r = recommendationFor(reply, selected.front())) runs = r->successfulRunCount;
    }
    const bool sameScript = !selected.empty() && text::equalsIgnoringCase(selected.front().path, candidate->path);
    if (extractsAndRuns(draft) && sameScript) return std::nullopt;
    // A selected script with any recorded run stays, even when the server vouches for another.
    // Example: a.sh selected with 3 runs and b.sh vouched for gives nothing; with 0 runs, b.sh is
    // selected.
    if (!selected.empty() && runs != 0) return std::nullopt;
    return draftBySelecting({*candidate}, draft, serverID);
}

PlannedDraft draftFromPlan(const SmartShareResolvedPlan& resolved, const Draft& draft, bool recipeEdited,
                           const ShellCandidates& base, const ShellCandidates& shown) {
    // The plan kept has its folder filled from the draft's folder, and it is returned even when
    // the draft stays as it was.
    PlannedDraft out{draft, planWithFallbackFolder(resolved, planFallbackFolder(draft.destFolder))};
    // The person's recipe edit leaves the draft untouched, but the plan still goes back for
    // ShareDrafts to keep.
    if (recipeEdited) return out;
    // true: only a plan meant for automatic use makes a recipe here.
    if (auto applied = applyingSmartSharePlan(out.plan, draft, draft.serverId, true, base, shown)) {
        out.draft = std::move(*applied);
    } else if (out.plan.shouldAutoApply && planFolderIsUnchosen(draft.destFolder)) {
        out.draft.destFolder = planFolder(out.plan.destinationFolder);
    }
    return out;
}

AutomaticConfigurationChange automaticConfigurationChange(
    const std::optional<SmartShareAutomaticConfiguration>& configuration, bool linkedDeploymentInForce,
    bool alreadyApplied, bool personChose, const std::vector<ServerProfile>& servers,
    const std::string& screenServerID) {
    AutomaticConfigurationChange change;
    // Without a configuration nothing changes, not even a linked deployment.
    if (!configuration) return change;
    // Worked out before the once-only checks, so it holds on every call, applied or not.
    change.setLinkedDeploymentAside = linkedDeploymentInForce && configuration->preferRegularForLinkedDeployment;
    if (alreadyApplied || personChose) return change;
    change.applied = automaticConfigurationChoice(*configuration, servers, screenServerID);
    // applied was set on the line before, so reading through it holds.
    const std::string& target = change.applied->targetServerID;
    // The screen moves only to a target among the configured servers that is not already shown.
    if (isConfiguredServer(servers, target) && target != screenServerID) change.screenServerID = target;
    return change;
}

ServerChoiceChange serverChoiceChange(const AutomaticConfigurationChange& change) {
    ServerChoiceChange choice;
    choice.setLinkedDeploymentAside = change.setLinkedDeploymentAside;
    // Without an applied configuration, only the set-aside flag carries over; the mode, dispatch,
    // selection and screen server stay unset.
    if (!change.applied) return choice;
    choice.mode = change.applied->mode;
    choice.dispatch = change.applied->dispatch;
    choice.selection = change.applied->selectedServerIDs;
    choice.screenServerID = change.screenServerID;
    return choice;
}

}  // namespace tarvo::share
