// The remote client of a server for one send: the environment's factory, which the send and
// the folder picker reach through the controller.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

namespace tarvo {

std::optional<RemoteAPI> ShareViewController::makeFileAPI(const ServerProfile& server) const {
    if (!env_.makeFileAPI) return std::nullopt;
    return env_.makeFileAPI(server);
}

}  // namespace tarvo
