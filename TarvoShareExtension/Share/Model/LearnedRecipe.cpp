/*
 * Turns the draft that started a recipe, the folder it used and the scripts selected into one
 * SmartShareLearnedRecipe. The draft's choices are stored as their raw string values, and the
 * selection is recorded twice: the first candidate as the single script, and every candidate in
 * the lists.
 */
#include "TarvoShareExtension/Share/Model/LearnedRecipe.h"

#include "TarvoShareExtension/Share/Model/ShareChoices.h"

namespace tarvo::share {

std::vector<std::string> recordedScriptPaths(const ShellCandidates& selected) {
    std::vector<std::string> paths;
    paths.reserve(selected.size());
    // A candidate with no path inside the archive is recorded by its path, so each selected
    // candidate gives one entry, in selection order.
    for (const auto& c : selected) paths.push_back(c.relativePath.empty() ? c.path : c.relativePath);
    return paths;
}

SmartShareLearnedRecipe learnedRecipe(const std::string& serverID, const Draft& draft, const std::string& folder,
                                      const ShellCandidates& selected) {
    SmartShareLearnedRecipe recipe;
    recipe.serverID = serverID;
    recipe.draftFolder = folder;
    recipe.draftPostAction = std::string(rawValue(draft.postUploadAction));
    recipe.workingDirectory = std::string(rawValue(draft.deployWorkingDirectory));
    recipe.customWorkingDirectory = draft.deployCustomWorkingDirectory;
    recipe.deployCommand = draft.deployCommand;
    // Only with a selection are the single-script fields set, from the first candidate; with none
    // they keep the recipe's defaults.
    if (!selected.empty()) {
        recipe.selectedScriptPath = selected.front().relativePath;
        recipe.selectedScriptFingerprint = selected.front().fingerprint;
    }
    recipe.selectedScriptPaths = recordedScriptPaths(selected);
    recipe.selectedScriptFingerprints = candidateFingerprints(selected);
    return recipe;
}

}  // namespace tarvo::share
