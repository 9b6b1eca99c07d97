/*
 * Holds the controller's small changes to ShareState and two readers of it. The three toggles each
 * flip one piece of what is open or chosen. screenServer and serverChoiceState pass the share's
 * servers to the functions of the same names in ServerChoice.h.
 */
#include "TarvoShareExtension/Share/Screen/ShareState.h"

namespace tarvo::share {

void toggleFolded(ShareState& state, FoldedSection section) {
    // The lambda returns a reference to the chosen flag, so the single flip below writes the
    // state's own field.
    bool& open = [&]() -> bool& {
        switch (section) {
            case FoldedSection::otherServers: return state.otherServersExpanded;
            case FoldedSection::advancedUploadOptions: return state.advancedUploadOptionsExpanded;
            case FoldedSection::artifactScripts: return state.artifactScriptsExpanded;
            case FoldedSection::artifactDetails: return state.artifactDetailsExpanded;
            case FoldedSection::notificationOptions: return state.notificationOptionsExpanded;
        }
        // Reached only for a value outside the five enumerators, such as an integer cast to
        // FoldedSection; that case flips otherServersExpanded.
        return state.otherServersExpanded;
    }();
    open = !open;
}

void toggleServerExpanded(ShareState& state, const std::string& serverID) {
    // erase returns how many ids it removed. Removing 1 means the row was open and is now shut;
    // removing 0 means it was shut, so the insert opens it.
    if (state.expandedServerIDs.erase(serverID) == 0) state.expandedServerIDs.insert(serverID);
}

void toggleLinkedTarget(ShareState& state, const std::string& targetID) {
    // Same flip as toggleServerExpanded: a chosen target is removed, and an unchosen one is added.
    if (state.selectedLinkedTargetIDs.erase(targetID) == 0) state.selectedLinkedTargetIDs.insert(targetID);
}

std::optional<ServerProfile> screenServer(const ShareState& state, std::string_view screenServerID,
                                          const ActiveServer& activeServer) {
    return screenServer(state.servers, screenServerID, activeServer);
}

ServerChoiceState serverChoiceState(const ShareState& state, std::string_view screenServerID,
                                    const ServerChoice& person) {
    // Only the mode and the selection are taken from the state; multiDispatchMode and the folded
    // flags play no part here.
    return ServerChoiceState{.servers = state.servers,
                             .mode = state.serverMode,
                             .selected = state.selectedServerIDs,
                             .screenServerID = screenServerID,
                             .person = person};
}

}  // namespace tarvo::share
