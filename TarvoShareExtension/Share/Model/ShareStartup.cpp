/*
 * Decides, from what the share was handed and what the app group stores, how start-up proceeds.
 * Providers are split into deployment tickets, reply tickets and ordinary items by the lower-cased
 * suffix of their suggested name. The stored-mode readers fall back to single and all for any text
 * but the exact one. The project reader gives nothing instead, so a caller can tell "unset" from
 * "single".
 */
#include "TarvoShareExtension/Share/Model/ShareStartup.h"

#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace {

// A provider with no suggested name is tested as "", which ends with neither suffix, so it becomes
// an ordinary item.
bool nameEndsWith(const platform::NSItemProvider& provider, std::string_view suffix) {
    const std::string name = platform::text::lowercased(provider.suggestedName().value_or(""));
    return platform::text::hasSuffix(name, suffix);
}

}  // namespace

SharedItems separateSidecars(const ProviderList& collected) {
    SharedItems shared;
    for (const auto& provider : collected) {
        // Null providers are dropped from all three lists.
        if (!provider) continue;
        const bool deployment = nameEndsWith(*provider, kDeploymentSidecarSuffix);
        const bool reply = nameEndsWith(*provider, kReturnSidecarSuffix);
        if (deployment) shared.deploymentSidecars.push_back(provider);
        if (reply) shared.returnSidecars.push_back(provider);
        // A ticket of either kind never also lands among the items that get sent.
        if (!deployment && !reply) shared.items.push_back(provider);
    }
    return shared;
}

// Built once on first call as a function-local static; the returned reference stays valid for the
// rest of the program.
const std::vector<std::string>& retiredDraftSettingsKeys() {
    static const std::vector<std::string> keys{
        "share.memory.json",
        "share.action",
        "share.defaultKind",
        "share.onlyAgents",
        "share.destFolder",
        "share.postUploadAction",
        "share.deployWorkingDirectory",
        "share.deployCustomWorkingDirectory",
        "share.deployCommand",
        "share.expectedLifetime",
        "share.notificationPolicy.json",
        "share.notificationPolicy.customized",
        "share.readinessRule.json",
        "share.openOnNextLaunch",
    };
    return keys;
}

// Absent, "Multi" or " multi" all give single: there is no trimming or case folding.
ServerMode storedServerMode(const std::optional<std::string>& stored) {
    return stored && *stored == "multi" ? ServerMode::multi : ServerMode::single;
}

std::optional<ServerMode> projectServerModeFrom(const std::optional<platform::PropertyList>& stored) {
    if (!stored) return std::nullopt;
    const std::string* text = stored->asString();
    // A value that is not a string is treated as "", which matches neither mode.
    const std::string value = text ? *text : std::string();
    if (value == "single") return ServerMode::single;
    if (value == "multi") return ServerMode::multi;
    return std::nullopt;
}

MultiDispatchMode storedMultiDispatchMode(const std::optional<std::string>& stored) {
    return stored && *stored == "oneByOne" ? MultiDispatchMode::oneByOne : MultiDispatchMode::all;
}

}  // namespace tarvo::share
