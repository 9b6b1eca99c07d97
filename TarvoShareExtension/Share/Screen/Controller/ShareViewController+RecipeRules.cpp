// The recipe rules over the payload's insight: a remembered recipe that no longer fits the
// shared project is cleared, and the scripts a draft selects are found among its candidates.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"

namespace tarvo {

ShareViewController::Draft ShareViewController::recipeClearedIfStale(const Draft& d,
                                                                     const std::string& serverID) const {
    const share::ShownInsight& candidates = insight_->shownFor(draft.serverId);
    return share::recipeClearedIfStale(d, serverID, candidates.insight(), drafts_.editedRecipeServers(),
                                       candidates.baseMatcher());
}

}  // namespace tarvo
