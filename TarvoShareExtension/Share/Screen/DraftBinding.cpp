/*
 * Turns the share screen's control values into a draft and back, as free functions over copies. An
 * edit first goes through withEditedControl, which takes one control's value into the draft's
 * values, and snapshotDraft then builds a normalised Draft from those values. Fields the screen
 * has no control for come from the current draft. screenValues goes the other way, mapping enums
 * to segment indexes and the readiness rule to one text field. Route lists are rewritten through
 * SubstrateRoute's tokenizer, and the server title falls back from the draft's server to the
 * active one.
 */
#include "TarvoShareExtension/Share/Screen/DraftBinding.h"

#include "Shared/SubstrateRoute.h"
#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

// `draft` is taken by value, so the caller's copy is untouched. The switch names every enumerator
// without a default, so a new BoundControl needs its own case here. lifetimeSegment and
// readinessValue have no BoundControl, so they always stay as in `draft`.
DraftScreenValues withEditedControl(DraftScreenValues draft, BoundControl edited, const DraftScreenValues& controls) {
    switch (edited) {
        case BoundControl::action: draft.actionSegment = controls.actionSegment; break;
        case BoundControl::kind: draft.kind = controls.kind; break;
        case BoundControl::replyTo: draft.replyTo = controls.replyTo; break;
        case BoundControl::onlyAgents: draft.onlyAgents = controls.onlyAgents; break;
        case BoundControl::destFolder: draft.destFolder = controls.destFolder; break;
        case BoundControl::openOnNextLaunch: draft.openOnNextLaunch = controls.openOnNextLaunch; break;
        case BoundControl::customWorkingDirectory:
            draft.customWorkingDirectory = controls.customWorkingDirectory;
            break;
        case BoundControl::deployCommand: draft.deployCommand = controls.deployCommand; break;
    }
    return draft;
}

// Only the action segment and the command view map to their own edits; destFolder and
// customWorkingDirectory, though recipe paths, fall to typing here.
BoundEdit boundEdit(BoundControl edited) {
    switch (edited) {
        case BoundControl::action: return BoundEdit::action;
        case BoundControl::deployCommand: return BoundEdit::command;
        default: return BoundEdit::typing;
    }
}

bool beginsRecipeEdit(BoundControl control) {
    return control == BoundControl::destFolder || control == BoundControl::customWorkingDirectory;
}

DraftScreenValues withRouteListsCleaned(DraftScreenValues values) {
    values.replyTo = normalizedRouteText(values.replyTo);
    values.onlyAgents = normalizedRouteText(values.onlyAgents);
    return values;
}

std::string selectedScriptsCommand(const std::vector<ArtifactShellCandidate>& selected) {
    // Written exactly as choosing the scripts writes it, so a command that still reads that way
    // is recognised as the selection's own.
    return normalizedCommand(recipeCommand(selected));
}

Draft snapshotDraft(const Draft& current, const DraftScreenValues& screen, std::string_view activeServerId,
                    const std::vector<ArtifactShellCandidate>& selectedByCurrent) {
    Draft d;
    // The current draft's id wins untrimmed; the active id is used only when the current one is
    // empty, and then trimmed.
    d.serverId = current.serverId.empty() ? text::trimmed(activeServerId) : current.serverId;
    // Only index 1 means upload; 0, 2 or -1 all give emit.
    d.action = screen.actionSegment == 1 ? ShareAction::upload : ShareAction::emit;
    d.kind = text::trimmed(screen.kind);
    d.replyTo = text::trimmed(screen.replyTo);
    d.onlyAgents = text::trimmed(screen.onlyAgents);
    d.destFolder = cleanedDestinationFolder(screen.destFolder);
    d.openOnNextLaunch = screen.openOnNextLaunch;
    // postUploadAction and deployWorkingDirectory have no control, so they are carried over as
    // they stand.
    d.postUploadAction = current.postUploadAction;
    d.deployWorkingDirectory = current.deployWorkingDirectory;
    d.deployCustomWorkingDirectory = normalizeWorkingDirectoryPath(screen.customWorkingDirectory);
    d.deployCommand = normalizedCommand(screen.deployCommand);

    // A hand-edited command drops the script selection; a command that still reads exactly as
    // the selection wrote it keeps it.
    std::vector<std::string> paths = normalizedScriptPathList(current.selectedScriptPaths);
    // Both sides are normalised commands, so a difference in trailing spacing alone keeps the
    // selection. Appending a word to the selection's command makes them differ and clears every
    // path. An empty path list skips building the selection's command.
    if (!paths.empty() && selectedScriptsCommand(selectedByCurrent) != d.deployCommand) paths.clear();
    d.selectedScriptPaths = std::move(paths);

    d.expectedLifetime =
        screen.lifetimeSegment == 1 ? ShareExpectedLifetime::persistent : ShareExpectedLifetime::finite;
    d.notificationPolicy = current.notificationPolicy;
    d.notificationPolicyCustomized = current.notificationPolicyCustomized;
    // The rule is copied whole; the screen's readinessValue never flows back into it.
    d.readinessRule = current.readinessRule;
    // The normalising initialiser: the working directory follows the action, a persistent run
    // gets a readiness check.
    return Draft::normalized(std::move(d));
}

DraftScreenValues screenValues(const Draft& draft) {
    DraftScreenValues v;
    // Matches snapshotDraft's reading, so a draft's action round-trips as 1 for upload and 0 for
    // emit.
    v.actionSegment = draft.action == ShareAction::upload ? 1 : 0;
    v.kind = draft.kind;
    v.replyTo = draft.replyTo;
    v.onlyAgents = draft.onlyAgents;
    v.destFolder = draft.destFolder;
    v.openOnNextLaunch = draft.openOnNextLaunch;
    v.customWorkingDirectory = draft.deployCustomWorkingDirectory;
    v.deployCommand = draft.deployCommand;
    v.lifetimeSegment = draft.expectedLifetime == ShareExpectedLifetime::persistent ? 1 : 0;
    // For none and survived, readinessValue stays the empty string the default-constructed value
    // holds.
    switch (draft.readinessRule.kind) {
        case ShareReadinessRule::Kind::logContains: v.readinessValue = draft.readinessRule.pattern; break;
        case ShareReadinessRule::Kind::httpResponds: v.readinessValue = draft.readinessRule.url; break;
        case ShareReadinessRule::Kind::none:
        case ShareReadinessRule::Kind::survived: break;
    }
    return v;
}

std::string normalizedRouteText(std::string_view routeText) {
    std::string joined;
    for (const auto& token : SubstrateRoute::tokenize(routeText)) {
        // The separator goes only between tokens, so one token gives no comma, and no tokens give
        // an empty string.
        if (!joined.empty()) joined += ", ";
        joined += token;
    }
    return joined;
}

std::string serverButtonTitle(const std::vector<ServerProfile>& servers, std::string_view serverId,
                              const std::optional<ServerProfile>& activeServer) {
    // The draft's own server is looked up first, even when an active server exists.
    if (const ServerProfile* server = findServer(servers, serverId)) return server->displayLabel();
    if (activeServer) return activeServer->displayLabel();
    return "No server configured";
}

}  // namespace tarvo::share
