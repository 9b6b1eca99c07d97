/*
 * Decides when a remembered recipe no longer fits the artifact being shared and has to be cleared,
 * and when scripts may be chosen automatically from run history or from a matched preset. Commands
 * are judged line by line: a line that runs a script, as scriptNameRunBy reads it, must name a
 * file among the candidates, or else the command is stale. CommandMatcher caches that verdict per
 * command text, and recipeClearedIfStale applies one rule either directly or through a matcher.
 * authoritativeAutomaticCandidate and authoritativeAutomaticScriptSet answer only when recorded
 * successes, leads and evidence clear the k* thresholds, and draftBySelecting writes a chosen set
 * into a draft.
 */
#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"

#include <algorithm>
#include <unordered_set>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactPathPieces.h"
#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

namespace {

// The non-empty lines of a normalised command, each trimmed.
std::vector<std::string> commandLines(std::string_view command) {
    std::vector<std::string> out;
    // Blank lines are dropped, so a command of only blank lines has no lines and counts as fitting
    // any candidates.
    for (const std::string& piece : text::components(normalizedCommand(command), "\n")) {
        std::string line = text::trimmed(piece);
        if (!line.empty()) out.push_back(std::move(line));
    }
    return out;
}

// The candidate's run line is normalised like the command, so isRunLineOf compares texts in the
// same form.
std::string runLineOf(const ArtifactShellCandidate& candidate) { return normalizedCommand(scriptRunLine(candidate)); }

bool isRunLineOf(std::string_view line, const ArtifactShellCandidate& candidate) {
    return runLineOf(candidate) == line;
}

// "/srv/app/ " and "srv/app" both become "srv/app".
std::string trimmedFolder(std::string_view path) { return text::trimmingCharacters(text::trimmed(path), "/"); }

// Whether a line of the command runs a script, as the share writes it, that `held` says the
// project does not hold.
template <class Held>
bool namesMissingScript(std::string_view command, Held held) {
    for (const std::string& line : commandLines(command)) {
        // A line that runs no script, such as "make", never makes the command stale; only a named
        // script that is not held does.
        const std::optional<std::string> name = scriptNameRunBy(line);
        if (name && !held(*name)) return true;
    }
    return false;
}

}  // namespace

bool commandMatchesCandidates(std::string_view command, const ShellCandidates& candidates) {
    return !namesMissingScript(command, [&](const std::string& name) {
        // Names are compared exactly, case included, against each candidate's filename.
        return std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c.filename == name; });
    });
}

bool CommandMatcher::matches(const std::string& command) const {
    // Typing a command asks for a new one at every keystroke; what is remembered stays bounded.
    constexpr std::size_t kRemembered = 4096;
    // A remembered command answers without rescanning; the cache is emptied whole when full rather
    // than trimmed one entry at a time.
    if (auto known = known_.find(command); known != known_.end()) return known->second;
    if (known_.size() >= kRemembered) known_.clear();
    // The name set is built once, on the first miss, from candidates_; named_ keeps later calls
    // from rebuilding it.
    if (!named_) {
        for (const auto& c : candidates_) names_.insert(c.filename);
        named_ = true;
    }
    const bool fits = !namesMissingScript(command, [&](const std::string& name) { return names_.count(name) != 0; });
    known_.emplace(command, fits);
    return fits;
}

bool deployCommandMatchesCurrentArtifact(std::string_view command, const ArtifactInsight& insight) {
    return commandMatchesCandidates(command, insight.shellCandidates);
}

bool runsTypedCommand(const Draft& draft) {
    const std::string command = normalizedCommand(draft.deployCommand);
    // True only for an upload whose action runs a command and whose command holds something
    // besides script run lines, that is, text the person typed.
    return draft.action == ShareAction::upload && runsCommand(draft.postUploadAction) && !command.empty() &&
           !runsOnlyScriptLines(command);
}

// Takes the draft by value, so the caller's copy is untouched; the recipe goes back to no action
// run from the upload folder.
Draft draftClearingRecipe(Draft draft) {
    draft.postUploadAction = PostUploadAction::none;
    draft.deployWorkingDirectory = PostUploadWorkingDirectory::uploadFolder;
    draft.deployCustomWorkingDirectory.clear();
    draft.deployCommand.clear();
    draft.selectedScriptPaths.clear();
    return draft;
}

std::optional<Draft> staleRecipeCleared(const Draft& draft, const ArtifactInsight& insight, bool userTouchedRecipe) {
    // Nothing is cleared while the person has edited the recipe, while the scan is unfinished or
    // when it found no base scripts, since there is then nothing to compare against.
    if (userTouchedRecipe || !insight.state.is(ArtifactInsightState::Case::ready) ||
        insight.baseShellCandidates.empty()) {
        return std::nullopt;
    }
    if (normalizedCommand(draft.deployCommand).empty()) return std::nullopt;
    // This check uses insight.shellCandidates, while the gate above tests baseShellCandidates.
    if (deployCommandMatchesCurrentArtifact(draft.deployCommand, insight)) return std::nullopt;
    return draftClearingRecipe(draft);
}

namespace {

// The rule of recipeClearedIfStale, with the fit to the base candidates answered by fits.
template <class Fits>
Draft clearedIfStale(const Draft& draft, const std::string& serverID, const ArtifactInsight& insight,
                     const std::set<std::string>& manuallyEditedRecipeServerIDs, Fits fits) {
    // The per-server set protects a recipe edited by hand on that server; unlike
    // staleRecipeCleared, this returns the draft unchanged rather than nothing.
    if (manuallyEditedRecipeServerIDs.count(serverID) != 0 || !insight.state.is(ArtifactInsightState::Case::ready) ||
        insight.baseShellCandidates.empty() || normalizedCommand(draft.deployCommand).empty() ||
        fits(draft.deployCommand)) {
        return draft;
    }
    return draftClearingRecipe(draft);
}

}  // namespace

Draft recipeClearedIfStale(const Draft& draft, const std::string& serverID, const ArtifactInsight& insight,
                           const std::set<std::string>& manuallyEditedRecipeServerIDs) {
    // One draft: matched directly, without the matcher's tables.
    return clearedIfStale(draft, serverID, insight, manuallyEditedRecipeServerIDs, [&](const std::string& command) {
        return commandMatchesCandidates(command, insight.baseShellCandidates);
    });
}

Draft recipeClearedIfStale(const Draft& draft, const std::string& serverID, const ArtifactInsight& insight,
                           const std::set<std::string>& manuallyEditedRecipeServerIDs, const CommandMatcher& base) {
    // Same rule, with the fit answered by a matcher built over the base candidates, for callers
    // checking many commands.
    return clearedIfStale(draft, serverID, insight, manuallyEditedRecipeServerIDs,
                          [&](const std::string& command) { return base.matches(command); });
}

std::optional<ArtifactShellCandidate> authoritativeAutomaticCandidate(const ArtifactRecommendationResponse& response,
                                                                      const ShellCandidates& baseShellCandidates) {
    const auto& recommendations = response.recommendations;
    if (recommendations.empty()) return std::nullopt;
    const ArtifactCandidateRecommendation& top = recommendations.front();
    // The top entry needs at least one success and more successes than failures: 3 successes
    // against 3 failures gives nothing.
    if (top.successfulRunCount < 1 || top.failedRunCount >= top.successfulRunCount) return std::nullopt;

    const std::string topRelative = top.relativePath.value_or("");
    // The top recommendation is found among the base scripts by full or relative path, ignoring
    // case; if it is not there, nothing is chosen.
    auto match = std::find_if(baseShellCandidates.begin(), baseShellCandidates.end(), [&](const auto& c) {
        return artifactEqualsIgnoringCase(c.path, top.scriptPath) ||
               artifactEqualsIgnoringCase(c.relativePath, topRelative);
    });
    if (match == baseShellCandidates.end()) return std::nullopt;
    const ArtifactShellCandidate& chosen = *match;

    // Vouched means the server itself chose autoSelect on an exact match.
    const bool vouched = response.decision == ArtifactSelectionKind::autoSelect && response.exactMatch;
    // The runner-up is the first later entry with any success; entries that never succeeded do not
    // compete.
    auto second = std::find_if(recommendations.begin() + 1, recommendations.end(),
                               [](const auto& r) { return r.successfulRunCount > 0; });
    // Without a vouch, the top entry needs at least kAutomaticRunCountLead successes, a lead of
    // that many over the runner-up when there is one, and a score lead of kAutomaticScoreLead; a
    // vouch overrides the lead checks.
    if (top.successfulRunCount < kAutomaticRunCountLead) return vouched ? std::optional(chosen) : std::nullopt;
    if (second == recommendations.end()) return chosen;
    if (top.successfulRunCount - second->successfulRunCount < kAutomaticRunCountLead) {
        return vouched ? std::optional(chosen) : std::nullopt;
    }
    if (vouched || top.score - second->score >= kAutomaticScoreLead) return chosen;
    return std::nullopt;
}

ShellCandidates candidatesMatchingPreset(const SmartSharePreset& preset, const ShellCandidates& baseShellCandidates) {
    ShellCandidates out;
    std::unordered_set<std::string> kept;
    bool found = false;
    // found is set even when the path repeats, so a duplicate match still skips the command pass;
    // kept drops repeats by lowercased path.
    auto take = [&](const ArtifactShellCandidate& c) {
        found = true;
        if (kept.insert(artifactLowercased(c.path)).second) out.push_back(c);
    };
    auto firstWhere = [&](auto pred) -> const ArtifactShellCandidate* {
        auto it = std::find_if(baseShellCandidates.begin(), baseShellCandidates.end(), pred);
        return it == baseShellCandidates.end() ? nullptr : &*it;
    };

    // The single-path field counts only when the list is empty, and the same holds for
    // fingerprints below.
    std::vector<std::string> paths = preset.selectedScriptPaths;
    if (paths.empty() && preset.selectedScriptPath) paths.push_back(*preset.selectedScriptPath);
    for (const auto& path : normalizedScriptPathList(paths)) {
        if (auto c = firstWhere([&](const auto& c) {
                return artifactEqualsIgnoringCase(c.path, path) || artifactEqualsIgnoringCase(c.relativePath, path);
            })) {
            take(*c);
        }
    }
    std::vector<std::string> fingerprints = preset.selectedScriptFingerprints;
    if (fingerprints.empty() && preset.selectedScriptFingerprint)
        fingerprints.push_back(*preset.selectedScriptFingerprint);
    for (const auto& fingerprint : normalizedScriptPathList(fingerprints)) {
        // Fingerprints must match exactly; a candidate without one never matches.
        if (auto c = firstWhere([&](const auto& c) { return c.fingerprint && *c.fingerprint == fingerprint; }))
            take(*c);
    }
    // Any match by path or fingerprint decides, and the command is not looked at.
    if (found) return out;

    // The command pass: each line must run a script where the preset's working directory puts it.
    const auto action = fromRawValue<PostUploadAction>(preset.postUploadActionRaw).value_or(PostUploadAction::none);
    auto directory = fromRawValue<PostUploadWorkingDirectory>(preset.workingDirectoryRaw);
    if (!directory) directory = effectiveRunFolder(action, PostUploadWorkingDirectory::extractedFolder);
    const std::string custom = normalizeWorkingDirectoryPath(preset.customWorkingDirectory);
    std::optional<std::string> folder;  // the working folder inside the archive
    // folder is "" for the archive root, the part after kExtractPrefix for a custom path inside
    // the extraction, and absent otherwise, which rules out relative matches.
    if (*directory == PostUploadWorkingDirectory::extractedFolder) {
        folder = "";
    } else if (*directory == PostUploadWorkingDirectory::custom && text::hasPrefix(custom, kExtractPrefix)) {
        folder = custom.substr(kExtractPrefix.size());
    }
    auto fits = [&](const ArtifactShellCandidate& c) {
        switch (*directory) {
            // A run in the upload folder never places a script from the archive.
            case PostUploadWorkingDirectory::uploadFolder: return false;
            case PostUploadWorkingDirectory::extractedFolder: return c.parent.empty();
            case PostUploadWorkingDirectory::custom:
                return normalizeWorkingDirectoryPath(std::string(kExtractPrefix) + c.parent) == custom;
        }
        return false;
    };
    for (const auto& line : commandLines(preset.deployCommand)) {
        if (auto c = firstWhere([&](const auto& c) {
                if (isRunLineOf(line, c) && fits(c)) return true;
                // Otherwise a line may reach the script by a relative path from the working
                // folder, when relativeFolder gives one and lineRunsCandidate accepts the line.
                return folder && !relativeFolder(*folder, c.parent).empty() && lineRunsCandidate(line, c, *folder);
            })) {
            take(*c);
        }
    }
    return out;
}

ShellCandidates authoritativeAutomaticScriptSet(const ArtifactRecommendationResponse& response,
                                                const std::optional<SmartShareResolvedPlan>& plan,
                                                const ShellCandidates& baseShellCandidates) {
    // Only a plan scoring at least kAutomaticPlanScoreMinimum and carrying a preset is considered.
    if (!plan || plan->score < kAutomaticPlanScoreMinimum || !plan->preset) return {};
    ShellCandidates candidates = candidatesMatchingPreset(*plan->preset, baseShellCandidates);
    // A set means two or more scripts.
    if (candidates.size() < 2) return {};
    // Without an exact match from the server, the plan's evidence must name one of these identity
    // checks.
    if (!response.exactMatch) {
        static const std::vector<std::string> identity = {"exact tree match", "script contents match",
                                                          "same script byteprint"};
        const bool named = std::any_of(plan->evidence.begin(), plan->evidence.end(), [](const std::string& e) {
            return std::find(identity.begin(), identity.end(), e) != identity.end();
        });
        if (!named) return {};
    }
    for (const auto& c : candidates) {
        auto rec = std::find_if(response.recommendations.begin(), response.recommendations.end(), [&](const auto& r) {
            return artifactEqualsIgnoringCase(r.scriptPath, c.path) ||
                   (r.relativePath && artifactEqualsIgnoringCase(*r.relativePath, c.relativePath));
        });
        // One script with too few successes, or with no more successes than failures, drops the
        // whole set.
        if (rec == response.recommendations.end() || rec->successfulRunCount < kAutomaticSetRunsPerScript ||
            rec->successfulRunCount <= rec->failedRunCount) {
            return {};
        }
    }
    return candidates;
}

Draft draftBySelecting(const ShellCandidates& candidates, const Draft& draft, const std::string& serverID) {
    // An empty selection leaves the draft as it was.
    if (candidates.empty()) return draft;
    Draft next = draft;
    next.serverId = serverID;
    next.action = ShareAction::upload;
    next.postUploadAction = PostUploadAction::unzipThenRun;
    // The working directory follows the first candidate alone, and the whole set goes into the
    // command and the selected paths.
    std::tie(next.deployWorkingDirectory, next.deployCustomWorkingDirectory) = workingDirectoryFor(candidates.front());
    next.deployCommand = recipeCommand(candidates);
    next.selectedScriptPaths = normalizedScriptPathList(candidatePaths(candidates));
    return next;
}

std::vector<ArtifactDestinationRecommendation> destinationSuggestions(
    const std::vector<ArtifactDestinationRecommendation>& destinations, std::string_view currentDestination) {
    const std::string current = trimmedFolder(currentDestination);
    std::vector<ArtifactDestinationRecommendation> out;
    for (const auto& d : destinations) {
        // Only destinations equal to the current one after trimming are dropped, and the rest keep
        // their order.
        if (trimmedFolder(d.path) != current) out.push_back(d);
    }
    return out;
}

}  // namespace tarvo::share
