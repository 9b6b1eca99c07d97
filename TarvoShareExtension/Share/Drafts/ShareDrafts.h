#pragma once
// Each server's draft in one share, and what decided it: the plan the project's memory has for
// the server, whether the person edited its recipe or a server's record or a plan chose it, and
// which project a server's reply or the automatic configuration was last applied for. The
// coordinator hands it the share's news (a reply, the plans, an edit) and maps what changed to
// the screen and the questions to ask; the drawing only reads it.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/Share/Drafts/DraftRules.h"

namespace tarvo::share {

class ShareDrafts {
public:
    // The server's draft as this share resolved it; nullptr before the share resolved one.
    const Draft* draftFor(const std::string& serverID) const;
    // The draft becomes its server's (nothing for a draft without a server).
    void edit(const Draft& draft);

    // The plan the project's memory has for the server, as the last plans applied it.
    const SmartShareResolvedPlan* planFor(const std::string& serverID) const;
    // The person edited the server's recipe: no reply or plan replaces it from now on.
    bool recipeEdited(const std::string& serverID) const;
    const std::set<std::string>& editedRecipeServers() const { return edited_; }
    void markRecipeEdited(const std::string& serverID);
    // A server's record or the person's automatic configuration chose the server's recipe.
    bool recipeAutoApplied(const std::string& serverID) const;
    // The recipes of these servers are now the project's automatic ones.
    void markAutomatic(const std::vector<std::string>& serverIDs);

    // Whether the project's automatic configuration was applied in this share, for the project
    // with this digest; noting it applied keeps it from being applied again.
    bool automaticConfigurationApplied(const std::string& projectDigest) const;
    void noteAutomaticConfigurationApplied(const std::string& projectDigest);

    // A new scan starts: what the share derived from the previous one goes, and every server's
    // draft is resolved afresh (resolve), so the screen reads each one without resolving it.
    void onScanStarted(const std::vector<ServerProfile>& servers,
                       const std::function<Draft(const ServerProfile&)>& resolve);
    // The project has no plans (yet): the plans applied last go.
    void forgetPlans();

    // A server replied about the project with this digest. working: the server's draft now (asked
    // for only when the reply may change it); selected: the scripts a draft selects. Returns the
    // server's new draft when the reply changed it, recorded as chosen by the server.
    std::optional<Draft> onReply(const std::string& serverID, const ArtifactRecommendationResponse& reply,
                                 const std::string& projectDigest, const ShellCandidates& base,
                                 const std::function<Draft()>& working,
                                 const std::function<ShellCandidates(const Draft&)>& selected);

    // The project's plans for the servers arrived. onScreen: the draft on the screen; resolve:
    // a server's draft for one this share has not resolved yet; settled: a resolved draft as it
    // stands against the project now (a recipe that no longer fits cleared). Every planned
    // server's draft is recorded.
    struct PlansChange {
        Draft onScreen;                 // the screen's draft, the plan applied
        bool foldersMoved = false;      // some draft goes to another folder now
        std::set<std::string> planned;  // servers whose plan has a remembered preset
    };
    PlansChange onPlans(const std::map<std::string, SmartShareResolvedPlan>& plans,
                        const std::vector<ServerProfile>& servers, const Draft& onScreen,
                        const std::function<Draft(const ServerProfile&)>& resolve,
                        const std::function<Draft(const Draft&)>& settled, const ShellCandidates& base,
                        const ShellCandidates& shown);

private:
    std::map<std::string, Draft> resolved_;
    std::map<std::string, SmartShareResolvedPlan> plans_;
    std::set<std::string> autoApplied_;
    std::set<std::string> edited_;
    // The project digest each server's reply last chose scripts for.
    std::map<std::string, std::string> replyAppliedDigest_;
    std::optional<std::string> automaticConfigurationDigest_;
};

}  // namespace tarvo::share
