#include "TarvoShareExtension/Share/Screen/ShareState.h"

#include "TarvoShareExtension/Share/Model/ServerResolution.h"

namespace tarvo::share {

std::optional<ServerProfile> screenServer(const ShareState& state, std::string_view screenServerID,
                                          const ActiveServer& activeServer) {
    if (const ServerProfile* server = findServer(state.servers, screenServerID)) return *server;
    return activeServer ? activeServer() : std::nullopt;
}

std::vector<ServerProfile> sendTargets(const ShareState& state, const std::optional<ServerProfile>& screenServer) {
    std::vector<ServerProfile> targets;
    if (state.serverMode == ServerMode::multi) {
        std::set<std::string> seen;
        for (const auto& server : state.servers) {
            if (state.selectedServerIDs.count(server.id) != 0 && seen.insert(server.id).second) {
                targets.push_back(server);
            }
        }
    } else if (screenServer) {
        targets.push_back(*screenServer);
    }
    return targets;
}

}  // namespace tarvo::share
