#include "TarvoShareExtension/Share/Insight/SmartSharePlan.h"

#include <cmath>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactPathPieces.h"
#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

std::string planFolder(std::string_view destFolder) { return trimmedOfBlanksAndSlashes(destFolder); }

std::string planFallbackFolder(std::string_view destFolder) {
    std::string folder = planFolder(destFolder);
    return folder.empty() ? std::string(kDefaultUploadFolder) : folder;
}

bool planFolderIsUnchosen(std::string_view destFolder) {
    const std::string folder = planFolder(destFolder);
    return folder.empty() || folder == kDefaultUploadFolder;
}

namespace {

// The candidates in the order of the paths; in their own order unless the paths name each once.
ShellCandidates inListOrder(const ShellCandidates& candidates, const std::vector<std::string>& paths) {
    ShellCandidates ordered;
    for (const auto& path : paths) {
        for (const auto& candidate : candidates) {
            if (artifactEqualsIgnoringCase(candidate.path, path)) {
                ordered.push_back(candidate);
                break;
            }
        }
    }
    return ordered.size() == candidates.size() ? ordered : candidates;
}

}  // namespace

std::optional<Draft> applyingSmartSharePlan(const SmartShareResolvedPlan& plan, const Draft& given,
                                            const std::string& serverID, bool requireAutoApply,
                                            const ShellCandidates& base, const ShellCandidates& shown) {
    if (!plan.preset || (requireAutoApply && !plan.shouldAutoApply)) return std::nullopt;
    const SmartSharePreset& preset = *plan.preset;
    const auto action = fromRawValue<PostUploadAction>(preset.postUploadActionRaw);
    if (!action) return std::nullopt;
    // A folder the preset does not name runs the recipe where one without a folder of its own runs.
    PostUploadWorkingDirectory directory =
        effectiveRunFolder(*action, fromRawValue<PostUploadWorkingDirectory>(preset.workingDirectoryRaw)
                                        .value_or(PostUploadWorkingDirectory::extractedFolder));
    std::string customDirectory = normalizeWorkingDirectoryPath(preset.customWorkingDirectory);
    std::string command = normalizedCommand(preset.deployCommand);
    std::vector<std::string> scripts;

    // A command the person typed (any line that is not a script's run line) is theirs: it comes
    // back as it ran, from the folder it ran in, and selects no script. A recipe of run lines
    // is rebuilt from its scripts as this archive holds them, so it follows a script that moved.
    const bool typedCommand = !command.empty() && !runsOnlyScriptLines(command);
    if (*action == PostUploadAction::unzipThenRun && !typedCommand) {
        const ShellCandidates matched = candidatesMatchingPreset(preset, base);
        if (!matched.empty()) {
            scripts = orderedScriptPaths(candidatePaths(matched), shown);
            // The recipe runs the scripts in the order of the list, as choosing them on the
            // screen would have written it, so the draft still knows them as its scripts.
            const ShellCandidates ordered = inListOrder(matched, scripts);
            auto [wd, custom] = workingDirectoryFor(ordered.front());
            directory = wd;
            customDirectory = custom;
            command = recipeCommand(ordered);
        }
    }
    if ((*action == PostUploadAction::run || *action == PostUploadAction::unzipThenRun) && command.empty()) {
        return std::nullopt;
    }

    Draft result = given;
    result.serverId = serverID;
    result.action = ShareAction::upload;
    result.destFolder = planFolder(plan.destinationFolder);
    result.postUploadAction = *action;
    result.deployWorkingDirectory = directory;
    result.deployCustomWorkingDirectory = customDirectory;
    result.deployCommand = command;
    result.selectedScriptPaths = scripts;
    if (*action == PostUploadAction::unzipThenRun) {
        // Scripts the archive no longer holds are not run: the share's own recipe must find
        // them where it runs them, a typed one must name none that is gone.
        if (typedCommand ? !commandMatchesCandidates(command, base)
                         : selectedArtifactCandidates(result, shown).empty()) {
            return std::nullopt;
        }
    }
    // As the draft's initialiser makes it: the screen shows and the send sends this draft as it is.
    return Draft::normalized(std::move(result));
}

SmartPlanResolution resolveSmartPlans(const SmartSharePresetMemoryStore& memory,
                                      const ArtifactProjectSignature& signature,
                                      const std::vector<std::string>& serverIDs, std::uint64_t memoryRevision) {
    SmartPlanResolution out;
    out.projectDigest = signature.exactDigest;
    out.memoryRevision = memoryRevision;
    out.serverIDs = serverIDs;
    const std::optional<ArtifactProjectSignature> project = signature;
    out.plans = memory.resolveAll(serverIDs, project, "");
    out.automaticConfiguration = memory.resolveAutomaticConfiguration(project);
    return out;
}

SmartShareResolvedPlan planWithFallbackFolder(SmartShareResolvedPlan plan, const std::string& fallbackFolder) {
    if (!plan.preset) plan.destinationFolder = fallbackFolder;
    return plan;
}

long long planPercentage(double score) {
    const double scaled = std::round(score * 100.0);
    if (!std::isfinite(scaled)) return 0;
    return static_cast<long long>(scaled);
}

std::string planCardSubtitle(const SmartShareResolvedPlan& plan) {
    // The folder as the plan holds it: a plan at the server root reads "/".
    std::string subtitle = "/" + plan.destinationFolder + " \u00B7 " + std::to_string(planPercentage(plan.score)) + "%";
    for (std::size_t i = 0; i < plan.evidence.size() && i < 2; ++i) subtitle += " \u00B7 " + plan.evidence[i];
    return subtitle;
}

std::string planApplyTitle(const SmartShareResolvedPlan& plan) { return "Use /" + plan.destinationFolder; }

}  // namespace tarvo::share
