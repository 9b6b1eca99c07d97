#pragma once
// What the share is set to, apart from its drafts: the servers, whom a Send goes to, what is
// folded open and the linked deployment. One value, changed only by the controller's handlers;
// the drawing and the rules that read the share take it whole, and snapshot() hands it out.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/Share/Linked/NVKSidecarTickets.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"

namespace tarvo::share {

struct ShareState {
    // The servers, in the order the Tarvo app stored them.
    std::vector<ServerProfile> servers;
    // The server mode and multi-server dispatch mode, and the selected servers: whom a Send goes
    // to.
    ServerMode serverMode = ServerMode::single;
    MultiDispatchMode multiDispatchMode = MultiDispatchMode::all;
    std::set<std::string> selectedServerIDs;
    // What is folded open: the server rows, "Other servers", the advanced upload options, the
    // card's scripts and details, and the notification options.
    std::set<std::string> expandedServerIDs;
    bool otherServersExpanded = false;
    bool advancedUploadOptionsExpanded = false;
    bool artifactScriptsExpanded = false;
    bool artifactDetailsExpanded = false;
    bool notificationOptionsExpanded = false;
    // The linked deployment in force, the one decoded (also while set aside), the reply ticket
    // and the targets chosen: what a linked Send does and where its result returns.
    std::optional<NVKLinkedDeployment> linkedDeployment;
    std::optional<NVKLinkedDeployment> availableLinkedDeployment;
    std::optional<NVKInteractionReplyTicket> interactionReply;
    std::set<std::string> selectedLinkedTargetIDs;
    // The run's result returns to the app that sent a reply ticket ("Return result").
    bool returnResult = true;
};

// The app group's active server (else its first server), asked for only when screenServer falls
// back to it: reading it decodes every stored server.
using ActiveServer = std::function<std::optional<ServerProfile>()>;

// The server of the draft on the screen: the configured server of its id, else the active
// server; nothing when there is neither. The dock names it (the hero too, in single mode); in
// either mode the folder picker browses it and the notifications are delivered as it says.
std::optional<ServerProfile> screenServer(const ShareState& state, std::string_view screenServerID,
                                          const ActiveServer& activeServer);

// Whom a Send goes to. Multi mode: the selected configured servers in list order, each id once
// (a stale selected id names nobody). Single mode: the screen's server, nobody when there is
// none. A linked deployment sends to the ticket's targets instead, which this list does not
// hold: what sends or warns skips it then, while the mood still weighs these servers.
std::vector<ServerProfile> sendTargets(const ShareState& state, const std::optional<ServerProfile>& screenServer);

}  // namespace tarvo::share
