/*
 * Answers per-server questions for the server rows from a reply, a plan and a draft given as
 * pointers, where null means absent. recipeSuccessEvidence builds on recommendationFor to find the
 * reply's entry for the first selected script.
 */
#include "TarvoShareExtension/Share/Insight/RecipeEvidence.h"

#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

const ArtifactCandidateRecommendation* recommendationFor(const ArtifactRecommendationResponse& response,
                                                         const ArtifactShellCandidate& candidate) {
    // The first match in the reply's order wins; an entry without a relative path can match only
    // by its script path.
    for (const auto& r : response.recommendations) {
        if (text::equalsIgnoringCase(r.scriptPath, candidate.path) ||
            (r.relativePath && text::equalsIgnoringCase(*r.relativePath, candidate.relativePath))) {
            return &r;
        }
    }
    return nullptr;
}

std::optional<RecipeSuccessEvidence> recipeSuccessEvidence(const ArtifactRecommendationResponse* reply,
                                                           const ShellCandidates& selected) {
    if (!reply || selected.empty()) return std::nullopt;
    const ArtifactCandidateRecommendation* r = recommendationFor(*reply, selected.front());
    // Only the first selected script counts, and a count below one gives no evidence.
    if (!r || r->successfulRunCount < 1) return std::nullopt;
    return RecipeSuccessEvidence{r->successfulRunCount, reply->exactMatch};
}

std::optional<std::string> recipeOriginSummary(const SmartShareResolvedPlan* plan, bool manuallyEdited,
                                               bool autoApplied) {
    // The order sets precedence: an explicit automatic preset outranks a manual edit, which
    // outranks automatic application.
    if (plan && plan->preset && plan->preset->isExplicitAutomatic) return "auto";
    if (manuallyEdited) return "edited";
    if (autoApplied) return "history";
    return std::nullopt;
}

bool serverHasRecommendation(const ArtifactRecommendationResponse* reply, const SmartShareResolvedPlan* plan,
                             const Draft* draft) {
    if (reply && reply->decision != ArtifactSelectionKind::none) return true;
    if (plan && plan->preset) return true;
    // A draft counts only when it uploads and then runs, with or without unzipping first.
    return draft && draft->action == ShareAction::upload &&
           (draft->postUploadAction == PostUploadAction::run ||
            draft->postUploadAction == PostUploadAction::unzipThenRun);
}

}  // namespace tarvo::share
