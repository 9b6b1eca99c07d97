/*
 * Keeps the share's drafts: the one on the screen (screen_), those of other servers worked out in
 * this share (resolved_), and the drafts stored across shares. For each server it also keeps what
 * chose the recipe: the plans, the person's recipe edits and the automatic choices. As the screen
 * changes server, a draft moves between screen_ and resolved_, and draftFor finds each server's
 * current draft in one or the other. onScanStarted forgets everything worked out in this share.
 * onReply and onPlans rewrite drafts whose recipe the person did not edit, and apply marks the
 * recipe before showing and storing an edit.
 */
#include "TarvoShareExtension/Share/Drafts/ShareDrafts.h"

#include "TarvoShareExtension/Share/Drafts/FreshDraft.h"
#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"

namespace tarvo::share {

ShareDrafts::ShareDrafts(const std::vector<ServerProfile>& servers, const ProjectInsight& insight,
                         ShareSettings& settings)
    : servers_(servers), insight_(insight), settings_(settings) {}

// ---- The drafts stored across shares.

void ShareDrafts::loadStoredDrafts() { stored_ = settings_.loadDrafts(); }

// A copy of the stored draft; nothing when none is stored for that server.
std::optional<Draft> ShareDrafts::storedDraft(const std::string& serverID) const {
    auto it = stored_.byServer.find(serverID);
    if (it == stored_.byServer.end()) return std::nullopt;
    return it->second;
}

void ShareDrafts::persistGlobalDraft(const Draft& draft, DraftStoring how) {
    // A draft with no server is never stored, and no last server is remembered for it.
    if (draft.serverId.empty()) return;
    const std::string serverID = draft.serverId;
    persistDrafts({draft}, how);
    // Remembered after the draft is written; loadGlobalDraftFallback reads it back through
    // startupServerID.
    settings_.rememberLastServer(serverID);
}

// When an edit is stored, a recipe that only the stale check cleared here is put back from the
// stored draft, so the clearing is not stored as the person's choice.
Draft ShareDrafts::draftAsEdited(const Draft& d) const {
    auto stored = stored_.byServer.find(d.serverId);
    // Only a draft left without any recipe can be one whose recipe was cleared here, and only
    // when the stored recipe runs a script the project does not hold. (Editing the folder counts
    // as touching the recipe elsewhere; it does not make the clearing the person's.)
    if (stored == stored_.byServer.end() || draftClearingRecipe(d) != d) return d;
    // Judged against the insight shown for the screen's server, even when d belongs to another; no
    // server is passed as edited.
    const ShownInsight& shown = insight_.shownFor(screen_.serverId);
    if (share::recipeClearedIfStale(stored->second, d.serverId, shown.insight(), {}, shown.baseMatcher()) ==
        stored->second) {
        return d;
    }
    // Only the recipe fields come back; everything else in d, its folder included, stays as
    // edited.
    Draft kept = d;
    kept.postUploadAction = stored->second.postUploadAction;
    kept.deployWorkingDirectory = stored->second.deployWorkingDirectory;
    kept.deployCustomWorkingDirectory = stored->second.deployCustomWorkingDirectory;
    kept.deployCommand = stored->second.deployCommand;
    kept.selectedScriptPaths = stored->second.selectedScriptPaths;
    return kept;
}

void ShareDrafts::persistDrafts(const std::vector<Draft>& drafts, DraftStoring how) {
    std::vector<Draft> stored;
    for (const Draft& given : drafts) {
        if (given.serverId.empty()) continue;
        // Each draft also goes into stored_, so storedDraft reads it at once in this share.
        Draft d = how == DraftStoring::edit ? draftAsEdited(given) : given;
        stored_.byServer[d.serverId] = d;
        stored.push_back(std::move(d));
    }
    // Nothing is written when every draft lacked a server.
    if (stored.empty()) return;
    // Only these drafts are written, into the drafts as stored now: another share's drafts of
    // other servers stay, whatever this share loaded at its start.
    settings_.storeDrafts(stored);
}

// ---- The draft on the screen.

void ShareDrafts::show(const Draft& draft) {
    // Copied first: the draft given may be one of those kept here.
    Draft next = draft;
    // The previous screen draft is parked under its server in resolved_, unless no server was
    // shown or the same server is shown again.
    if (!screen_.serverId.empty() && screen_.serverId != next.serverId) {
        resolved_[screen_.serverId] = std::move(screen_);
    }
    // The shown server's entry leaves resolved_, so draftFor finds its draft only in screen_.
    resolved_.erase(next.serverId);
    screen_ = std::move(next);
}

// The server's draft as worked out in this share; a fresh one, carrying the screen's intent, when
// there is none yet.
void ShareDrafts::showServer(const ServerProfile& server) { show(workingDraft(server, screen_)); }

void ShareDrafts::editScreen(const Draft& draft, DraftStoring how) {
    show(draft);
    persistGlobalDraft(screen_, how);
}

const Draft& ShareDrafts::saveScreen() {
    // Normalised before it is stored, so the stored draft and the screen's agree.
    screen_ = Draft::normalized(screen_);
    persistGlobalDraft(screen_);
    return screen_;
}

bool ShareDrafts::clearStaleRecipeIfNeeded() {
    std::optional<Draft> cleared =
        staleRecipeCleared(screen_, insight_.shownFor(screen_.serverId).insight(), recipeEdited(screen_.serverId));
    if (!cleared) return false;
    screen_ = std::move(*cleared);
    return true;
}

// ---- The person's edits of the screen's draft.

void ShareDrafts::apply(const DraftEdit& edit) {
    // Marked under the server whose draft the person edited, before the edit shows.
    if (edit.recipeEdit) markRecipeEdited(screen_.serverId);
    editScreen(edit.draft);
}

// Marks the recipe as soon as typing begins in one of its paths, before any draft is stored.
void ShareDrafts::beganRecipeEdit() { markRecipeEdited(screen_.serverId); }

// ---- Each server's draft.

Draft ShareDrafts::loadGlobalDraftFallback() {
    // The server startupServerID picks from the last and the active server; its stored draft, if
    // any, is the prior.
    const std::string id = startupServerID(servers_, settings_.lastServerID(), settings_.activeServerID());
    return freshInvocationDraft(id, settings_.defaultReplyTo(), storedDraft(id), insight_.typeKey(), servers_);
}

Draft ShareDrafts::draftForServer(const ServerProfile& server, const Draft& preserving) const {
    // A fresh draft from the stored one, given the intent of preserving, then checked for a stale
    // recipe against the project.
    Draft fresh =
        freshInvocationDraft(server.id, preserving.replyTo, storedDraft(server.id), insight_.typeKey(), servers_);
    return recipeClearedIfStale(carryingIntent(std::move(fresh), preserving, insight_.typeKey()), server.id);
}

Draft ShareDrafts::workingDraft(const ServerProfile& server, const Draft& preserving) const {
    // A draft already worked out in this share wins; otherwise a fresh one is built on each call
    // and not kept.
    const Draft* resolved = draftFor(server.id);
    return resolved ? *resolved : draftForServer(server, preserving);
}

Draft ShareDrafts::rowDraft(const ServerProfile& server) const {
    // The screen's draft is returned as it is, without a stale check.
    if (server.id == screen_.serverId) return screen_;
    // A fresh draft is already cleared; a resolved one is settled against the project now.
    if (const Draft* resolved = draftFor(server.id)) return recipeClearedIfStale(*resolved, server.id);
    return draftForServer(server, screen_);
}

void ShareDrafts::resolveRows(const std::vector<ServerProfile>& shown) {
    for (const auto& server : shown) {
        if (server.id == screen_.serverId) continue;
        // Worked out before the map is written: the draft given back may be the one kept there.
        Draft resolved = rowDraft(server);
        // Rows write resolved_, so a fresh draft built here stays for the rest of the share.
        resolved_[server.id] = std::move(resolved);
    }
}

Draft ShareDrafts::recipeClearedIfStale(const Draft& draft, const std::string& serverID) const {
    // The insight shown for the screen's server is used whatever serverID is, with the person's
    // recipe edits passed along.
    const ShownInsight& shown = insight_.shownFor(screen_.serverId);
    return share::recipeClearedIfStale(draft, serverID, shown.insight(), edited_, shown.baseMatcher());
}

std::vector<std::pair<std::string, Draft>> ShareDrafts::recommendationDraftsByServer(
    const std::vector<ServerProfile>& forServers) const {
    std::vector<std::pair<std::string, Draft>> pairs;
    pairs.reserve(forServers.size());
    // Nothing is kept: a server with no worked-out draft gets a fresh one on each call.
    for (const auto& server : forServers) pairs.emplace_back(server.id, workingDraft(server, screen_));
    return pairs;
}

const Draft* ShareDrafts::draftFor(const std::string& serverID) const {
    // An empty id never matches the screen, even when the screen's draft has none.
    if (!serverID.empty() && serverID == screen_.serverId) return &screen_;
    auto it = resolved_.find(serverID);
    return it == resolved_.end() ? nullptr : &it->second;
}

void ShareDrafts::edit(const Draft& draft) {
    // A draft without a server is dropped.
    if (draft.serverId.empty()) return;
    if (draft.serverId == screen_.serverId) {
        // Written as given: neither normalised nor stored across shares.
        screen_ = draft;
    } else {
        resolved_[draft.serverId] = draft;
    }
}

// ---- What chose each recipe.

const SmartShareResolvedPlan* ShareDrafts::planFor(const std::string& serverID) const {
    auto it = plans_.find(serverID);
    return it == plans_.end() ? nullptr : &it->second;
}

bool ShareDrafts::recipeEdited(const std::string& serverID) const { return edited_.count(serverID) != 0; }

// A recipe edit and an automatic application exclude each other; marking one erases the other, as
// markAutomatic does the other way round.
void ShareDrafts::markRecipeEdited(const std::string& serverID) {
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
    // An unset digest equals no digest, so nothing counts as applied after onScanStarted.
    return automaticConfigurationDigest_ == projectDigest;
}

void ShareDrafts::noteAutomaticConfigurationApplied(const std::string& projectDigest) {
    automaticConfigurationDigest_ = projectDigest;
}

// ---- The share's news.

void ShareDrafts::onScanStarted() {
    // A new scan forgets everything worked out in this share; the stored drafts and the screen's
    // draft stay.
    resolved_.clear();
    plans_.clear();
    autoApplied_.clear();
    edited_.clear();
    replyAppliedDigest_.clear();
    automaticConfigurationDigest_.reset();
}

void ShareDrafts::forgetPlans() { plans_.clear(); }

bool ShareDrafts::onReply(const ServerProfile& server, const ArtifactRecommendationResponse& reply) {
    const ArtifactInsight& scanned = insight_.insight();
    // Without a project signature, no reply is applied.
    if (!scanned.projectSignature) return false;
    const std::string& projectDigest = scanned.projectSignature->exactDigest;
    auto applied = replyAppliedDigest_.find(server.id);
    // A reply applies once per server and project digest, and never to a recipe the person edited.
    // Example: a second reply for the same digest returns false; a new scan clears the digest.
    if ((applied != replyAppliedDigest_.end() && applied->second == projectDigest) || recipeEdited(server.id)) {
        return false;
    }
    const Draft d = workingDraft(server, screen_);
    std::optional<SmartShareResolvedPlan> plan;
    if (const SmartShareResolvedPlan* p = planFor(server.id)) plan = *p;
    std::optional<Draft> rewritten = draftFromReply(reply, plan, scanned.baseShellCandidates, d,
                                                    insight_.shownFor(screen_.serverId).selected(d), server.id);
    if (!rewritten) return false;
    // The rewritten draft replaces the server's and is marked automatic, and the digest is
    // recorded; true tells the caller the draft changed.
    edit(*rewritten);
    autoApplied_.insert(server.id);
    replyAppliedDigest_[server.id] = projectDigest;
    return true;
}

ShareDrafts::PlansChange ShareDrafts::onPlans(const std::map<std::string, SmartShareResolvedPlan>& plans) {
    // Every draft is resolved and planned against the screen as it was when the plans came.
    const Draft onScreen = screen_;
    const ArtifactInsight& shown = insight_.shownFor(onScreen.serverId).insight();
    PlansChange change;
    // Only configured servers that appear in plans are planned; a plan for any other id is
    // ignored.
    for (const auto& server : servers_) {
        auto resolvedPlan = plans.find(server.id);
        if (resolvedPlan == plans.end()) continue;
        Draft d;
        if (server.id == onScreen.serverId) {
            d = onScreen;
        } else if (const Draft* known = draftFor(server.id)) {
            // A draft already worked out is checked for a stale recipe first; the screen's is
            // taken as it is.
            d = recipeClearedIfStale(*known, server.id);
        } else {
            d = draftForServer(server, onScreen);
        }
        PlannedDraft planned = draftFromPlan(resolvedPlan->second, d, recipeEdited(server.id),
                                             shown.baseShellCandidates, shown.shellCandidates);
        // planned collects the servers whose plan carries a preset; foldersMoved becomes true when
        // any draft's folder changed.
        if (planned.plan.preset) change.planned.insert(server.id);
        if (planned.draft.destFolder != d.destFolder) change.foldersMoved = true;
        if (server.id == onScreen.serverId) {
            screen_ = std::move(planned.draft);
        } else {
            resolved_[server.id] = std::move(planned.draft);
        }
        // The plan is kept even when the recipe stayed the person's, for planFor and onReply to
        // read.
        plans_[server.id] = std::move(planned.plan);
    }
    return change;
}

}  // namespace tarvo::share
