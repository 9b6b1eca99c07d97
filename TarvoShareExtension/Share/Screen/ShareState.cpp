#include "TarvoShareExtension/Share/Screen/ShareState.h"

namespace tarvo::share {

std::optional<ServerProfile> screenServer(const ShareState& state, std::string_view screenServerID,
                                          const ActiveServer& activeServer) {
    return screenServer(state.servers, screenServerID, activeServer);
}

ServerChoiceState serverChoiceState(const ShareState& state, std::string_view screenServerID,
                                    const ServerChoice& person) {
    return ServerChoiceState{.servers = state.servers,
                             .mode = state.serverMode,
                             .selected = state.selectedServerIDs,
                             .screenServerID = screenServerID,
                             .linkedDeploymentInForce = state.linkedDeployment.has_value(),
                             .person = person};
}

}  // namespace tarvo::share
