#pragma once
// What the share remembers per recognised project about the servers it goes to (one or
// several, which ones), how a project's automatic configuration picks the mode, the selection
// and the server on screen, and the texts of making the current setup automatic. Pure
// functions; ShareSettings reads and writes the settings.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactCandidateRanker.h"
#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "platform/foundation/PropertyList.h"

namespace tarvo::share {

inline constexpr std::string_view kSavedAutomaticPresetStatus = "Using your saved automatic Tarvo preset.";
inline constexpr std::string_view kWaitForInspectionStatus =
    "Wait for project inspection before saving the automatic preset.";
inline constexpr std::string_view kSelectServerStatus =
    "Select at least one server before saving the automatic preset.";

// What a project's automatic configuration makes of the share's servers.
struct AutomaticConfigurationChoice {
    ServerMode mode = ServerMode::single;
    MultiDispatchMode dispatch = MultiDispatchMode::all;
    std::string targetServerID;  // the server to show
    std::set<std::string> selectedServerIDs;

    bool operator==(const AutomaticConfigurationChoice&) const = default;
};
// Its servers that are still configured decide: several make a multi send (unless the stored
// mode is "single"); the target is its active server when configured, else its first server,
// else the draft's server.
AutomaticConfigurationChoice automaticConfigurationChoice(const SmartShareAutomaticConfiguration& configuration,
                                                          const std::vector<ServerProfile>& servers,
                                                          std::string_view draftServerID);

// The active server recorded with an automatic configuration: the draft's server when it is
// among the addressed ones, else the first addressed one.
std::string automaticActiveServerID(const std::vector<std::string>& addressed, std::string_view draftServerID);

// "Automatic preset updated · <n> server(s) · <m> script(s)."; with commands (servers whose
// recipe runs a command of the person's own, no script), " · <k> command(s)" in place of
// "0 scripts", or after the scripts when there are both.
std::string automaticPresetStatus(std::size_t servers, std::size_t scripts, std::size_t commands = 0);
// One server's preset as "Make this automatic" remembers it: its draft and the scripts the draft
// selects.
struct AutomaticPreset {
    Draft draft;
    std::vector<ArtifactShellCandidate> scripts;
};
// The status of remembering the presets for `servers` servers: the scripts they select, and as
// commands the presets that select none and run a command of the person's own (runsTypedCommand).
std::string automaticPresetStatus(std::size_t servers, const std::vector<AutomaticPreset>& presets);

// A deployment ticket's batch is in force unless the project's automatic configuration (as the
// insight knows it when the ticket is taken) prefers the regular deploy.
bool linkedBatchInForce(const std::optional<SmartShareAutomaticConfiguration>& configuration);

}  // namespace tarvo::share
