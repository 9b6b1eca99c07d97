#pragma once
// The share read at one moment: what the screen's texts, its mood and the controls' enabled
// states are worked out from, and what a Send takes. The controller makes one from its state and
// its parts (ShareViewController::reading) and hands it to these functions, which only read it.
//
// It holds references to the state, the screen's draft and the parts, and two values worked out
// once when it is made: the screen's server and whom a Send goes to, each target with the draft
// it takes (the screen's for the server on the screen, else the row's draft the drafts resolve).
// A drawing asks for those drafts several times (the dock's counts, the recipe check, the unzip
// notice, the mood); resolving them once keeps a drawing of 200 servers within its frame. Make
// it afresh after any change: it reads the share as it was when made.
#include <optional>
#include <string>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/Intake/RenamedMember.h"
#include "TarvoShareExtension/Intake/SharedItemFiles.h"
#include "TarvoShareExtension/Share/Dispatch/ShareDispatch.h"
#include "TarvoShareExtension/Share/Insight/ProjectInsight.h"
#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Model/SendState.h"
#include "TarvoShareExtension/Share/Screen/ShareMood.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenModel.h"
#include "TarvoShareExtension/Share/Screen/ShareState.h"

namespace tarvo::share {

struct ShareReading {
    const ShareState& state;
    const Draft& draft;  // the draft on the screen
    const ProjectInsight& insight;
    const ShareDispatch* dispatch = nullptr;  // none before the send part is made
    const SharedItemFiles& files;
    // What the controller has to say: the last send's or choice's word, a ticket that could not
    // be read, and how a cancelled share ended (cancelledSendText, "" when it had done nothing).
    const std::optional<std::string>& notice;
    const std::string& unreadableTicketNotice;
    bool cancelled = false;
    std::string cancelledText;
    // The draft's server, else the active one (screenServer), and whom a Send goes to
    // (sendServers), each with its draft: every count and label of the send's servers is theirs.
    std::optional<ServerProfile> screenServer;
    std::vector<ServerSend> targets;
};

// ---- The hero header.
std::string payloadDisplayTitle(const ShareReading& r);
std::string payloadSizeLine(const ShareReading& r);
std::string heroTitleLine(const ShareReading& r);
std::string heroSubtitleLine(const ShareReading& r);

// ---- The dock and the status.
// The script a run recipe of the draft runs, among the candidates shown for the screen's server
// (compactScriptSummary of SharePresentation); nothing unless the draft uploads and runs. A
// server row's details take it for the row's draft.
std::optional<std::string> compactScriptSummary(const ShownInsight& candidates, const Draft& draft);
// What an opened server row shows under it for the row's draft (ServerDetailShown): on the
// screen's server's row, once the scan found scripts, the entry line too.
ServerDetailShown serverDetailShown(const ShownInsight& candidates, const Draft& rowDraft, bool screenServersRow);
// The destination the screen's server suggests for the draft (destinationSuggestions of its
// reply, the first of them): its path as the draft would take it, its title and first evidence.
std::optional<DestinationSuggestion> destinationSuggestionShown(const ShownInsight& candidates, const Draft& draft);
// The facts of the share the dock's lines are worked out from.
DockFacts dockFacts(const ShareReading& r);
// What each target will do with its own draft, counted by action in list order: what a
// multi-server Send does, server by server. Empty in single mode and for a linked deployment.
std::vector<ActionCount> selectedActionsOnScreen(const ShareReading& r);
// Why Send must not go ahead with the screen's draft (in multi mode with any target's draft,
// named): a recipe that needs a zip for an item the scan found not to be one, or an unzip the
// item's landing name stops.
std::optional<std::string> recipeRefusalForSend(const ShareReading& r);
// "Unzip replaces any folder /apps on Alpha": the folder each target's unzipping recipe empties
// before it extracts there; "" when no recipe unzips or the scan has not found the item it runs
// on.
std::string unzipReplacesNotice(const ShareReading& r);
// The status while no send runs and nothing else is said: an unreadable ticket's notice, a
// recipe that cannot apply to what is shared, else the dock's detail line.
std::string statusLineWhenIdle(const ShareReading& r);
// Whether the send the screen sets up uploads the items to any server.
bool uploadsItems(const ShareReading& r);
// What the share carries under another name than it has (see
// ShareViewController::renamedMembers).
std::vector<RenamedMember> renamedMembers(const ShareReading& r);

// ---- The screen model.
// The facts of the share the screen model is worked out from (shareScreenModel).
ShareScreenFacts screenFacts(const ShareReading& r, const std::vector<ActionCount>& selectedActions);
// What the controls allow now, by the screen model's one rule: what a handler checks before it
// acts. The drawing takes the same from the model it draws.
BusyControlStates controlStates(const ShareReading& r);

// ---- The mood.
// The tint the chrome takes: the runs recorded for the scripts each target's draft selects on
// the servers that answered, the failures of the last send, and how far the screen's recipe is
// set up.
ShareMood currentShareMood(const ShareReading& r);

}  // namespace tarvo::share
