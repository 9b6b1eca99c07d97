// What the sends need of the rest of the share: the copies of the shared items, the remote
// client of a server, and the memory learning the recipe that just started.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Insight/SmartSharePlan.h"

namespace tarvo {

using namespace platform;

std::optional<RemoteAPI> ShareViewController::makeFileAPI(const ServerProfile& server) const {
    if (!env_.makeFileAPI) return std::nullopt;
    return env_.makeFileAPI(server);
}

}  // namespace tarvo
