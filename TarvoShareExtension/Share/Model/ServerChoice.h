#pragma once
// The servers a share works on, as values: whom a Send goes to, which server the screen shows,
// what the person chose of them in this share, the choice the share starts with, and every change
// of them (the person's own actions, the project's remembered choice, a deployment ticket; the
// automatic configuration's is beside its other rules, in DraftRules.h). Each rule is pure and
// says whether it applies given what the person already chose; the coordinator applies every
// such change in one place (applyServerChoice), and nothing else moves the share's server, mode
// and selection.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"

namespace tarvo::share {

// ---- Whom a Send goes to.

// The app group's active server (else its first server), asked for only when screenServer falls
// back to it: reading it decodes every stored server.
using ActiveServer = std::function<std::optional<ServerProfile>()>;

// The server of the draft on the screen: the configured server of its id, else the active
// server; nothing when there is neither. The dock names it (the hero too, in single mode); in
// either mode the folder picker browses it and the notifications are delivered as it says.
std::optional<ServerProfile> screenServer(const Servers& servers, std::string_view screenServerID,
                                          const ActiveServer& activeServer);

// Whom a Send goes to, in the order a send takes them: in multi mode the selected configured
// servers in list order, each id once (two profiles of one id are one server, the first of them;
// a stale selected id names nobody); in single mode the screen's server, nobody when there is
// none. Every count, label and store of the send's servers, and the send itself, read this. A
// linked deployment sends to the ticket's targets instead, which this list does not hold: what
// sends or warns skips it then, while the mood still weighs these servers.
std::vector<ServerProfile> sendServers(const Servers& servers, ServerMode mode, const std::set<std::string>& selected,
                                       const std::optional<ServerProfile>& screenServer);
// Their ids, in the same order.
std::vector<std::string> serverIDs(const std::vector<ServerProfile>& servers);

// ---- What the person chose.

// What the person chose of the servers in this share.
struct ServerChoice {
    // The server the share started on.
    std::string startServerID;
    // The server the person last picked from the server menu.
    std::string pickedServerID;
    // The person picked, switched to or (de)selected a server in this share.
    bool personChoseServer = false;
    // The person changed the server mode in this share.
    bool personChoseMode = false;
    // The person selected or deselected a server in this share: the send's servers are theirs.
    bool personChoseSelection = false;

    // The project's automatic configuration moves no share the person moved.
    bool personChose() const { return personChoseServer || personChoseMode; }

    bool operator==(const ServerChoice&) const = default;
};

// A change of the servers a share works on: what is set replaces what the share has, in the
// order the fields are listed.
struct ServerChoiceChange {
    // The person's own action, and what they have chosen in this share from then on; nothing
    // for a change a rule makes.
    std::optional<ServerChoice> person;
    // The person changes the mode or whom the send goes to, or moves the screen: the screen's
    // draft is stored first under its server, which is remembered as the last one (an edit still
    // open ends in the draft it was made in when the screen moves), and a finished send's
    // progress, which tells of where that send went, goes.
    bool savesScreen = false;
    std::optional<ServerMode> mode;
    std::optional<MultiDispatchMode> dispatch;
    std::optional<std::set<std::string>> selection;
    // Server rows opened (none closes).
    std::set<std::string> expanded;
    // The artifact card folds its list of scripts.
    bool foldScripts = false;
    // The linked deployment in force is set aside for the regular deploy; it stays available.
    bool setLinkedDeploymentAside = false;
    // The server whose draft the screen shows from now on (the draft it leaves stays its
    // server's in this share; one resolved before comes back as it was); nothing when the screen
    // stays.
    std::optional<std::string> screenServerID;
    // Stored as the single server, also when empty.
    std::optional<std::string> singleServerID;
    // The mode, dispatch mode and the send's servers are remembered in the app group once
    // applied: the person's changes and the project's remembered choice.
    bool remember = false;

    bool operator==(const ServerChoiceChange&) const = default;
};

// The share's servers as a change finds them.
struct ServerChoiceState {
    const Servers& servers;
    ServerMode mode = ServerMode::single;
    const std::set<std::string>& selected;
    std::string_view screenServerID;
    const ServerChoice& person;
};

// ---- The person's actions.
//
// In multi mode the server on the screen and the servers of the send are two choices: the
// person may look at a server's plan, or edit a server's draft, without sending to it. The dock,
// the Send title and the end line say what each selected server does from its own draft.

// The person chose the mode. The screen never moves. Multi mode keeps a selection that is not
// empty; an empty one becomes what multi mode remembers (without a fallback), else the screen's
// server alone. Single mode stores the screen's server as the single one; the selection stays.
ServerChoiceChange serverModeChosen(const ServerChoiceState& now, ServerMode chosen,
                                    const std::set<std::string>& rememberedSelection);
// The person chose how a multi-server send runs; the draft is not saved.
ServerChoiceChange dispatchModeChosen(const ServerChoiceState& now, MultiDispatchMode chosen);
// The person selected or deselected a server: selected from the row's body (expandOnSelect) its
// row opens too; deselected, the row stays open and the selection may become empty. The screen
// stays on its server, selected or not.
ServerChoiceChange serverSelectionToggled(const ServerChoiceState& now, const std::string& serverID,
                                          bool expandOnSelect);
// The person moved the screen to the server (picked: from the server menu). The selection stays:
// moving the screen to a server does not select it; in single mode it is the single server from
// now on.
ServerChoiceChange serverSwitched(const ServerChoiceState& now, const std::string& serverID, bool picked);
// The person opened the server's plan: its row opens, the card folds its scripts and the screen
// moves to it, which selects nothing.
ServerChoiceChange serverPlanOpened(const ServerChoiceState& now, const std::string& serverID);
// The person set the linked deployment aside for the regular deploy: the mode remembered in the
// app group takes the batch's place.
ServerChoiceChange linkedDeploymentSetAside(const ServerChoiceState& now, ServerMode rememberedMode);

// ---- The rules' changes.

// The server the share's start moves the screen to: in single mode the remembered single server
// when it is configured and not already on the screen; in multi mode the first of the send's
// servers when the screen's server is not selected (none selected: the screen stays).
std::optional<std::string> followingScreenServer(ServerMode mode, const std::set<std::string>& selected,
                                                 const std::optional<std::string>& rememberedSingleServer,
                                                 const Servers& servers, std::string_view screenServerID);

// The choice a share starts with, from the stored modes, the remembered selection (its fallback
// the start server) and, in single mode, the remembered single server. In multi mode an empty
// selection takes the start server.
ServerChoiceChange startingServerChoice(const Servers& servers, ServerMode storedMode, MultiDispatchMode storedDispatch,
                                        std::set<std::string> rememberedSelection,
                                        const std::optional<std::string>& rememberedSingleServer,
                                        std::string_view startServerID);

// The mode and servers the project's remembered choice puts the share in: multi mode when the
// project last chose it, or (with no choice of mode remembered) when two or more servers are
// remembered for it or have a plan for it; single mode when the project last chose it; nothing
// otherwise. selection: the remembered servers, else those with a plan; nothing when both are
// empty (the selection stays as it is).
struct RememberedServerChoice {
    ServerMode mode = ServerMode::single;
    std::optional<std::set<std::string>> selection;

    bool operator==(const RememberedServerChoice&) const = default;
};
std::optional<RememberedServerChoice> rememberedServerChoice(std::optional<ServerMode> rememberedMode,
                                                             const std::set<std::string>& rememberedServers,
                                                             const std::set<std::string>& plannedServers);

// The project's remembered choice applies until the person touches the mode control, and never
// when the project has an automatic configuration (which decides instead). Moving the screen to a
// server does not end it; selecting or deselecting a server does, or the next time the plans are
// applied (a server's reply) would put back a server the person took out of the send.
bool rememberedServerChoiceApplies(const ServerChoice& person, bool projectHasAutomaticConfiguration);

// What the remembered choice changes, stored at once as the person's own choice would be. Multi
// mode replaces the selection (when it names servers) and leaves the screen where it is; single
// mode moves the screen to the remembered single server (rememberedSingleServer, read for single
// mode only) when that is configured and not already on the screen.
ServerChoiceChange rememberedServerChoiceChange(const RememberedServerChoice& remembered,
                                                const std::optional<std::string>& rememberedSingleServer,
                                                const Servers& servers, std::string_view screenServerID);

// What a linked-deployment ticket changes: a batch in force goes to several servers, whatever the
// person chose (the remembered mode in the app group stays); a batch set aside for the regular
// deploy changes nothing here (the automatic configuration decides).
ServerChoiceChange linkedDeploymentServerChoice(bool batchInForce);

}  // namespace tarvo::share
