#pragma once
// What the share is set to, apart from its drafts: the servers, whom a Send goes to, what is
// folded open and the linked deployment. One value, changed only by the controller (the mode, the
// selection and the linked deployment's place only by the changes of ServerChoice.h it applies);
// the drawing and the rules that read the share take it whole, and snapshot() hands it out.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/Share/Linked/NVKSidecarTickets.h"
#include "TarvoShareExtension/Share/Model/ServerChoice.h"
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

// The screen's sections a person folds open and shut (a server row's own opening is its id's in
// expandedServerIDs).
enum class FoldedSection { otherServers, advancedUploadOptions, artifactScripts, artifactDetails, notificationOptions };
// Folds the section open when it is shut, and shut when it is open.
void toggleFolded(ShareState& state, FoldedSection section);
// Opens the server's row when it is shut, and shuts it when it is open.
void toggleServerExpanded(ShareState& state, const std::string& serverID);
// The linked deployment's target joins the targets chosen, or leaves them.
void toggleLinkedTarget(ShareState& state, const std::string& targetID);

// The server of the draft on the screen (screenServer of ServerChoice.h) among the share's
// servers.
std::optional<ServerProfile> screenServer(const ShareState& state, std::string_view screenServerID,
                                          const ActiveServer& activeServer);

// The share's servers as a change of them finds them (ServerChoice.h), the draft on the screen
// being that server's and person what the person chose in this share.
ServerChoiceState serverChoiceState(const ShareState& state, std::string_view screenServerID,
                                    const ServerChoice& person);

}  // namespace tarvo::share
