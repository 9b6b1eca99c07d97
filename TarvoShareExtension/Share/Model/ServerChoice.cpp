/*
 * Pure functions that turn the share's server state into the send's targets and into
 * ServerChoiceChange values applied elsewhere. Each person action starts from personsChange, which
 * copies the person's choices so each action only flips its own flags. The rules' changes leave
 * person empty. startingServerChoice and rememberedServerChoiceChange both route screen moves
 * through followingScreenServer. In multi mode, followingScreenServer reuses sendServers to find
 * the first selected configured server.
 */
#include "TarvoShareExtension/Share/Model/ServerChoice.h"

namespace tarvo::share {

// ---- Whom a Send goes to.

std::optional<ServerProfile> screenServer(const Servers& servers, std::string_view screenServerID,
                                          const ActiveServer& activeServer) {
    // The callback runs only when the id names no configured server, and an empty callback gives
    // nothing.
    if (const ServerProfile* server = findServer(servers, screenServerID)) return *server;
    return activeServer ? activeServer() : std::nullopt;
}

std::vector<ServerProfile> sendServers(const Servers& servers, ServerMode mode, const std::set<std::string>& selected,
                                       const std::optional<ServerProfile>& screenServer) {
    std::vector<ServerProfile> targets;
    if (mode == ServerMode::single) {
        // Single mode ignores the selection entirely.
        if (screenServer) targets.push_back(*screenServer);
        return targets;
    }
    std::set<std::string_view> listed;
    for (const auto& server : servers) {
        // This walks the configured list rather than the selection, so order follows the list and
        // stale ids vanish. listed drops any later profile whose id was already taken.
        if (selected.count(server.id) != 0 && listed.insert(server.id).second) targets.push_back(server);
    }
    return targets;
}

std::vector<std::string> serverIDs(const std::vector<ServerProfile>& servers) {
    std::vector<std::string> ids;
    ids.reserve(servers.size());
    for (const auto& server : servers) ids.push_back(server.id);
    return ids;
}

// ---- The person's actions.

namespace {

// A change the person makes: theirs, with their choices as they stand.
ServerChoiceChange personsChange(const ServerChoiceState& now) {
    ServerChoiceChange change;
    change.person = now.person;
    return change;
}

}  // namespace

ServerChoiceChange serverModeChosen(const ServerChoiceState& now, ServerMode chosen,
                                    const std::set<std::string>& rememberedSelection) {
    ServerChoiceChange change = personsChange(now);
    change.person->personChoseMode = true;
    change.savesScreen = true;
    change.mode = chosen;
    // The id is copied into an owned string because both the selection and singleServerID store
    // owned ids.
    const std::string screen(now.screenServerID);
    if (chosen == ServerMode::multi) {
        // A non-empty selection leaves change.selection unset, so the share keeps it. Only an
        // empty one gets the remembered set, or the screen's server when that set is empty too and
        // the screen has an id.
        if (now.selected.empty()) {
            std::set<std::string> selection = rememberedSelection;
            if (selection.empty() && !screen.empty()) selection.insert(screen);
            change.selection = std::move(selection);
        }
    } else {
        change.singleServerID = screen;
    }
    change.remember = true;
    return change;
}

ServerChoiceChange dispatchModeChosen(const ServerChoiceState& now, MultiDispatchMode chosen) {
    ServerChoiceChange change = personsChange(now);
    change.dispatch = chosen;
    change.remember = true;
    return change;
}

ServerChoiceChange serverSelectionToggled(const ServerChoiceState& now, const std::string& serverID,
                                          bool expandOnSelect) {
    ServerChoiceChange change = personsChange(now);
    change.person->personChoseServer = true;
    change.person->personChoseSelection = true;
    change.savesScreen = true;
    std::set<std::string> selection = now.selected;
    // erase returns 0 when the id was not selected, so one call either deselects or selects. Only
    // a fresh selection can open the row.
    if (selection.erase(serverID) == 0) {
        selection.insert(serverID);
        if (expandOnSelect) change.expanded.insert(serverID);
    }
    change.selection = std::move(selection);
    change.remember = true;
    return change;
}

ServerChoiceChange serverSwitched(const ServerChoiceState& now, const std::string& serverID, bool picked) {
    ServerChoiceChange change = personsChange(now);
    change.person->personChoseServer = true;
    if (picked) change.person->pickedServerID = serverID;
    // The draft left is stored under its server, which is the last one; the server switched to is
    // not the last before its draft is stored.
    change.savesScreen = true;
    change.screenServerID = serverID;
    // In multi mode singleServerID stays unset, so the stored single server is kept.
    if (now.mode == ServerMode::single) change.singleServerID = serverID;
    change.remember = true;
    return change;
}

ServerChoiceChange serverPlanOpened(const ServerChoiceState& now, const std::string& serverID) {
    // This reuses serverSwitched as an unpicked move, so pickedServerID keeps its earlier value.
    ServerChoiceChange change = serverSwitched(now, serverID, false);
    change.expanded.insert(serverID);
    change.foldScripts = true;
    return change;
}

ServerChoiceChange linkedDeploymentSetAside(const ServerChoiceState& now, ServerMode rememberedMode) {
    ServerChoiceChange change = personsChange(now);
    // Unlike the other actions, this neither saves the screen nor sets remember, so the app
    // group's mode is only read here and never rewritten.
    change.setLinkedDeploymentAside = true;
    change.mode = rememberedMode;
    return change;
}

// ---- The rules' changes.

std::optional<std::string> followingScreenServer(ServerMode mode, const std::set<std::string>& selected,
                                                 const std::optional<std::string>& rememberedSingleServer,
                                                 const Servers& servers, std::string_view screenServerID) {
    if (mode == ServerMode::single) {
        if (rememberedSingleServer && *rememberedSingleServer != screenServerID &&
            isConfiguredServer(servers, *rememberedSingleServer))
            return rememberedSingleServer;
        return std::nullopt;
    }
    // The screen stays when its server is already selected. Otherwise it moves to the first
    // selected configured server: for example, selection {b, c} with list a, b, c and screen a
    // moves to b.
    if (selected.count(std::string(screenServerID)) != 0) return std::nullopt;
    const std::vector<ServerProfile> sent = sendServers(servers, ServerMode::multi, selected, std::nullopt);
    if (sent.empty()) return std::nullopt;
    return sent.front().id;
}

ServerChoiceChange startingServerChoice(const Servers& servers, ServerMode storedMode, MultiDispatchMode storedDispatch,
                                        std::set<std::string> rememberedSelection,
                                        const std::optional<std::string>& rememberedSingleServer,
                                        std::string_view startServerID) {
    ServerChoiceChange start;
    start.mode = storedMode;
    start.dispatch = storedDispatch;
    // The start server fills an empty multi selection before followingScreenServer runs, so with
    // that fallback the screen stays on the start server.
    if (storedMode == ServerMode::multi && rememberedSelection.empty() && !startServerID.empty())
        rememberedSelection = {std::string(startServerID)};
    start.screenServerID =
        followingScreenServer(storedMode, rememberedSelection, rememberedSingleServer, servers, startServerID);
    start.selection = std::move(rememberedSelection);
    return start;
}

std::optional<RememberedServerChoice> rememberedServerChoice(std::optional<ServerMode> rememberedMode,
                                                             const std::set<std::string>& rememberedServers,
                                                             const std::set<std::string>& plannedServers) {
    // The project's last choice of single mode stands: the servers of an earlier multi choice
    // stay remembered beside it and must not bring multi mode back.
    if (rememberedMode == ServerMode::multi ||
        (!rememberedMode && (rememberedServers.size() >= 2 || plannedServers.size() >= 2))) {
        // A non-empty remembered set wins even when it is smaller. With no remembered mode,
        // remembered {a} and planned {a, b} still give multi (two planned) with selection {a}.
        const std::set<std::string>& selection = rememberedServers.empty() ? plannedServers : rememberedServers;
        RememberedServerChoice choice{ServerMode::multi, std::nullopt};
        if (!selection.empty()) choice.selection = selection;
        return choice;
    }
    if (rememberedMode == ServerMode::single) return RememberedServerChoice{ServerMode::single, std::nullopt};
    return std::nullopt;
}

bool rememberedServerChoiceApplies(const ServerChoice& person, bool projectHasAutomaticConfiguration) {
    // Only the mode and selection flags count here. Moving the screen sets personChoseServer
    // alone, so it keeps the remembered choice in force.
    return !person.personChoseMode && !person.personChoseSelection && !projectHasAutomaticConfiguration;
}

ServerChoiceChange rememberedServerChoiceChange(const RememberedServerChoice& remembered,
                                                const std::optional<std::string>& rememberedSingleServer,
                                                const Servers& servers, std::string_view screenServerID) {
    ServerChoiceChange change;
    change.mode = remembered.mode;
    change.selection = remembered.selection;
    if (remembered.mode == ServerMode::single) {
        change.screenServerID =
            followingScreenServer(ServerMode::single, {}, rememberedSingleServer, servers, screenServerID);
    }
    change.remember = true;
    return change;
}

ServerChoiceChange linkedDeploymentServerChoice(bool batchInForce) {
    ServerChoiceChange change;
    // With no batch in force the change is empty: no mode and no remember.
    if (batchInForce) change.mode = ServerMode::multi;
    return change;
}

}  // namespace tarvo::share
