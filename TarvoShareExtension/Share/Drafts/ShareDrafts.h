#pragma once
// Each server's draft in one share, every copy of it, and what decided it: the draft on the
// screen, the drafts stored across shares and the servers this share stored, the plan the
// project's memory has for each server, whether the person edited its recipe or a server's
// record or a plan chose it, and which project a server's reply or the automatic configuration
// was last applied for.
//
// The screen shows one server's draft: that draft is the server's draft here, not a copy of it,
// so the rows, Send and the dock read what the screen shows. Every change of it goes through
// show() or editScreen(). A draft is resolved for another server in one place (rowDraft), with a
// recipe that no longer fits the project cleared, and stored by one rule (persistGlobalDraft).
// A server row shown keeps the draft it resolved (resolveRows): a later edit of the screen
// changes the screen's server's draft only, and the screen moved to that server brings it back.
//
// Built over the share's servers (the list its owner keeps current), a read-only view of what
// the share knows of its project, and the settings the drafts are read from and stored in; all
// three outlive it. The coordinator hands it the share's news (a reply, the plans, an edit) and
// maps what changed onto the screen; the drawing only reads it. Main queue only.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/Share/Drafts/DraftEdits.h"
#include "TarvoShareExtension/Share/Drafts/DraftRules.h"
#include "TarvoShareExtension/Share/Insight/ProjectInsight.h"
#include "TarvoShareExtension/Share/Settings/ShareSettings.h"

namespace tarvo::share {

class ShareDrafts {
public:
    // What a stored draft carries of a recipe this share cleared because it runs a script the
    // project no longer holds: an edit elsewhere on the screen stores the recipe as it was
    // stored (edit); the clearing is stored with a draft the person sends or makes automatic
    // (chosen).
    enum class DraftStoring { edit, chosen };

    ShareDrafts(const std::vector<ServerProfile>& servers, const ProjectInsight& insight, ShareSettings& settings);
    ShareDrafts(const ShareDrafts&) = delete;
    ShareDrafts& operator=(const ShareDrafts&) = delete;

    // ---- The drafts stored across shares.
    // Reads them, once, before anything picks a draft; drafts that cannot be read are kept aside
    // by the settings, never replaced by what this share stores.
    void loadStoredDrafts();
    // Stores the draft under its server (drafts are per server: the other servers' drafts stay
    // as stored) and remembers its server as the last one; nothing for a draft without a server.
    void persistGlobalDraft(const Draft& draft, DraftStoring how = DraftStoring::edit);
    // The same for several drafts at once (a multi-server send, making a setup automatic),
    // without naming a last server.
    void persistDrafts(const std::vector<Draft>& drafts, DraftStoring how = DraftStoring::edit);

    // ---- The draft on the screen.
    const Draft& screen() const { return screen_; }
    // The screen shows the draft from now on, as the share's own rules made it (stored by
    // nothing); a draft of another server leaves the one shown as its server's.
    void show(const Draft& draft);
    // The screen moves to the server: its draft in this share as it was (no new stale check),
    // else a fresh one carrying the intent of the draft shown now.
    void showServer(const ServerProfile& server);
    // The person's change of the screen's draft: shown, and stored as `how` says.
    void editScreen(const Draft& draft, DraftStoring how = DraftStoring::edit);
    // The screen's draft normalised and stored under its server, which becomes the last one
    // (persistGlobalDraft): the person acts on the servers with it. Returns it.
    const Draft& saveScreen();
    // A shown recipe that no longer fits the shared project is cleared, unless the person edited
    // it; nothing is stored (the clearing is stored with the share the person sends). Returns
    // whether the screen's draft changed.
    bool clearStaleRecipeIfNeeded();

    // ---- The person's edits of the screen's draft, by name (DraftEdits.h).
    // The edit's draft shown and stored as an edit; an edit of the recipe first marks the recipe
    // of the screen's server as the person's (recipeEdited). The one place an edit marks it.
    void apply(const DraftEdit& edit);
    // The person began to type one of the recipe's paths (the destination, the custom run
    // folder): the recipe is theirs from now on, while the draft, unchanged, is not stored.
    void beganRecipeEdit();

    // ---- Each server's draft.
    // The draft the share starts with: the remembered or active server's, from its stored draft.
    Draft loadGlobalDraftFallback();
    // A server's draft from its stored draft, carrying the intent of `preserving`, with a recipe
    // that no longer fits the project cleared. Records nothing.
    Draft draftForServer(const ServerProfile& server, const Draft& preserving) const;
    // The draft resolved for the server in this share as it was (no new stale check), else
    // draftForServer. Records nothing.
    Draft workingDraft(const ServerProfile& server, const Draft& preserving) const;
    // A server row's draft, and what Send takes for the server and the dock counts: the screen's
    // for the server on the screen, else the server's (the one its row resolved, else a fresh
    // one from the screen's) with a recipe that no longer fits the project cleared. Records
    // nothing.
    Draft rowDraft(const ServerProfile& server) const;
    // The rows shown resolve their drafts: each server shown without a draft in this share takes
    // one now, from the screen's draft as it is, and keeps it; one resolved before is settled
    // against the project as it stands. The screen's own server keeps the screen's draft.
    void resolveRows(const std::vector<ServerProfile>& shown);
    // The draft as it stands against the project now: its recipe cleared when it runs a script
    // the project no longer holds, unless the person edited the server's recipe.
    Draft recipeClearedIfStale(const Draft& draft, const std::string& serverID) const;
    // One (server id, working draft) pair per server, in the given order: what the servers are
    // asked about. Records nothing.
    std::vector<std::pair<std::string, Draft>> recommendationDraftsByServer(
        const std::vector<ServerProfile>& forServers) const;
    // The server's draft as this share resolved it (the screen's for its server); nullptr before
    // the share resolved one.
    const Draft* draftFor(const std::string& serverID) const;
    // The draft becomes its server's (the screen's when it is the screen's server); nothing for
    // a draft without a server.
    void edit(const Draft& draft);

    // ---- What chose each recipe.
    // The plan the project's memory has for the server, as the last plans applied it.
    const SmartShareResolvedPlan* planFor(const std::string& serverID) const;
    // The person edited the server's recipe (the empty id: the screen's draft without a server):
    // no reply, plan or stale check replaces it from now on.
    bool recipeEdited(const std::string& serverID) const;
    void markRecipeEdited(const std::string& serverID);
    // A server's record or the person's automatic configuration chose the server's recipe.
    bool recipeAutoApplied(const std::string& serverID) const;
    // The recipes of these servers are now the project's automatic ones.
    void markAutomatic(const std::vector<std::string>& serverIDs);

    // Whether the project's automatic configuration was applied in this share, for the project
    // with this digest; noting it applied keeps it from being applied again.
    bool automaticConfigurationApplied(const std::string& projectDigest) const;
    void noteAutomaticConfigurationApplied(const std::string& projectDigest);

    // ---- The share's news.
    // A new scan starts: what the share derived from the previous one goes, the other servers'
    // drafts with it. Each is resolved again when it is first needed (a row, a switch, a send, a
    // question to the servers), from the screen's draft as it is then, so the person's intent
    // follows a later switch. The screen's draft and the stored drafts stay.
    void onScanStarted();
    // The project has no plans (yet): the plans applied last go.
    void forgetPlans();
    // The server replied about the project the insight holds now: the reply selects scripts in
    // the server's draft (the screen's when it is on the screen) once per project, never over a
    // recipe the person edited. Returns whether the draft changed; its recipe is then recorded
    // as chosen by the server.
    bool onReply(const ServerProfile& server, const ArtifactRecommendationResponse& reply);

    // The project's plans for the servers arrived: each planned server's draft (the screen's
    // with it) takes its plan, a draft resolved before standing against the project now first.
    struct PlansChange {
        bool foldersMoved = false;      // some draft goes to another folder now
        std::set<std::string> planned;  // servers whose plan has a remembered preset
    };
    PlansChange onPlans(const std::map<std::string, SmartShareResolvedPlan>& plans);

private:
    // The draft as an edit stores it (see DraftStoring).
    Draft draftAsEdited(const Draft& draft) const;
    std::optional<Draft> storedDraft(const std::string& serverID) const;

    const std::vector<ServerProfile>& servers_;
    const ProjectInsight& insight_;
    ShareSettings& settings_;

    // The stored drafts as this share loaded them, with the drafts it stored since.
    ServerDraftStore stored_;
    // The draft on the screen, and the other servers' drafts resolved in this share.
    Draft screen_;
    std::map<std::string, Draft> resolved_;

    std::map<std::string, SmartShareResolvedPlan> plans_;
    std::set<std::string> autoApplied_;
    std::set<std::string> edited_;
    // The project digest each server's reply last chose scripts for.
    std::map<std::string, std::string> replyAppliedDigest_;
    std::optional<std::string> automaticConfigurationDigest_;
};

}  // namespace tarvo::share
