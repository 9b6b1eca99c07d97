#pragma once
// The two directions between the share screen's bound controls and the draft of the server on
// the screen, as pure functions over plain values: an edit takes the draft's values with the
// edited control's own and makes a complete, normalised draft of them; a draft gives the values
// each bound control shows. An edit reads only the control it came from; only the drawing writes
// the controls, never the one being typed into while its text reads as the draft's value.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactCandidateRanker.h"
#include "TarvoShareExtension/Share/Drafts/DraftEdits.h"
#include "TarvoShareExtension/Share/Model/Draft.h"

namespace tarvo::share {

// What the bound controls hold. Segments: action 0 emit, 1 upload; lifetime 0 run once,
// 1 keep running (any other index reads as the first).
struct DraftScreenValues {
    int actionSegment = 0;
    std::string kind;
    std::string replyTo;
    std::string onlyAgents;
    std::string destFolder;
    bool openOnNextLaunch = false;
    std::string customWorkingDirectory;
    std::string deployCommand;
    int lifetimeSegment = 0;
    // The readiness value field; written from a draft, never read back into one.
    std::string readinessValue;

    bool operator==(const DraftScreenValues&) const = default;
};

// The bound controls, by the value each holds.
enum class BoundControl {
    action,
    kind,
    replyTo,
    onlyAgents,
    destFolder,
    openOnNextLaunch,
    customWorkingDirectory,
    deployCommand,
};
// What an edit of a bound control makes the values: the draft's values (`draft`) with the edited
// control's own, as the controls hold it now (`controls`). An edit reads only the control it came
// from: what another control holds (a field typed into while the draft moved under it) is not
// taken.
DraftScreenValues withEditedControl(DraftScreenValues draft, BoundControl edited, const DraftScreenValues& controls);
// The edit a control's change is: the action segment switches the action and the command view
// edits the command (both the recipe's); every other control is typed into.
BoundEdit boundEdit(BoundControl edited);
// Beginning to type into one of the recipe's two paths (the destination and the custom run
// folder) is the person's edit of the recipe, before a key is typed.
bool beginsRecipeEdit(BoundControl control);
// The values with both route lists cleaned (normalizedRouteText), as when editing one ends.
DraftScreenValues withRouteListsCleaned(DraftScreenValues values);

// The command that selecting the scripts produces, one line per script in order, as the
// script chips write it (ShellCandidateSelection's recipeCommand: bash './<file name>' in the
// first script's folder), normalised like a typed command.
std::string selectedScriptsCommand(const std::vector<ArtifactShellCandidate>& selected);

// The draft an edit makes of the values. Texts are trimmed (the folder also of leading and trailing "/",
// the working directory and command normalised); the fields without a control of their own
// come from the current draft; an empty server id falls back to the trimmed active server id.
// The script selection survives only while the command still reads exactly as selecting them
// produced it: `selectedByCurrent` are the candidates the current draft selects. Built by the
// normalising initialiser.
Draft snapshotDraft(const Draft& current, const DraftScreenValues& screen, std::string_view activeServerId,
                    const std::vector<ArtifactShellCandidate>& selectedByCurrent);

// What each bound control shows for a draft. The readiness value is the pattern of a
// log-contains rule, the URL of an HTTP rule, and empty for the other kinds.
DraftScreenValues screenValues(const Draft& draft);

// A route field rewritten when editing ends: its tokens (split at commas and white space,
// duplicates dropped) joined with ", ".
std::string normalizedRouteText(std::string_view text);

// The server button's title: the label of the draft's server, else of the active server,
// else "No server configured".
std::string serverButtonTitle(const std::vector<ServerProfile>& servers, std::string_view serverId,
                              const std::optional<ServerProfile>& activeServer);

}  // namespace tarvo::share
