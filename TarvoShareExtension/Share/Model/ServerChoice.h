#pragma once
// The servers a share works on, as values: what the person chose of them in this share, the
// choice the share starts with, and the change the project's remembered choice or a deployment
// ticket makes (the automatic configuration's is beside its other rules, in DraftRules.h). Each
// rule is pure and says whether it applies given what the person already chose; the coordinator
// applies every such change in one place, and only the person's own actions move the share's
// server, mode and selection elsewhere.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"

namespace tarvo::share {

// What the person chose of the servers in this share.
struct ServerChoice {
    // The server the share started on: the start-up's selection fell back to it, and multi mode
    // entered with nothing selected falls back to it again.
    std::string startServerID;
    // The server the person last picked from the server menu: multi mode, entered while it is on
    // the screen, keeps it selected.
    std::string pickedServerID;
    // The person picked, switched to or (de)selected a server in this share.
    bool personChoseServer = false;
    // The person changed the server mode in this share.
    bool personChoseMode = false;

    // No remembered choice moves a share the person moved.
    bool personChose() const { return personChoseServer || personChoseMode; }
};

// A change of the servers a share works on: what is set replaces what the share has.
struct ServerChoiceChange {
    std::optional<ServerMode> mode;
    std::optional<MultiDispatchMode> dispatch;
    std::optional<std::set<std::string>> selection;
    // The server whose draft the screen shows from now on (the draft it leaves stays its
    // server's in this share); nothing when the screen stays.
    std::optional<std::string> screenServerID;
    // The mode and selection are remembered in the app group once applied.
    bool remember = false;

    bool operator==(const ServerChoiceChange&) const = default;
};

// The server the screen moves to so that it shows a server the share works on: in single mode
// the remembered single server when it is configured and not already on the screen; in multi
// mode the first selected server, in list order, when the screen's server is not selected (none
// selected: the screen stays).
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

// The project's remembered choice applies while the person has chosen neither a server nor the
// mode in this share and the project has no automatic configuration (which decides instead).
bool rememberedServerChoiceApplies(const ServerChoice& person, bool projectHasAutomaticConfiguration);

// What the remembered choice changes: its mode and selection, remembered again, and the screen
// following them (rememberedSingleServer is read for single mode only).
ServerChoiceChange rememberedServerChoiceChange(const RememberedServerChoice& remembered,
                                                const std::optional<std::string>& rememberedSingleServer,
                                                const std::set<std::string>& selected, const Servers& servers,
                                                std::string_view screenServerID);

// What a linked-deployment ticket changes: a batch in force goes to several servers, whatever the
// person chose (the remembered mode in the app group stays); a batch set aside for the regular
// deploy changes nothing here (the automatic configuration decides).
ServerChoiceChange linkedDeploymentServerChoice(bool batchInForce);

}  // namespace tarvo::share
