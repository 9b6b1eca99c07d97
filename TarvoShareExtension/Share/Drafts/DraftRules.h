#pragma once
// What the share's news makes of one server's draft: a server's reply about the scripts that
// ran there, the project's remembered plan and its automatic configuration. Pure functions;
// ShareDrafts applies them to each server's draft and keeps the result, and the coordinator
// applies the share-wide ones as a change of the share's servers (ServerChoice.h).
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactRecommendationResponse.h"
#include "TarvoShareExtension/Share/Insight/ProjectServerChoices.h"
#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Model/ServerChoice.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"
#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"

namespace tarvo::share {

// The draft a server's reply selects scripts in, or nothing when it changes nothing. A command
// the person typed stays. Two or more scripts the server vouches for together (with the plan)
// are selected unless the draft already extracts and runs exactly those; else the one script
// the server vouches for is selected unless the draft already extracts and runs it, or already
// selects a script with a recorded run on the server. selected: the scripts the draft selects.
std::optional<Draft> draftFromReply(const ArtifactRecommendationResponse& reply,
                                    const std::optional<SmartShareResolvedPlan>& plan, const ShellCandidates& base,
                                    const Draft& draft, const ShellCandidates& selected, const std::string& serverID);

// A server's draft with the project's plan for it applied, and the plan as the server keeps it
// (its folder filled in from the draft's when it has none). A recipe the person edited stays;
// otherwise a plan meant for automatic use makes the draft's recipe, and a plan that cannot make
// one still moves a draft whose folder was never chosen to the plan's folder.
struct PlannedDraft {
    Draft draft;
    SmartShareResolvedPlan plan;
};
PlannedDraft draftFromPlan(const SmartShareResolvedPlan& resolved, const Draft& draft, bool recipeEdited,
                           const ShellCandidates& base, const ShellCandidates& shown);

// What the project's automatic configuration does to the share when the plans or a deployment
// ticket arrive. A configuration that prefers the regular deploy sets a linked deployment in force
// aside, every time. Its mode, dispatch mode and selection apply once per share and project, and
// never over a mode or server the person chose in this share; the screen then moves to its target
// server when that is another configured one.
struct AutomaticConfigurationChange {
    bool setLinkedDeploymentAside = false;
    // The mode, dispatch mode and selection; nothing when the configuration does not apply now.
    std::optional<AutomaticConfigurationChoice> applied;
    // The server whose draft the screen shows from now on; nothing when the screen stays.
    std::optional<std::string> screenServerID;

    bool operator==(const AutomaticConfigurationChange&) const = default;
};
// configuration: the project's, nothing when the project has none (or is not known yet);
// alreadyApplied: it was applied in this share for this project; personChose: the person chose
// the mode or a server in this share.
AutomaticConfigurationChange automaticConfigurationChange(
    const std::optional<SmartShareAutomaticConfiguration>& configuration, bool linkedDeploymentInForce,
    bool alreadyApplied, bool personChose, const std::vector<ServerProfile>& servers,
    const std::string& screenServerID);
// The same as a change of the share's servers: a linked deployment set aside, the configuration's
// mode, dispatch mode and selection, and its target server on the screen, the draft left kept as
// its server's. Nothing more when it does not apply.
ServerChoiceChange serverChoiceChange(const AutomaticConfigurationChange& change);

}  // namespace tarvo::share
