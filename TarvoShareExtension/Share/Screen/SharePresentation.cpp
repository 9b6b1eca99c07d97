/*
 * Turns plain values from the share screen's state into the strings its controls show. Every
 * function here is pure: the screen's reading code gathers the facts (PayloadFacts, DockFacts,
 * drafts, candidates) and passes them in. Most titles go through compactArtifactTitle, and lengths
 * and cuts are counted in user-perceived characters through the platform text helpers. Parts are
 * joined with kPartSeparator and payload-to-target steps with kArrow, so texts built by different
 * functions read alike.
 */
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"

#include <algorithm>
#include <limits>

#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "TarvoShareExtension/Share/Model/ServerChoice.h"
#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"
#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

namespace {

// Adds "s" for any count but 1, so 0 gives "0 servers" and 2 gives "2 servers".
std::string plural(std::size_t n, std::string_view word) {
    std::string out = std::to_string(n) + " " + std::string(word);
    if (n != 1) out += "s";
    return out;
}

std::string itemCountText(std::size_t n) { return n == 1 ? "1 item" : std::to_string(n) + " items"; }

// The last n characters of s (all of s when it has fewer).
std::string suffixGraphemes(std::string_view s, std::size_t n) {
    // Measures the prefix that comes before the last n characters and uses its byte length as the
    // offset, so the cut falls on a character boundary and not inside a multi-byte sequence. For
    // example, with 30 characters and n = 12, it skips the bytes of the first 18.
    const std::size_t total = text::graphemeCount(s);
    if (total <= n) return std::string(s);
    return std::string(s.substr(text::prefixGraphemes(s, total - n).size()));
}

}  // namespace

// With limit 44, a 60-character text keeps its first 21 and last 21 characters around "…", giving
// 43. The floor of 12 means a small limit can still give a result longer than the limit.
std::string compactArtifactTitle(std::string_view raw, std::size_t limit) {
    const std::string s = text::trimmed(raw);
    if (s.empty()) return "Artifact";
    if (text::graphemeCount(s) <= limit) return s;
    // The zero check keeps limit - 1 from wrapping around in unsigned arithmetic.
    const std::size_t half = std::max<std::size_t>(12, limit == 0 ? 0 : (limit - 1) / 2);
    return text::prefixGraphemes(s, half) + std::string(kEllipsis) + suffixGraphemes(s, half);
}

// Takes only the fields the hero header needs from the insight, and moves the suggested names in
// as they are.
PayloadFacts payloadFacts(const ArtifactInsight& insight, std::vector<std::optional<std::string>> suggestedNames) {
    PayloadFacts p;
    p.rootFolder = insight.rootFolder;
    p.filename = insight.filename;
    p.entryCount = insight.entryCount;
    p.totalUncompressedBytes = insight.totalUncompressedBytes;
    p.suggestedNames = std::move(suggestedNames);
    return p;
}

// Null and blank suggested names are skipped. With no suggested names at all, the result is "0
// items".
std::string payloadDisplayTitle(const PayloadFacts& p) {
    if (p.rootFolder) {
        if (std::string root = text::trimmed(*p.rootFolder); !root.empty()) return compactArtifactTitle(root, 44);
    }
    if (std::string name = text::trimmed(p.filename); !name.empty()) return compactArtifactTitle(name, 44);
    for (const auto& suggested : p.suggestedNames) {
        if (!suggested) continue;
        if (std::string name = text::trimmed(*suggested); !name.empty()) return compactArtifactTitle(name, 44);
    }
    if (p.suggestedNames.size() == 1) return "Shared item";
    return std::to_string(p.suggestedNames.size()) + " items";
}

// An entry count of 1 or more means the payload's entries were listed, so the line speaks of files
// rather than shared items.
std::string payloadSizeLine(const PayloadFacts& p) {
    if (p.entryCount >= 1) {
        std::string size = "size unknown";
        if (p.totalUncompressedBytes != 0) {
            // The byte total is unsigned, but the formatter is given a signed 64-bit count.
            // Clamping first keeps a total above the signed maximum from turning negative in the
            // cast.
            constexpr auto cap = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            const auto bytes = static_cast<std::int64_t>(std::min(p.totalUncompressedBytes, cap));
            size = platform::ByteCountFormatter::string(bytes, platform::ByteCountFormatter::CountStyle::file);
        }
        // "files" stays plural, also for one entry.
        return std::to_string(p.entryCount) + " files" + std::string(kPartSeparator) + size;
    }
    // ShareReading resizes suggestedNames to the item count before calling, so this counts the
    // shared items.
    return itemCountText(p.suggestedNames.size());
}

// The Safari and Files checks are case-sensitive substring matches on the trimmed identifier.
// Otherwise the last non-empty dot component is used: "com.example.my-app" gives "my app", and a
// trailing dot is ignored.
std::string friendlySourceLabel(const std::optional<std::string>& sourceBundleID) {
    const std::string id = text::trimmed(sourceBundleID.value_or(""));
    if (id.empty()) return "";
    if (id.find("mobilesafari") != std::string::npos) return "Safari";
    if (id.find("com.apple.Files") != std::string::npos || id.find("FileProvider") != std::string::npos) {
        return "Files";
    }
    std::string last;
    for (const auto& piece : text::components(id, ".")) {
        if (!piece.empty()) last = piece;
    }
    // An identifier with no non-empty component, such as "...", is shown unchanged.
    if (last.empty()) return id;
    return text::replacingOccurrences(last, "-", " ");
}

// The separator is added only between kept parts, so a blank first part, such as an unknown
// source, leaves no leading " · ".
std::string joinedNonEmptyParts(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& raw : parts) {
        const std::string part = text::trimmed(raw);
        if (part.empty()) continue;
        if (!out.empty()) out += kPartSeparator;
        out += part;
    }
    return out;
}

// The fallback uses the active server's label even when its id differs from serverId.
std::string serverLabel(const std::vector<ServerProfile>& servers, std::string_view serverId,
                        const std::optional<ServerProfile>& activeServer) {
    for (const auto& s : servers) {
        if (s.id == serverId) return s.displayLabel();
    }
    if (activeServer) return activeServer->displayLabel();
    return "No server";
}

// A linked deployment takes precedence over the server mode. The multi-server form counts the
// targets with plural.
std::string heroTitleLine(std::string_view payloadTitle, bool linked, ServerMode mode, std::string_view label,
                          std::size_t countedSelected) {
    const std::string base(payloadTitle);
    if (linked) return "Deploy" + std::string(kPartSeparator) + base;
    if (mode == ServerMode::single) return base + std::string(kArrow) + std::string(label);
    return base + std::string(kArrow) + plural(countedSelected, "server");
}

// Blanks are trimmed before slashes, so " /a/b/ " gives "/a/b", while "/" or "  " gives emptyText.
std::string destinationText(std::string_view destFolder, std::string_view emptyText) {
    const std::string folder = text::trimmingCharacters(text::trimmed(destFolder), "/");
    if (folder.empty()) return std::string(emptyText);
    return "/" + folder;
}

std::string firstCommandLine(std::string_view command) {
    const std::string normalized = normalizedCommand(command);
    if (normalized.empty()) return "";
    const auto lines = text::splitLines(normalized);
    return lines.empty() ? std::string() : lines.front();
}

// Only an upload whose post-upload action runs a command has a script to summarise. Selected
// candidates come before the typed command.
std::optional<std::string> compactScriptSummary(const Draft& draft,
                                                const std::vector<ArtifactShellCandidate>& selected) {
    if (draft.action != ShareAction::upload || !runsCommand(draft.postUploadAction)) return std::nullopt;
    if (selected.size() >= 2) return std::to_string(selected.size()) + " scripts selected";
    if (selected.size() == 1) return candidateDisplayName(selected.front());
    const std::string line = firstCommandLine(draft.deployCommand);
    if (line.empty()) return "script not selected";
    // Lines of up to 88 characters pass whole. From 89 on, the line keeps its first 85 characters
    // and "…", giving 86.
    if (text::graphemeCount(line) >= 89) return text::prefixGraphemes(line, 85) + std::string(kEllipsis);
    return line;
}

// This is called only for uploads that run a command. An empty command reads "auto command".
std::string compactAdvancedSummary(const Draft& draft) {
    const std::string_view folder =
        runFolderTitle(effectiveRunFolder(draft.postUploadAction, draft.deployWorkingDirectory));
    const std::string line = firstCommandLine(draft.deployCommand);
    return std::string(folder) + std::string(kPartSeparator) +
           (line.empty() ? std::string("auto command") : compactArtifactTitle(line, 42));
}

// Six labels with limit 4 give four labels and "+2 more", five entries in all.
std::vector<std::string> selectedServerLabels(std::vector<std::string> labels, std::size_t limit) {
    if (labels.size() <= limit) return labels;
    const std::size_t rest = labels.size() - limit;
    labels.resize(limit);
    labels.push_back("+" + std::to_string(rest) + " more");
    return labels;
}

// Titles are compared exactly, including case, with a linear search. ["Upload", "Upload + Run",
// "Upload"] gives Upload → 2 and Upload + Run → 1, in order of first appearance.
std::vector<ActionCount> countActions(const std::vector<std::string>& titles) {
    std::vector<ActionCount> counts;
    for (const auto& title : titles) {
        auto it = std::find_if(counts.begin(), counts.end(), [&](const ActionCount& c) { return c.title == title; });
        if (it == counts.end()) {
            counts.push_back({title, 1});
        } else {
            ++it->servers;
        }
    }
    return counts;
}

std::string actionCountsText(const std::vector<ActionCount>& counts) {
    std::string out;
    for (const auto& c : counts) {
        if (!out.empty()) out += kPartSeparator;
        out += c.title + std::string(kArrow) + std::to_string(c.servers);
    }
    return out;
}

// The linked case comes first, then single mode. In multi mode the line names the one shared
// action, or the draft's own when no servers are counted.
std::string dockSummaryLine(const DockFacts& f) {
    std::string out = f.payloadTitle;
    if (f.linked)
        return out + std::string(kPartSeparator) + "deploy exact" + std::string(kArrow) +
               plural(f.linkedTargetCount, "target");
    out += kPartSeparator;
    if (f.mode == ServerMode::single) return out + f.draftActionTitle + std::string(kArrow) + f.serverLabel;
    // The servers do different things: the line says which, counted, never one server's action
    // for all of them.
    if (f.selectedActions.size() > 1) return out + actionCountsText(f.selectedActions);
    const std::string& title = f.selectedActions.empty() ? f.draftActionTitle : f.selectedActions.front().title;
    // With one distinct action, the count is countedSelected, the number of targets, not the
    // ActionCount's own servers field.
    return out + title + std::string(kArrow) + plural(f.countedSelected, "server");
}

// The single-mode line is server, destination ("server root" when blank) and script. The
// multi-mode line is only the capped list of server labels.
std::string dockDetailLine(const DockFacts& f) {
    if (f.linked) return "Exact targets are verified from NVK metadata.";
    if (f.mode == ServerMode::single) {
        // An emit shows the type's default kind, not the draft's own.
        const std::string script = f.scriptSummary ? *f.scriptSummary : (f.upload ? "no script" : f.defaultKind);
        return f.serverLabel + std::string(kPartSeparator) + destinationText(f.destFolder, "server root") +
               std::string(kPartSeparator) + script;
    }
    std::string joined;
    for (const auto& label : f.selectedLabels) {
        if (!joined.empty()) joined += kPartSeparator;
        joined += label;
    }
    return joined.empty() ? std::string("No server selected.") : joined;
}

// Any mode other than multi takes the draft's own title. In multi mode, servers that agree give,
// for example, "Upload → 3".
std::string sendButtonTitle(const Draft& draft, bool linked, ServerMode mode, std::size_t targetCount,
                            const std::vector<ActionCount>& selectedActions) {
    if (linked) return "Deploy " + plural(targetCount, "target");
    if (mode != ServerMode::multi) return actionTitle(draft);
    if (selectedActions.size() > 1) return actionCountsText(selectedActions);
    const std::string base = selectedActions.empty() ? actionTitle(draft) : selectedActions.front().title;
    return base + std::string(kArrow) + std::to_string(targetCount);
}

// sendServers decides the selected group and its order. The listed set then serves both to skip
// those servers and to drop a second profile with an id already seen.
ServerGroups groupServers(const std::vector<ServerProfile>& servers, const std::set<std::string>& selected,
                          const std::function<bool(const ServerProfile&)>& hasRecommendation) {
    ServerGroups g;
    // The selected ones as a multi-server send goes to them; each other server once too.
    g.selected = sendServers(servers, ServerMode::multi, selected, std::nullopt);
    std::set<std::string> listed;
    for (const auto& s : g.selected) listed.insert(s.id);
    for (const auto& s : servers) {
        // insert reports false when the id is already listed, as a selected server or an earlier
        // duplicate.
        if (!listed.insert(s.id).second) continue;
        // Without a predicate, every unselected server is quiet.
        if (hasRecommendation && hasRecommendation(s)) {
            g.recommended.push_back(s);
        } else {
            g.quiet.push_back(s);
        }
    }
    return g;
}

// Unlike the dock's detail line, this prefers the draft's own kind and falls back to defaultKind
// only when that kind is empty.
std::string serverContextText(const Draft& draft, bool includeScript, const std::optional<std::string>& scriptSummary,
                              std::string_view defaultKind) {
    std::string out = destinationText(draft.destFolder, "root");
    if (!includeScript) return out;
    std::string script;
    if (scriptSummary) {
        script = *scriptSummary;
    } else if (draft.action == ShareAction::upload) {
        script = "no script";
    } else {
        script = draft.kind.empty() ? std::string(defaultKind) : draft.kind;
    }
    return out + std::string(kPartSeparator) + script;
}

// Emit drafts show "Emit" as the recipe. A recipe that runs no command shows "—" for its run
// folder.
std::vector<std::string> serverDetailLines(const Draft& draft, const std::optional<std::string>& scriptSummary) {
    std::string recipe = draft.action == ShareAction::emit ? "Emit" : recipeActionTitle(draft.postUploadAction);
    std::string runIn = "\u2014";
    if (runsCommand(draft.postUploadAction)) {
        runIn = runFolderTitle(effectiveRunFolder(draft.postUploadAction, draft.deployWorkingDirectory));
    }
    return {
        "Destination: " + destinationText(draft.destFolder, "server root"),
        "Entry: " + scriptSummary.value_or("none"),
        "Recipe: " + recipe,
        "Run in: " + runIn,
        std::string("Notify: ") + (draft.notificationPolicy.events.empty() ? "off" : "on"),
    };
}

// The match is a case-sensitive prefix, so "failed" in lower case, or "Failed" later in the text,
// is not drawn red.
bool runStateIsFailure(std::string_view runState) { return text::hasPrefix(runState, "Failed"); }

std::string entrySelectionLine(std::size_t selected, std::size_t total) {
    if (selected == 0) return "Entry" + std::string(kPartSeparator) + "likely picks";
    return "Entry" + std::string(kPartSeparator) + std::to_string(selected) + " selected / " + std::to_string(total);
}

// When both the root folder and the file name are blank, compactArtifactTitle returns "Artifact".
std::string artifactCardTitle(const ArtifactInsight& insight) {
    std::string title;
    if (insight.rootFolder) title = text::trimmed(*insight.rootFolder);
    if (title.empty()) title = text::trimmed(insight.filename);
    return compactArtifactTitle(title, 52);
}

// unavailable and failed show their own message, and ready shows no subtitle.
std::string artifactStateSubtitle(const ArtifactInsightState& state) {
    using Case = ArtifactInsightState::Case;
    switch (state.kind()) {
        case Case::unavailable:
        case Case::failed: return state.message();
        case Case::idle: return "Inspecting structure before asking for a decision.";
        case Case::scanning: return "Recognizing project shape and entry points\u2026";
        case Case::ready: return "";
    }
    // Reached only by a case value outside those listed.
    return "";
}

// With 10 candidates, 6 visible and 2 selected: "Entry · 2 selected · 6/10 shown". The visible
// count is capped at the total.
std::string artifactScriptsLine(std::size_t total, std::size_t selected, std::size_t visible) {
    if (total == 0) return "Entry";
    const std::size_t shown = std::min(total, visible);
    const std::string ratio = std::to_string(shown) + "/" + std::to_string(total);
    if (selected == 0) return "Entry" + std::string(kPartSeparator) + "likely " + ratio;
    return "Entry" + std::string(kPartSeparator) + std::to_string(selected) + " selected" +
           std::string(kPartSeparator) + ratio + " shown";
}

// Without a project signature, markers read "none" and the digests "n/a". A signature with no
// markers leaves the markers text empty. Digests are shortened to 12 characters.
std::string artifactDetailsText(const ArtifactInsight& insight) {
    std::string markers = "none";
    std::string tree = "n/a";
    std::string scripts = "n/a";
    if (const auto& sig = insight.projectSignature) {
        markers.clear();
        for (const auto& m : sig->markers) {
            if (!markers.empty()) markers += ", ";
            markers += m;
        }
        tree = text::prefixGraphemes(sig->exactDigest, 12);
        scripts = text::prefixGraphemes(sig->contentDigest, 12);
    }
    return "entries " + std::to_string(insight.entryCount) + "\n" + "root " +
           (insight.rootFolder ? *insight.rootFolder : std::string("mixed root")) + "\n" + "markers " + markers + "\n" +
           "tree " + tree + std::string(kPartSeparator) + "scripts " + scripts;
}

std::string candidateDisplayName(const ArtifactShellCandidate& candidate) {
    return candidate.relativePath.empty() ? candidate.filename : candidate.relativePath;
}

// Only the first 12 names are measured. A name of 27 characters or more among them drops the grid
// to 2 columns.
int entryGridColumnCount(const std::vector<ArtifactShellCandidate>& candidates) {
    std::size_t longest = 0;
    const std::size_t n = std::min<std::size_t>(candidates.size(), 12);
    for (std::size_t i = 0; i < n; ++i)
        longest = std::max(longest, text::graphemeCount(candidateDisplayName(candidates[i])));
    return longest < 27 ? 3 : 2;
}

// The name is cut at 34 with compactArtifactTitle's head-and-tail rule, and the badge is appended
// whole.
std::string candidateChipTitle(const ArtifactShellCandidate& candidate, bool selected,
                               const std::optional<std::string>& successBadge) {
    std::string title =
        std::string(selected ? "\u2713" : "+") + " " + compactArtifactTitle(candidateDisplayName(candidate), 34);
    if (successBadge) title += " " + *successBadge;
    return title;
}

// hiddenCount is printed as given, so a zero or negative count shows as it is.
std::string moreEntryChipTitle(bool expanded, std::int64_t hiddenCount) {
    if (expanded) return "Compact entries";
    return "More likely entries" + std::string(kPartSeparator) + "+" + std::to_string(hiddenCount);
}

// selected runs parallel to visible, one flag per shown candidate. hiddenCount is the total minus
// the visible count, so it is 0 when every candidate is shown.
EntryRailShown entryRailShown(const Draft& draft, const std::vector<ArtifactShellCandidate>& candidates,
                              bool expanded) {
    EntryRailShown rail;
    rail.visible = visibleEntryRailCandidates(draft, candidates, expanded);
    rail.selected.reserve(rail.visible.size());
    for (const auto& candidate : rail.visible) rail.selected.push_back(isShellCandidateSelected(candidate, draft));
    rail.hiddenCount = static_cast<std::int64_t>(candidates.size()) - static_cast<std::int64_t>(rail.visible.size());
    rail.expanded = expanded;
    return rail;
}

}  // namespace tarvo::share
