#include "TarvoShareExtension/Share/Drafts/ShareDrafts.h"

namespace tarvo::share {

const Draft* ShareDrafts::draftFor(const std::string& serverID) const {
    auto it = resolved_.find(serverID);
    return it == resolved_.end() ? nullptr : &it->second;
}

void ShareDrafts::edit(const Draft& draft) {
    if (!draft.serverId.empty()) resolved_[draft.serverId] = draft;
}

const SmartShareResolvedPlan* ShareDrafts::planFor(const std::string& serverID) const {
    auto it = plans_.find(serverID);
    return it == plans_.end() ? nullptr : &it->second;
}

bool ShareDrafts::recipeEdited(const std::string& serverID) const { return edited_.count(serverID) != 0; }

void ShareDrafts::markRecipeEdited(const std::string& serverID) {
    if (serverID.empty()) return;
    edited_.insert(serverID);
    autoApplied_.erase(serverID);
}

bool ShareDrafts::recipeAutoApplied(const std::string& serverID) const { return autoApplied_.count(serverID) != 0; }

void ShareDrafts::markAutomatic(const std::vector<std::string>& serverIDs) {
    for (const auto& id : serverIDs) {
        edited_.erase(id);
        autoApplied_.insert(id);
    }
}

bool ShareDrafts::automaticConfigurationApplied(const std::string& projectDigest) const {
    return automaticConfigurationDigest_ == projectDigest;
}

void ShareDrafts::noteAutomaticConfigurationApplied(const std::string& projectDigest) {
    automaticConfigurationDigest_ = projectDigest;
}

void ShareDrafts::onScanStarted(const std::vector<ServerProfile>& servers,
                                const std::function<Draft(const ServerProfile&)>& resolve) {
    *this = ShareDrafts();
    for (const auto& server : servers) {
        if (resolved_.count(server.id) == 0) resolved_[server.id] = resolve(server);
    }
}

void ShareDrafts::forgetPlans() { plans_.clear(); }

std::optional<Draft> ShareDrafts::onReply(const std::string& serverID, const ArtifactRecommendationResponse& reply,
                                          const std::string& projectDigest, const ShellCandidates& base,
                                          const std::function<Draft()>& working,
                                          const std::function<ShellCandidates(const Draft&)>& selected) {
    auto applied = replyAppliedDigest_.find(serverID);
    if ((applied != replyAppliedDigest_.end() && applied->second == projectDigest) || recipeEdited(serverID)) {
        return std::nullopt;
    }
    const Draft d = working();
    std::optional<SmartShareResolvedPlan> plan;
    if (const SmartShareResolvedPlan* p = planFor(serverID)) plan = *p;
    std::optional<Draft> rewritten = draftFromReply(reply, plan, base, d, selected(d), serverID);
    if (!rewritten) return std::nullopt;
    resolved_[serverID] = *rewritten;
    autoApplied_.insert(serverID);
    replyAppliedDigest_[serverID] = projectDigest;
    return rewritten;
}

ShareDrafts::PlansChange ShareDrafts::onPlans(const std::map<std::string, SmartShareResolvedPlan>& plans,
                                              const std::vector<ServerProfile>& servers, const Draft& onScreen,
                                              const std::function<Draft(const ServerProfile&)>& resolve,
                                              const std::function<Draft(const Draft&)>& settled,
                                              const ShellCandidates& base, const ShellCandidates& shown) {
    PlansChange change{onScreen, false, {}};
    for (const auto& server : servers) {
        auto resolvedPlan = plans.find(server.id);
        if (resolvedPlan == plans.end()) continue;
        Draft d;
        if (server.id == onScreen.serverId) {
            d = onScreen;
        } else if (const Draft* known = draftFor(server.id)) {
            d = settled(*known);
        } else {
            d = resolve(server);
        }
        PlannedDraft planned = draftFromPlan(resolvedPlan->second, d, recipeEdited(server.id), base, shown);
        if (planned.plan.preset) change.planned.insert(server.id);
        if (planned.draft.destFolder != d.destFolder) change.foldersMoved = true;
        if (server.id == onScreen.serverId) change.onScreen = planned.draft;
        resolved_[server.id] = std::move(planned.draft);
        plans_[server.id] = std::move(planned.plan);
    }
    return change;
}

}  // namespace tarvo::share
