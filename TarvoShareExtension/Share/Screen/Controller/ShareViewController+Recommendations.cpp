// The servers' recommendations for the shared project: asking them about the folders the drafts
// go to, and what a reply does to the drafts (the folder a reply suggests is the drawing's).
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"

#include <algorithm>

#include "TarvoShareExtension/Share/Insight/ArtifactRecommendationRefresh.h"
#include "TarvoShareExtension/Share/Insight/RecipeEvidence.h"
#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/UIMenu.h"

namespace tarvo {

using namespace platform;
namespace text = platform::text;

void ShareViewController::scheduleArtifactRecommendationRefresh() {
    // Nothing to ask about before the scan has found a project with scripts; working out every
    // server's draft for a question that is never asked would cost each keystroke.
    const ArtifactInsight& scanned = insight_->insight();
    if (!scanned.projectSignature || scanned.baseShellCandidates.empty()) return;
    // Each server is asked about the folder its own draft goes to now.
    const std::vector<ServerProfile> ordered =
        share::recommendationServerOrder(state_.servers, draft.serverId, state_.selectedServerIDs);
    std::vector<share::RecommendationQuestion> questions;
    for (auto& [id, serverDraft] : drafts_.recommendationDraftsByServer(ordered)) {
        const ServerProfile* server = share::findServer(ordered, id);
        if (!server) continue;
        questions.push_back({*server, std::move(serverDraft.destFolder)});
    }
    insight_->askRecommendations(std::move(questions));
}

void ShareViewController::applyArtifactRecommendation(const std::string& serverID) {
    const ServerProfile* listed = share::findServer(state_.servers, serverID);
    const ArtifactRecommendationResponse* reply = insight_->recommendationFor(serverID);
    const ArtifactInsight& scanned = insight_->insight();
    if (!listed || !reply || !scanned.projectSignature) return;
    // Nothing below stores a reply, starts a scan or reloads the servers before the plan pass at
    // the end, so these stay valid: each reply of 200 servers need not copy 500 candidates. A
    // reply that rewrites the screen's draft rewrites it in the drafts part.
    drafts_.onReply(*listed, *reply);
    if (listed->id == draft.serverId) screen_.crossDissolveInsightCard();
    setNeedsUpdateProperties();
    // The reply changed the candidates the plans are applied with.
    refreshSmartSharePlan();
}

}  // namespace tarvo
