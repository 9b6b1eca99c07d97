/*
 * Turns a project's remembered automatic configuration into the mode, dispatch, target and
 * selection the share shows, picks the active server to record with it, and builds the status text
 * of saving presets. Each function works from its arguments alone and keeps no state, so they can
 * be called in any order.
 */
#include "TarvoShareExtension/Share/Insight/ProjectServerChoices.h"

#include <algorithm>

#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"

namespace tarvo::share {

AutomaticConfigurationChoice automaticConfigurationChoice(const SmartShareAutomaticConfiguration& configuration,
                                                          const std::vector<ServerProfile>& servers,
                                                          std::string_view draftServerID) {
    // Stored ids that are no longer configured are dropped first, so the mode, the fallback target
    // and the multi selection all see only live servers.
    std::vector<std::string> ids;
    for (const auto& id : configuration.selectedServerIDs) {
        if (isConfiguredServer(servers, id)) ids.push_back(id);
    }
    AutomaticConfigurationChoice choice;
    // Multi needs at least two surviving servers, so a stored multi with one server left becomes
    // single; any raw mode but "single" counts as multi, and any dispatch but "oneByOne" as all.
    choice.mode = configuration.serverModeRaw != "single" && ids.size() >= 2 ? ServerMode::multi : ServerMode::single;
    choice.dispatch =
        configuration.multiDispatchModeRaw == "oneByOne" ? MultiDispatchMode::oneByOne : MultiDispatchMode::all;
    if (isConfiguredServer(servers, configuration.activeServerID)) {
        choice.targetServerID = configuration.activeServerID;
    } else if (!ids.empty()) {
        choice.targetServerID = ids.front();
    } else {
        // The draft's server is taken as it comes, without checking that it is configured.
        choice.targetServerID = std::string(draftServerID);
    }
    if (choice.mode == ServerMode::multi) {
        choice.selectedServerIDs = std::set<std::string>(ids.begin(), ids.end());
    } else if (isConfiguredServer(servers, choice.targetServerID)) {
        choice.selectedServerIDs = {choice.targetServerID};
    }
    return choice;
}

std::string automaticActiveServerID(const std::vector<std::string>& addressed, std::string_view draftServerID) {
    // Example: addressed {b, c} with draft c gives c, with draft a gives b; an empty list gives
    // "".
    if (std::find(addressed.begin(), addressed.end(), draftServerID) != addressed.end()) {
        return std::string(draftServerID);
    }
    return addressed.empty() ? std::string() : addressed.front();
}

std::string automaticPresetStatus(std::size_t servers, std::size_t scripts, std::size_t commands) {
    std::string status =
        "Automatic preset updated \u00B7 " + std::to_string(servers) + (servers == 1 ? " server" : " servers");
    // The script part shows when there are scripts or no commands: counts (0, 0) read "· 0
    // scripts", and (0, 2) reads only "· 2 commands".
    if (scripts != 0 || commands == 0)
        status += " \u00B7 " + std::to_string(scripts) + (scripts == 1 ? " script" : " scripts");
    if (commands != 0) status += " \u00B7 " + std::to_string(commands) + (commands == 1 ? " command" : " commands");
    return status + ".";
}

std::string automaticPresetStatus(std::size_t servers, const std::vector<AutomaticPreset>& presets) {
    std::size_t scripts = 0;
    std::size_t commands = 0;
    for (const auto& preset : presets) {
        scripts += preset.scripts.size();
        // A preset with scripts adds only its scripts, even if it also runs a typed command.
        if (preset.scripts.empty() && runsTypedCommand(preset.draft)) ++commands;
    }
    return automaticPresetStatus(servers, scripts, commands);
}

bool linkedBatchInForce(const std::optional<SmartShareAutomaticConfiguration>& configuration) {
    // Without any configuration the batch is in force.
    return !configuration || !configuration->preferRegularForLinkedDeployment;
}

}  // namespace tarvo::share
