/*
 * Links a draft's post-upload recipe to the shell scripts found in an uploaded archive, in both
 * directions. Writing: a chosen candidate gets a run line, bash './name', wrapped in a (cd --
 * folder && ...) subshell when it lies outside the working folder, plus a working-directory
 * choice. Reading: a draft selects candidates by its selectedScriptPaths when it has any, else by
 * matching its single-line command against each candidate's run line from the draft's folder.
 * draftTogglingShellCandidate reads the selection, edits the path list, then rewrites command and
 * folder from the result. CandidateSelector gives the same answers with a path index and a bounded
 * per-command cache.
 */
#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"

#include <algorithm>
#include <unordered_set>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactPathPieces.h"
#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

namespace {

// Used to refuse multi-line commands: a command that runs several scripts is only read back
// through the path list.
bool isSingleLine(std::string_view command) { return command.find('\n') == std::string_view::npos; }

}  // namespace

// The whole "./name" is quoted as one word, so a file name with spaces or quotes stays a single
// argument.
std::string scriptRunLine(const ArtifactShellCandidate& candidate) {
    return "bash " + shellQuoted("./" + candidate.filename);
}

// Example: from "a/b" to "a/c/d" shares one piece, so one ".." is followed by "c" and "d", giving
// "../c/d"; equal folders leave no pieces.
std::string relativeFolder(std::string_view from, std::string_view to) {
    const std::vector<std::string> a = artifactPathPieces(from);
    const std::vector<std::string> b = artifactPathPieces(to);
    std::size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    std::vector<std::string> pieces(a.size() - common, "..");
    pieces.insert(pieces.end(), b.begin() + static_cast<std::ptrdiff_t>(common), b.end());
    return artifactJoinPieces(pieces);
}

// The subshell keeps the cd from carrying over to later lines of a multi-line recipe, and "--"
// stops cd from reading a folder that starts with "-" as an option.
std::string scriptRunLine(const ArtifactShellCandidate& candidate, std::string_view workingFolder) {
    const std::string folder = relativeFolder(workingFolder, candidate.parent);
    if (folder.empty()) return scriptRunLine(candidate);
    return "(cd -- " + shellQuoted(folder) + " && " + scriptRunLine(candidate) + ")";
}

bool lineRunsCandidate(std::string_view line, const ArtifactShellCandidate& candidate, std::string_view workingFolder) {
    // The line must already be normalized by the caller; it is compared with the candidate's
    // normalized run line exactly.
    return normalizedCommand(scriptRunLine(candidate, workingFolder)) == line;
}

namespace {

// The value of the shell-quoted word at the start of text, as shellQuoted writes it, with the
// length it takes; nothing when text does not start with such a word.
std::optional<std::pair<std::string, std::size_t>> leadingQuotedWord(std::string_view text) {
    // Reads alternating '...' segments and the "'" escape. The escape is only accepted after a
    // first segment, because it is only ever written after one.
    std::string value;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\'') {
            const std::size_t end = text.find('\'', at + 1);
            // An unterminated quote means the text holds no complete word, so nothing is read.
            if (end == std::string_view::npos) return std::nullopt;
            value.append(text.substr(at + 1, end - at - 1));
            at = end + 1;
        } else if (at > 0 && text.substr(at, 3) == "\"'\"") {
            value += '\'';
            at += 3;
        } else {
            break;
        }
    }
    // Only the spelling shellQuoted gives the value counts: other quotings are typed by hand.
    if (at == 0 || shellQuoted(value) != text.substr(0, at)) return std::nullopt;
    return std::pair{std::move(value), at};
}

// The name in bash './<name>' when text is exactly that.
std::optional<std::string> nameOfRunLine(std::string_view text) {
    // Example: bash './run.sh' gives "run.sh"; bash './a/b.sh', bash './' and bash './x.sh' extra
    // all give nothing, because the path must be exactly "./" plus one name and nothing may follow
    // the word.
    constexpr std::string_view kBash = "bash ";
    if (!text::hasPrefix(text, kBash)) return std::nullopt;
    const auto word = leadingQuotedWord(text.substr(kBash.size()));
    if (!word || kBash.size() + word->second != text.size()) return std::nullopt;
    const std::string& path = word->first;
    if (!text::hasPrefix(path, "./") || path.size() == 2 || path.find('/', 2) != std::string::npos) {
        return std::nullopt;
    }
    return path.substr(2);
}

}  // namespace

// The line is trimmed first, then read as the plain form or as the (cd -- folder && ...) form. The
// prefix test comes before l.back(), so an empty line never reaches back().
std::optional<std::string> scriptNameRunBy(std::string_view line) {
    const std::string trimmed = text::trimmed(line);
    const std::string_view l = trimmed;
    if (auto name = nameOfRunLine(l)) return name;
    constexpr std::string_view kCd = "(cd -- ";
    constexpr std::string_view kAnd = " && ";
    if (!text::hasPrefix(l, kCd) || l.back() != ')') return std::nullopt;
    // Strips the "(cd -- " prefix and the closing ")", leaving the folder word, " && " and the run
    // line.
    const std::string_view rest = l.substr(kCd.size(), l.size() - kCd.size() - 1);
    const auto folder = leadingQuotedWord(rest);
    // An empty folder is rejected because scriptRunLine never writes a cd for the same folder.
    if (!folder || folder->first.empty() || rest.substr(folder->second, kAnd.size()) != kAnd) return std::nullopt;
    return nameOfRunLine(rest.substr(folder->second + kAnd.size()));
}

// Blank lines are skipped; an empty or all-blank command gives false, so at least one script line
// is needed.
bool runsOnlyScriptLines(std::string_view command) {
    bool any = false;
    for (const std::string& line : text::components(normalizedCommand(command), "\n")) {
        if (text::trimmed(line).empty()) continue;
        if (!scriptNameRunBy(line)) return false;
        any = true;
    }
    return any;
}

// A script at the archive root runs in the extracted folder; a nested one gets a custom path,
// kExtractPrefix plus its parent.
std::pair<PostUploadWorkingDirectory, std::string> workingDirectoryFor(const ArtifactShellCandidate& candidate) {
    if (candidate.parent.empty()) return {PostUploadWorkingDirectory::extractedFolder, ""};
    return {PostUploadWorkingDirectory::custom, std::string(kExtractPrefix) + candidate.parent};
}

// Every line is written relative to the first candidate's parent, the same folder
// workingDirectoryFor picks for it. Example: a.sh at the root and b.sh in "tools" give bash
// './a.sh', then a line with (cd -- "tools", quoted by shellQuoted) && bash './b.sh').
std::string recipeCommand(const ShellCandidates& candidates) {
    if (candidates.empty()) return "";
    const std::string& workingFolder = candidates.front().parent;
    std::string out;
    for (const auto& candidate : candidates) {
        if (!out.empty()) out += '\n';
        out += scriptRunLine(candidate, workingFolder);
    }
    return out;
}

// extractedFolder is the archive root, "". A custom path under kExtractPrefix gives its remainder
// inside the archive. The upload folder, or a custom path outside the archive, gives nothing,
// since no cd line could reach a candidate from there.
std::optional<std::string> recipeFolderInArchive(const Draft& draft) {
    switch (draft.deployWorkingDirectory) {
        case PostUploadWorkingDirectory::extractedFolder: return std::string();
        case PostUploadWorkingDirectory::custom: {
            const std::string custom = normalizeWorkingDirectoryPath(draft.deployCustomWorkingDirectory);
            if (!text::hasPrefix(custom, kExtractPrefix)) return std::nullopt;
            return custom.substr(kExtractPrefix.size());
        }
        case PostUploadWorkingDirectory::uploadFolder: return std::nullopt;
    }
    return std::nullopt;
}

// Both sides are normalized before comparing, so spelling differences that
// normalizeWorkingDirectoryPath removes do not break the fit.
bool candidateFitsWorkingDirectory(const ArtifactShellCandidate& candidate, const Draft& draft) {
    if (candidate.parent.empty()) return draft.deployWorkingDirectory == PostUploadWorkingDirectory::extractedFolder;
    return draft.deployWorkingDirectory == PostUploadWorkingDirectory::custom &&
           normalizeWorkingDirectoryPath(draft.deployCustomWorkingDirectory) ==
               normalizeWorkingDirectoryPath(std::string(kExtractPrefix) + candidate.parent);
}

namespace {

// The one-line command runs the candidate from the draft's working directory: by its run line
// where the candidate lies, or by the (cd -- ...) line from elsewhere in the archive.
bool commandLineRunsCandidate(const std::string& line, const ArtifactShellCandidate& candidate, const Draft& draft) {
    // The plain run line counts only when the draft's folder is the candidate's own folder.
    if (normalizedCommand(scriptRunLine(candidate)) == line && candidateFitsWorkingDirectory(candidate, draft)) {
        return true;
    }
    const std::optional<std::string> folder = recipeFolderInArchive(draft);
    // Otherwise the (cd -- ...) form from another folder in the archive. The non-empty check
    // leaves the same-folder case to the plain run line above, together with its folder test.
    return folder && !relativeFolder(*folder, candidate.parent).empty() && lineRunsCandidate(line, candidate, *folder);
}

}  // namespace

// A non-empty path list overrides the command entirely. Each path matches a candidate's path or
// relativePath ignoring case, the first candidate wins, and the result follows the path list's
// order with unmatched paths dropped.
ShellCandidates selectedArtifactCandidates(const Draft& draft, const ShellCandidates& shellCandidates) {
    ShellCandidates out;
    const std::vector<std::string> paths = normalizedScriptPathList(draft.selectedScriptPaths);
    if (!paths.empty()) {
        for (const auto& path : paths) {
            auto match = std::find_if(shellCandidates.begin(), shellCandidates.end(), [&](const auto& c) {
                return artifactEqualsIgnoringCase(c.path, path) || artifactEqualsIgnoringCase(c.relativePath, path);
            });
            if (match != shellCandidates.end()) out.push_back(*match);
        }
        return out;
    }
    const std::string command = normalizedCommand(draft.deployCommand);
    // A multi-line command, such as one recipeCommand wrote for several scripts, selects nothing
    // here; those drafts are read through their path list.
    if (command.empty() || !isSingleLine(command)) return out;
    for (const auto& candidate : shellCandidates) {
        if (commandLineRunsCandidate(command, candidate, draft)) out.push_back(candidate);
    }
    return out;
}

// Each candidate is indexed under its folded path and its folded relativePath, hence twice the
// size. emplace keeps the first index for a repeated key, so the earliest candidate wins, as in
// the first-match scan.
CandidateSelector::CandidateSelector(const ShellCandidates& shellCandidates) : candidates_(shellCandidates) {
    firstByFoldedPath_.reserve(candidates_.size() * 2);
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        firstByFoldedPath_.emplace(text::caseFolded(candidates_[i].path), i);
        firstByFoldedPath_.emplace(text::caseFolded(candidates_[i].relativePath), i);
    }
}

// The command result is memoized by command, working directory and custom directory: with an empty
// path list these are the only draft fields selectedArtifactCandidates reads.
ShellCandidates CandidateSelector::select(const Draft& draft) const {
    const std::vector<std::string> paths = normalizedScriptPathList(draft.selectedScriptPaths);
    if (!paths.empty()) {
        ShellCandidates out;
        for (const auto& path : paths) {
            auto found = firstByFoldedPath_.find(text::caseFolded(path));
            if (found != firstByFoldedPath_.end()) out.push_back(candidates_[found->second]);
        }
        return out;
    }
    std::string command = normalizedCommand(draft.deployCommand);
    if (command.empty() || !isSingleLine(command)) return {};
    CommandKey key{std::move(command), draft.deployWorkingDirectory, draft.deployCustomWorkingDirectory};
    auto known = byCommand_.find(key);
    if (known == byCommand_.end()) {
        // The selector lives as long as its candidates, and a command typed is a new one at
        // every keystroke: what is remembered stays bounded.
        if (byCommand_.size() >= 4096) byCommand_.clear();
        known = byCommand_.emplace(std::move(key), selectedArtifactCandidates(draft, candidates_)).first;
    }
    // Returns a copy of the cached vector, so callers cannot change the cache.
    return known->second;
}

// Only an unzip-then-run recipe runs scripts; otherwise no candidate shows as selected, whatever
// the paths or command hold.
bool isShellCandidateSelected(const ArtifactShellCandidate& candidate, const Draft& draft) {
    if (draft.postUploadAction != PostUploadAction::unzipThenRun) return false;
    const std::vector<std::string> paths = normalizedScriptPathList(draft.selectedScriptPaths);
    if (!paths.empty()) {
        return std::any_of(paths.begin(), paths.end(),
                           [&](const std::string& p) { return artifactEqualsIgnoringCase(p, candidate.path); });
    }
    const std::string command = normalizedCommand(draft.deployCommand);
    return !command.empty() && isSingleLine(command) && commandLineRunsCandidate(command, candidate, draft);
}

// Selected candidates come first, then others in list order up to a limit: 18 when expanded, at
// most 9 while under 3 are selected, else the selected count plus 3. Example: 20 candidates, 5
// selected, collapsed gives the 5 and 3 more. Paths are de-duplicated ignoring case, and selected
// ones beyond the limit are never cut.
ShellCandidates visibleEntryRailCandidates(const Draft& draft, const ShellCandidates& shellCandidates, bool expanded) {
    ShellCandidates rail;
    if (shellCandidates.empty()) return rail;
    std::unordered_set<std::string> onRail;
    for (const auto& candidate : selectedArtifactCandidates(draft, shellCandidates)) {
        if (onRail.insert(artifactLowercased(candidate.path)).second) rail.push_back(candidate);
    }
    std::size_t limit = 0;
    if (expanded) {
        limit = 18;
    } else if (rail.size() < 3) {
        limit = std::min<std::size_t>(shellCandidates.size(), 9);
    } else {
        limit = rail.size() + 3;
    }
    for (const auto& candidate : shellCandidates) {
        if (rail.size() >= limit) break;
        if (onRail.insert(artifactLowercased(candidate.path)).second) rail.push_back(candidate);
    }
    return rail;
}

std::vector<std::string> candidatePaths(const ShellCandidates& candidates) {
    std::vector<std::string> out;
    out.reserve(candidates.size());
    for (const auto& c : candidates) out.push_back(c.path);
    return out;
}

// Candidates without a fingerprint are skipped, so positions here need not line up with the
// candidate list.
std::vector<std::string> candidateFingerprints(const ShellCandidates& candidates) {
    std::vector<std::string> out;
    for (const auto& c : candidates) {
        if (c.fingerprint) out.push_back(*c.fingerprint);
    }
    return out;
}

// Known scripts come first, in candidate order and spelled as the candidate spells them. Paths
// matching no candidate follow in their given order. Example: ["B.sh", "zz.sh", "a.sh"] with
// candidates a.sh and b.sh gives a.sh, b.sh, zz.sh.
std::vector<std::string> orderedScriptPaths(const std::vector<std::string>& paths,
                                            const ShellCandidates& shellCandidates) {
    const std::vector<std::string> normalized = normalizedScriptPathList(paths);
    std::unordered_set<std::string> wanted;
    for (const auto& p : normalized) wanted.insert(artifactLowercased(p));

    std::vector<std::string> out;
    std::unordered_set<std::string> known;
    for (const auto& candidate : shellCandidates) {
        std::string lower = artifactLowercased(candidate.path);
        if (wanted.count(lower) != 0) {
            out.push_back(candidate.path);
            known.insert(std::move(lower));
        }
    }
    for (const auto& p : normalized) {
        if (known.count(artifactLowercased(p)) == 0) out.push_back(p);
    }
    return out;
}

Draft draftTogglingShellCandidate(const Draft& snapshot, const ArtifactShellCandidate& candidate,
                                  const ShellCandidates& shellCandidates) {
    std::vector<std::string> paths = normalizedScriptPathList(snapshot.selectedScriptPaths);
    // A draft that selects by command alone has its first match turned into a path, so toggling
    // adds to that script instead of replacing it.
    if (paths.empty()) {
        const ShellCandidates byCommand = selectedArtifactCandidates(snapshot, shellCandidates);
        if (!byCommand.empty()) paths.push_back(byCommand.front().path);
    }
    auto listed = std::find_if(paths.begin(), paths.end(),
                               [&](const std::string& p) { return artifactEqualsIgnoringCase(p, candidate.path); });
    if (listed != paths.end()) {
        paths.erase(listed);
    } else {
        paths.push_back(candidate.path);
    }
    paths = orderedScriptPaths(paths, shellCandidates);

    Draft next = snapshot;
    // Scripts only run after an upload, so the toggle always switches the draft to upload.
    next.action = ShareAction::upload;
    next.selectedScriptPaths = paths;
    // With no path left the command of the snapshot must not bring a script back: removing the
    // last chip always turns the scripts off.
    const ShellCandidates selected =
        paths.empty() ? ShellCandidates{} : selectedArtifactCandidates(next, shellCandidates);
    if (selected.empty()) {
        // With no script left, the recipe falls back to a plain unzip at the archive root with no
        // command.
        next.postUploadAction = PostUploadAction::unzip;
        next.deployWorkingDirectory = PostUploadWorkingDirectory::extractedFolder;
        next.deployCustomWorkingDirectory = "";
        next.deployCommand = "";
    } else {
        next.postUploadAction = PostUploadAction::unzipThenRun;
        // The folder comes from the first selected candidate, the same base recipeCommand writes
        // its lines against, so the command and the folder agree.
        std::tie(next.deployWorkingDirectory, next.deployCustomWorkingDirectory) =
            workingDirectoryFor(selected.front());
        next.deployCommand = recipeCommand(selected);
    }
    return next;
}

}  // namespace tarvo::share
