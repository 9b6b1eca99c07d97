#include "TarvoShareExtension/Share/Drafts/FreshDraft.h"

#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

Draft freshInvocationDraft(std::string_view serverID, std::string_view replyTo, const std::optional<Draft>& prior,
                           std::string_view typeKey, const Servers& servers) {
    const std::string type = text::lowercased(typeKey);
    Draft d;
    d.serverId = std::string(serverID);
    if (type == "text" || type == "url") {
        d.action = prior ? prior->action : ShareAction::emit;
    } else {
        d.action = ShareAction::upload;
    }
    // The remembered kind stays whatever it reads like: a kind the person typed may well be a
    // word the share also uses as a default ("photo" for a text).
    const std::string priorKind = prior ? text::trimmed(prior->kind) : std::string();
    d.kind = priorKind.empty() ? defaultKind(typeKey) : priorKind;
    d.replyTo = std::string(replyTo);
    d.onlyAgents = prior ? prior->onlyAgents : std::string();
    d.destFolder = prior ? cleanedDestinationFolder(prior->destFolder) : std::string();
    d.openOnNextLaunch = prior && prior->openOnNextLaunch;
    d.postUploadAction = prior ? prior->postUploadAction : PostUploadAction::none;
    d.deployWorkingDirectory = prior ? prior->deployWorkingDirectory : PostUploadWorkingDirectory::uploadFolder;
    d.deployCustomWorkingDirectory = prior ? normalizeWorkingDirectoryPath(prior->deployCustomWorkingDirectory) : "";
    d.deployCommand = prior ? normalizedCommand(prior->deployCommand) : std::string();
    d.selectedScriptPaths = prior ? prior->selectedScriptPaths : std::vector<std::string>();
    d.expectedLifetime = prior ? prior->expectedLifetime : ShareExpectedLifetime::finite;
    d.notificationPolicyCustomized = prior && prior->notificationPolicyCustomized;
    d.notificationPolicy = d.notificationPolicyCustomized
                               ? prior->notificationPolicy
                               : derivedNotificationPolicy(findServer(servers, serverID), d.expectedLifetime);
    d.readinessRule = prior ? prior->readinessRule : Draft::defaultReadinessRule(ShareExpectedLifetime::finite);
    // The normalising initialiser: the run folder the recipe runs in, script paths, and a
    // persistent run's readiness check.
    return Draft::normalized(std::move(d));
}

Draft carryingIntent(Draft fresh, const Draft& onScreen, std::string_view typeKey) {
    fresh.action = onScreen.action;
    fresh.kind = text::trimmed(onScreen.kind).empty() ? defaultKind(typeKey) : onScreen.kind;
    fresh.openOnNextLaunch = onScreen.openOnNextLaunch;
    return fresh;
}

}  // namespace tarvo::share
