// The actions of the servers section: the server mode, the dispatch mode, selecting servers,
// expanding rows, opening a server's plan and switching the screen to another server's draft.
// Each saves what the screen shows before it changes anything, so no edit is lost, then
// remembers the mode and selection in the app group. A server the person picks or selects here
// is theirs for the rest of the share: no remembered choice moves the share elsewhere.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "platform/foundation/Text.h"

namespace tarvo {

using namespace platform;

void ShareViewController::keepScreenOnASelectedServer() {
    if (state_.serverMode != ServerMode::multi || state_.linkedDeployment ||
        state_.selectedServerIDs.count(draft.serverId) != 0)
        return;
    // With nothing selected there is no send to edit: the screen stays where it is.
    const std::optional<std::string> first = share::followingScreenServer(ServerMode::multi, state_.selectedServerIDs,
                                                                          std::nullopt, state_.servers, draft.serverId);
    const ServerProfile* found = first ? share::findServer(state_.servers, *first) : nullptr;
    if (!found) return;
    const ServerProfile target = *found;
    switchDraftToServer(target);
}

void ShareViewController::serverModeChanged() {
    personChanged();
    serverChoice_.personChoseMode = true;
    // A mode is no choice of server: the last server stays the one last chosen or left (the
    // switch below, when the screen must follow the selection, leaves one).
    drafts_.saveScreen();
    state_.serverMode = screen_.serverModeControl->selectedSegmentIndex == 1 ? ServerMode::multi : ServerMode::single;
    if (state_.serverMode == ServerMode::multi) {
        if (!serverChoice_.pickedServerID.empty() && serverChoice_.pickedServerID == draft.serverId) {
            // The server the person picked is theirs: the send goes to it, beside what multi
            // mode remembers, and in place of the fallback when nothing is remembered (the
            // selection of an earlier visit to multi mode is remembered as it changed).
            state_.selectedServerIDs =
                settings_.rememberedSelection(state_.servers, insight_->insight().projectSignature, draft.serverId);
            state_.selectedServerIDs.insert(draft.serverId);
        } else if (state_.selectedServerIDs.empty()) {
            // Nothing selected and nothing remembered: the server the share started on, as at
            // its start (the screen may since have followed a selection the person emptied),
            // else the screen's.
            state_.selectedServerIDs = settings_.rememberedSelection(
                state_.servers, insight_->insight().projectSignature, serverChoice_.startServerID);
            if (state_.selectedServerIDs.empty() && !draft.serverId.empty())
                state_.selectedServerIDs = {draft.serverId};
        }
    } else {
        settings_.rememberSingleServer(draft.serverId);
    }
    persistMultiServerSelection();
    // A finished send's progress belongs to where it went, not to the send the screen now sets up.
    clearFinishedSendProgress();
    keepScreenOnASelectedServer();
    setNeedsUpdateProperties();
}

void ShareViewController::multiDispatchModeChanged() {
    personChanged();
    state_.multiDispatchMode =
        screen_.multiDispatchControl->selectedSegmentIndex == 1 ? MultiDispatchMode::oneByOne : MultiDispatchMode::all;
    persistMultiServerSelection();
    setNeedsUpdateProperties();
}

void ShareViewController::toggleServerSelection(const ServerProfile& server, bool expandOnSelect) {
    personChanged();
    serverChoice_.personChoseServer = true;
    drafts_.saveScreen();
    // The servers of the send were chosen with this server on the screen: it is the last one.
    if (!draft.serverId.empty()) settings_.rememberLastServer(draft.serverId);
    if (state_.selectedServerIDs.count(server.id) == 0) {
        state_.selectedServerIDs.insert(server.id);
        if (expandOnSelect) state_.expandedServerIDs.insert(server.id);
    } else {
        // The row stays expanded; the selection may become empty.
        state_.selectedServerIDs.erase(server.id);
    }
    persistMultiServerSelection();
    clearFinishedSendProgress();
    // The form edits a server the send goes to: deselecting the server on the screen moves the
    // screen to the first selected one, so its draft is never shown as what the others will do.
    keepScreenOnASelectedServer();
    setNeedsUpdateProperties();
}

void ShareViewController::switchDraftToServer(const ServerProfile& server) {
    personChanged();
    serverChoice_.personChoseServer = true;
    // An edit still open belongs to the draft it was made in: it ends, and is stored, there.
    // Ended after the switch, it would store the draft switched to, which the person never touched.
    if (isViewLoaded()) view()->endEditing(true);
    const Draft left = drafts_.saveScreen();
    // The draft left is stored (when this share changed it) under its own server, which is the
    // last one; the server switched to is not stored before its first edit.
    if (!left.serverId.empty() && left.serverId != server.id) settings_.rememberLastServer(left.serverId);
    clearFinishedSendProgress();
    // A draft already resolved in this share comes back as it was, without a new stale check.
    drafts_.showServer(server);
    if (state_.serverMode == ServerMode::single) settings_.rememberSingleServer(server.id);
    persistMultiServerSelection();
    setNeedsUpdateProperties();
    scheduleArtifactRecommendationRefresh();
}

void ShareViewController::pickServer(const ServerProfile& server) {
    serverChoice_.pickedServerID = server.id;
    switchDraftToServer(server);
}

void ShareViewController::openServerPlan(const ServerProfile& server) {
    state_.expandedServerIDs.insert(server.id);
    state_.artifactScriptsExpanded = false;
    // The form edits a server the send goes to: a plan opened in multi mode puts its server in
    // the send, or the form would show a recipe that no server runs.
    if (state_.serverMode == ServerMode::multi && !state_.linkedDeployment) state_.selectedServerIDs.insert(server.id);
    switchDraftToServer(server);
    setNeedsUpdateProperties();
}

void ShareViewController::toggleServerExpansion(const std::string& serverID) {
    if (state_.expandedServerIDs.erase(serverID) == 0) state_.expandedServerIDs.insert(serverID);
    setNeedsUpdateProperties();
}

}  // namespace tarvo
