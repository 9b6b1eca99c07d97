// The actions of the servers section: the server mode, the dispatch mode, selecting servers,
// expanding rows, opening a server's plan and switching the screen to another server's draft.
// Each is a rule of the model (ServerChoice.h) that makes one change of the share's servers, which
// applyServerChoice applies: what the screen shows is saved before anything changes, so no edit is
// lost, and the mode and selection are remembered in the app group. A server the person picks or
// selects here is theirs for the rest of the share: no remembered choice moves the share elsewhere.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

namespace tarvo {

using namespace platform;

void ShareViewController::serverModeChanged() {
    const ServerMode chosen =
        screen_.serverModeControl->selectedSegmentIndex == 1 ? ServerMode::multi : ServerMode::single;
    applyServerChoice(share::serverModeChosen(
        share::serverChoiceState(state_, draft.serverId, serverChoice_), chosen,
        settings_.rememberedSelection(state_.servers, insight_->insight().projectSignature, "")));
}

void ShareViewController::multiDispatchModeChanged() {
    const MultiDispatchMode chosen =
        screen_.multiDispatchControl->selectedSegmentIndex == 1 ? MultiDispatchMode::oneByOne : MultiDispatchMode::all;
    applyServerChoice(
        share::dispatchModeChosen(share::serverChoiceState(state_, draft.serverId, serverChoice_), chosen));
}

void ShareViewController::toggleServerSelection(const ServerProfile& server, bool expandOnSelect) {
    applyServerChoice(share::serverSelectionToggled(share::serverChoiceState(state_, draft.serverId, serverChoice_),
                                                    server.id, expandOnSelect));
}

void ShareViewController::pickServer(const ServerProfile& server) {
    applyServerChoice(
        share::serverSwitched(share::serverChoiceState(state_, draft.serverId, serverChoice_), server.id, true));
}

void ShareViewController::openServerPlan(const ServerProfile& server) {
    applyServerChoice(
        share::serverPlanOpened(share::serverChoiceState(state_, draft.serverId, serverChoice_), server.id));
}

void ShareViewController::toggleServerExpansion(const std::string& serverID) {
    if (state_.expandedServerIDs.erase(serverID) == 0) state_.expandedServerIDs.insert(serverID);
    setNeedsUpdateProperties();
}

}  // namespace tarvo
