// Which server the share starts on, which servers are pre-selected, and each server's draft in
// this share. The rules are ServerResolution's and FreshDraft's; here they get the controller's state and the
// remembered settings of the app group, as this share read them (ShareSettings). Nothing
// here writes a setting.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Drafts/FreshDraft.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "platform/foundation/Text.h"

namespace tarvo {

namespace {

std::optional<share::Draft> storedDraft(const share::ServerDraftStore& store, const std::string& serverID) {
    auto it = store.byServer.find(serverID);
    if (it == store.byServer.end()) return std::nullopt;
    return it->second;
}

}  // namespace

ShareViewController::Draft ShareViewController::loadGlobalDraftFallback() {
    const std::string id = share::startupServerID(state_.servers, settings_.lastServerID(), settings_.activeServerID());
    return share::freshInvocationDraft(id, settings_.defaultReplyTo(), storedDraft(serverDraftStore, id),
                                       insight_->typeKey(), state_.servers);
}

ShareViewController::Draft ShareViewController::draftForServer(const ServerProfile& server,
                                                               const Draft& preserving) const {
    Draft fresh = share::freshInvocationDraft(server.id, preserving.replyTo, storedDraft(serverDraftStore, server.id),
                                              insight_->typeKey(), state_.servers);
    return recipeClearedIfStale(share::carryingIntent(std::move(fresh), preserving, insight_->typeKey()), server.id);
}

ShareViewController::Draft ShareViewController::workingDraft(const ServerProfile& server,
                                                             const Draft& preserving) const {
    const Draft* resolved = drafts_.draftFor(server.id);
    return resolved ? *resolved : draftForServer(server, preserving);
}

ShareViewController::Draft ShareViewController::rowDraft(const ServerProfile& server) const {
    return rowDraft(server, draft);
}

ShareViewController::Draft ShareViewController::rowDraft(const ServerProfile& server, const Draft& onScreen) const {
    if (server.id == onScreen.serverId) return onScreen;
    return recipeClearedIfStale(workingDraft(server, onScreen), server.id);
}

std::vector<std::pair<std::string, ShareViewController::Draft>> ShareViewController::recommendationDraftsByServer(
    const std::vector<ServerProfile>& forServers) const {
    std::vector<std::pair<std::string, Draft>> pairs;
    pairs.reserve(forServers.size());
    for (const auto& server : forServers) pairs.emplace_back(server.id, workingDraft(server, draft));
    return pairs;
}

}  // namespace tarvo
