// The NVK sidecar tickets shared beside the payload and the linked, exact-version deployment
// they describe: taking a ticket the insight read, and falling back to the regular deploy. The
// batch's cards are the view's (ShareScreenView); the rows' place shows them (+ServerStack.cpp).
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include <exception>
#include <variant>

#include "TarvoShareExtension/Intake/ItemMaterializer.h"
#include "TarvoShareExtension/Share/Insight/ProjectServerChoices.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentApproval.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentText.h"
#include "TarvoShareExtension/Share/Linked/NVKSidecarDecoder.h"
#include "TarvoShareExtension/Share/Model/SendState.h"
#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "TarvoShareExtension/Share/Screen/ShareReading.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/net/URLSession.h"
#include "platform/uikit/AlertChoice.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIMenu.h"

namespace tarvo {

using namespace platform;

// ---- Tickets.

void ShareViewController::applyNVKSidecar(const DecodedNVKSidecar& sidecar) {
    if (const auto* reply = std::get_if<NVKInteractionReplyTicket>(&sidecar)) {
        state_.interactionReply = *reply;
        state_.returnResult = true;
        setNeedsUpdateProperties();
        return;
    }
    const auto& deployment = std::get<NVKLinkedDeployment>(sidecar);
    state_.availableLinkedDeployment = deployment;
    // Judged with the insight as it is now: before the scan has found the project there is no
    // remembered configuration to prefer the regular deploy.
    const bool batchInForce = share::linkedBatchInForce(insight_->automaticConfiguration());
    if (batchInForce) {
        state_.linkedDeployment = deployment;
        state_.selectedLinkedTargetIDs = share::preselectedLinkedTargetIDs(deployment);
        applyServerChoice(share::linkedDeploymentServerChoice(batchInForce));
    } else {
        state_.linkedDeployment.reset();
        state_.selectedLinkedTargetIDs.clear();
        // The remembered server mode, selection and dispatch mode take the batch's place.
        applyRememberedAutomaticConfigurationIfNeeded();
    }
    // The ticket's outcome is what the person reads until the next change.
    notice = state_.linkedDeployment ? share::linkedDeploymentStatus(deployment.targets.size())
                                     : std::string(share::kSavedPresetInsteadOfBatchText);
    setNeedsUpdateProperties();
}

void ShareViewController::useRegularTarvoDeployTapped() {
    if (!state_.linkedDeployment || !share::controlStates(reading()).regularDeployEnabled) return;
    applyServerChoice(share::linkedDeploymentSetAside(share::serverChoiceState(state_, draft.serverId, serverChoice_),
                                                      settings_.serverMode()));
    insight_->dropDeploymentTickets();
    notice = std::string(share::kRegularDeployEnabledText);
}

}  // namespace tarvo
