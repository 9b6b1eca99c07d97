/*
 * Derives every control's enabled state from one set of inputs, so each control's rule lives in a
 * single pure function the screen reads after any change.
 */
#include "TarvoShareExtension/Share/Model/SendState.h"

namespace tarvo::share {

BusyControlStates busyControlStates(const BusyInputs& in) {
    BusyControlStates s;
    // A completed share is over: nothing on the form changes what was sent.
    const bool idle = !in.busy && !in.transferFinished;
    s.formEnabled = idle;
    s.serverModeEnabled = idle && in.serverCount > 1 && !in.linkedDeployment;
    s.serverButtonEnabled = idle && in.serverMode == ServerMode::single && in.serverCount > 1;
    s.browseEnabled = idle && in.serverCount > 0;
    // There is something to send when a provider exists in single mode, when a provider and a
    // target exist in multi mode, or when only approved targets exist for a linked deployment,
    // whatever the providers.
    bool something = in.providerCount > 0;
    if (in.linkedDeployment) {
        something = in.targetCount > 0;
    } else if (in.serverMode == ServerMode::multi) {
        something = something && in.targetCount > 0;
    }
    s.sendEnabled = idle && !in.transferFinished && something;
    s.spinnerAnimating = in.busy;
    s.regularDeployEnabled = idle;
    s.makeAutomaticEnabled = idle && in.projectRecognised && in.addressedServers > 0;
    return s;
}

}  // namespace tarvo::share
