#include "TarvoShareExtension/Share/Model/ServerChoice.h"

namespace tarvo::share {

std::optional<std::string> followingScreenServer(ServerMode mode, const std::set<std::string>& selected,
                                                 const std::optional<std::string>& rememberedSingleServer,
                                                 const Servers& servers, std::string_view screenServerID) {
    if (mode == ServerMode::single) {
        if (rememberedSingleServer && *rememberedSingleServer != screenServerID &&
            isConfiguredServer(servers, *rememberedSingleServer))
            return rememberedSingleServer;
        return std::nullopt;
    }
    if (selected.count(std::string(screenServerID)) != 0) return std::nullopt;
    if (const ServerProfile* first = firstSelectedServer(servers, selected)) return first->id;
    return std::nullopt;
}

ServerChoiceChange startingServerChoice(const Servers& servers, ServerMode storedMode, MultiDispatchMode storedDispatch,
                                        std::set<std::string> rememberedSelection,
                                        const std::optional<std::string>& rememberedSingleServer,
                                        std::string_view startServerID) {
    ServerChoiceChange start;
    start.mode = storedMode;
    start.dispatch = storedDispatch;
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
        const std::set<std::string>& selection = rememberedServers.empty() ? plannedServers : rememberedServers;
        RememberedServerChoice choice{ServerMode::multi, std::nullopt};
        if (!selection.empty()) choice.selection = selection;
        return choice;
    }
    if (rememberedMode == ServerMode::single) return RememberedServerChoice{ServerMode::single, std::nullopt};
    return std::nullopt;
}

bool rememberedServerChoiceApplies(const ServerChoice& person, bool projectHasAutomaticConfiguration) {
    return !person.personChose() && !projectHasAutomaticConfiguration;
}

ServerChoiceChange rememberedServerChoiceChange(const RememberedServerChoice& remembered,
                                                const std::optional<std::string>& rememberedSingleServer,
                                                const std::set<std::string>& selected, const Servers& servers,
                                                std::string_view screenServerID) {
    ServerChoiceChange change;
    change.mode = remembered.mode;
    change.selection = remembered.selection;
    change.screenServerID = followingScreenServer(remembered.mode, remembered.selection.value_or(selected),
                                                  rememberedSingleServer, servers, screenServerID);
    change.remember = true;
    return change;
}

ServerChoiceChange linkedDeploymentServerChoice(bool batchInForce) {
    ServerChoiceChange change;
    if (batchInForce) change.mode = ServerMode::multi;
    return change;
}

}  // namespace tarvo::share
