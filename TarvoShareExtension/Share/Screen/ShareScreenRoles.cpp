/*
 * Forms the string roles that name the share screen's controls. There are three groups: a fixed
 * list for the controls the screen keeps, a fixed list for controls made during a drawing, and
 * per-item roles built as a prefix, a colon and an identity. Each list is a function-local static,
 * built once on first use and returned by reference, so callers may hold on to it.
 * perItemRolePatterns renders every per-item builder with placeholder identities, so the per-item
 * kinds can be listed alongside the fixed roles.
 */
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"

namespace tarvo::share::roles {

namespace {

// Joins with one colon and copies the identity unchanged; for example, identity "s1" gives the
// prefix followed by ":s1".
std::string itemRole(std::string_view prefix, std::string_view identity) {
    std::string role(prefix);
    role += ':';
    role += identity;
    return role;
}

}  // namespace

const std::vector<std::string_view>& controlRoles() {
    // Function-local static: initialised once, even with concurrent first calls as C++ guarantees,
    // and kept until exit. The string_views refer to the role constants and do not own them.
    static const std::vector<std::string_view> all{
        titleLabel,
        heroSubtitleLabel,
        heroHeaderCard,
        actionDockCard,
        statusLabel,
        spinner,
        uploadProgressStack,
        uploadProgressView,
        uploadProgressLabel,
        cancelButton,
        scrollView,
        contentStack,
        linkedDeploymentCard,
        linkedDeploymentTitleLabel,
        linkedDeploymentSubtitleLabel,
        linkedDeploymentFallbackButton,
        serversSectionLabel,
        targetSectionLabel,
        openOnNextLaunchRow,
        serverButton,
        serverModeControl,
        multiDispatchControl,
        actionControl,
        expectedLifetimeControl,
        multiServerStack,
        makeAutomaticButton,
        emitFieldsStack,
        kindField,
        replyToField,
        onlyAgentsField,
        uploadFieldsStack,
        destFolderField,
        destinationSuggestionsStack,
        browseFolderButton,
        postUploadButton,
        workingDirectoryButton,
        workingDirectoryHelpLabel,
        customWorkingDirectoryField,
        advancedUploadOptionsButton,
        advancedUploadOptionsStack,
        artifactCard,
        artifactTitleLabel,
        artifactSubtitleLabel,
        artifactScriptsLabel,
        artifactActionsStack,
        artifactDetailsButton,
        artifactDetailsLabel,
        smartPlanCard,
        smartPlanTitleLabel,
        smartPlanSubtitleLabel,
        smartPlanEvidenceLabel,
        smartPlanApplyButton,
        readinessButton,
        readinessValueField,
        notificationDisclosureButton,
        notificationOptionsStack,
        returnResultRow,
        returnResultLabel,
        returnResultSwitch,
        deployCommandTextView,
        deployCommandHelpLabel,
        replyToSmartButton,
        onlyAgentsSmartButton,
        openOnNextLaunchSwitch,
        openOnNextLaunchLabel,
        itemsLabel,
        sendButton,
    };
    return all;
}

std::string serverRow(std::string_view serverId) { return itemRole(serverRowPrefix, serverId); }
std::string serverSelect(std::string_view serverId) { return itemRole(serverSelectPrefix, serverId); }
std::string serverPlan(std::string_view serverId) { return itemRole(serverPlanPrefix, serverId); }
std::string serverExpand(std::string_view serverId) { return itemRole(serverExpandPrefix, serverId); }
std::string serverDetailPlan(std::string_view serverId) { return itemRole(serverDetailPlanPrefix, serverId); }
std::string entryChip(std::string_view path) { return itemRole(entryChipPrefix, path); }
// Joins twice, so the role reads prefix:serverId:path; for example, server "s1" and path "a/b"
// give the prefix followed by ":s1:a/b".
std::string serverEntryChip(std::string_view serverId, std::string_view path) {
    return itemRole(itemRole(serverEntryChipPrefix, serverId), path);
}
std::string serverEntryRail(std::string_view serverId) { return itemRole(serverEntryRailPrefix, serverId); }
std::string serverMoreEntriesChip(std::string_view serverId) { return itemRole(serverMoreEntriesChipPrefix, serverId); }
std::string commandToken(std::string_view token) { return itemRole(commandTokenPrefix, token); }
std::string linkedTargetCard(std::string_view targetId) { return itemRole(linkedTargetCardPrefix, targetId); }
std::string linkedTarget(std::string_view targetId) { return itemRole(linkedTargetPrefix, targetId); }

// Kept apart from controlRoles and holds four roles.
const std::vector<std::string_view>& builtControlRoles() {
    static const std::vector<std::string_view> all{otherServersDisclosure, moreEntriesChip, destinationSuggestionButton,
                                                   deploySetCard};
    return all;
}

// Eleven patterns, each built by its own builder with the literal placeholders ID, PATH, TOKEN or
// TARGET-ID. A pattern therefore has the same shape as a real role; for example, the server entry
// chip's pattern is its prefix followed by ":ID:PATH".
const std::vector<std::string>& perItemRolePatterns() {
    static const std::vector<std::string> patterns{
        serverRow("ID"),
        serverSelect("ID"),
        serverPlan("ID"),
        serverExpand("ID"),
        serverDetailPlan("ID"),
        entryChip("PATH"),
        serverEntryChip("ID", "PATH"),
        serverMoreEntriesChip("ID"),
        commandToken("TOKEN"),
        linkedTargetCard("TARGET-ID"),
        linkedTarget("TARGET-ID"),
    };
    return patterns;
}

}  // namespace tarvo::share::roles
