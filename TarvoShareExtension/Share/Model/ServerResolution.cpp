/*
 * Resolves which configured servers a share uses, and what a server's notifications and
 * project-scoped keys are, from values read out of settings. Every lookup goes through
 * findServer's exact, in-order scan, and callers trim ids before they reach it. The remembering
 * functions each try a project-scoped value first, then a global one, then a fallback, and stop at
 * the first that names a configured server. derivedNotificationPolicy turns a server's push
 * switches into an event set. projectScopedShareKey builds the key under which those
 * project-scoped values are stored. The functions keep no state, so they can be called in any
 * order.
 */
#include "TarvoShareExtension/Share/Model/ServerResolution.h"

#include "TarvoShareExtension/Share/Model/FolderPathText.h"
#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;
using Event = ShareRunNotificationEvent;

// Lower-casing first makes "IMAGE" and "Image" give "photo" too; any key not listed falls to
// "clipboard", the same as "text".
std::string defaultKind(std::string_view typeKey) {
    const std::string key = text::lowercased(typeKey);
    if (key == "image") return "photo";
    if (key == "video") return "video";
    if (key == "audio") return "voice";
    if (key == "url") return "links";
    if (key == "text") return "clipboard";
    if (key == "pdf" || key == "file" || key == "mixed") return "media";
    if (key == "zip") return "archive";
    return "clipboard";
}

// Scans in vector order, so with two profiles sharing an id the first one is returned; the id is
// compared as given, with no trimming or case folding.
const ServerProfile* findServer(const Servers& servers, std::string_view id) {
    for (const auto& server : servers) {
        if (server.id == id) return &server;
    }
    return nullptr;
}

bool isConfiguredServer(const Servers& servers, std::string_view id) { return findServer(servers, id) != nullptr; }

std::string cleanedDestinationFolder(std::string_view folder) {
    return folderPathText(destinationFolderFromText(folder));
}

// Example: servers a and b, last " b " trims to "b" and gives "b"; a last id "z" that is not
// configured and a blank active id fall through to "a"; an empty server list gives "" whatever the
// ids are.
std::string startupServerID(const Servers& servers, std::string_view lastServerId, std::string_view activeServerId) {
    const std::string last = text::trimmed(lastServerId);
    if (!last.empty() && isConfiguredServer(servers, last)) return last;
    const std::string active = text::trimmed(activeServerId);
    if (!active.empty() && isConfiguredServer(servers, active)) return active;
    return servers.empty() ? std::string() : servers.front().id;
}

// Without a server or with its pushes off, the policy comes back as default-constructed. Finite
// runs get accepted, waitingForInput, succeeded, degraded and failed, and failures-only drops
// accepted and succeeded. Other runs get ready, stoppedUnexpectedly and lost in place of succeeded
// and degraded. Their failures-only set drops accepted and ready and adds degraded.
ShareRunNotificationPolicy derivedNotificationPolicy(const ServerProfile* server, ShareExpectedLifetime lifetime) {
    ShareRunNotificationPolicy policy;
    if (server == nullptr || !server->runCompletionPushEnabled) return policy;
    const bool failuresOnly = server->runCompletionPushFailuresOnly;
    if (lifetime == ShareExpectedLifetime::finite) {
        policy.events = failuresOnly ? std::set<Event>{Event::waitingForInput, Event::degraded, Event::failed}
                                     : std::set<Event>{Event::accepted, Event::waitingForInput, Event::succeeded,
                                                       Event::degraded, Event::failed};
    } else {
        policy.events =
            failuresOnly
                ? std::set<Event>{Event::waitingForInput, Event::degraded, Event::failed, Event::stoppedUnexpectedly,
                                  Event::lost}
                : std::set<Event>{
                      Event::accepted, Event::ready, Event::waitingForInput, Event::failed, Event::stoppedUnexpectedly,
                      Event::lost};
    }
    return policy;
}

// Two passes: the first rejects the whole list if any element is not a string, so no id is kept
// from a mixed list. Example: ["a", " b", "x"] with servers a and b gives {a, b}; ["a", 3] gives
// {}.
std::set<std::string> configuredServerIDs(const std::optional<platform::PropertyList>& stored, const Servers& servers) {
    std::set<std::string> ids;
    const platform::PropertyList::Array* list = stored ? stored->asArray() : nullptr;
    if (list == nullptr) return ids;
    for (const auto& element : *list) {
        if (element.asString() == nullptr) return {};
    }
    for (const auto& element : *list) {
        std::string id = text::trimmed(*element.asString());
        if (isConfiguredServer(servers, id)) ids.insert(std::move(id));
    }
    return ids;
}

std::set<std::string> rememberedSelectedServerIDs(const std::optional<platform::PropertyList>& projectMultiServerIds,
                                                  const std::optional<platform::PropertyList>& multiServerIds,
                                                  std::string_view fallbackServerID, const Servers& servers) {
    // A project list whose ids all name removed servers counts as empty here and falls through to
    // the global list.
    if (auto project = configuredServerIDs(projectMultiServerIds, servers); !project.empty()) return project;
    if (auto global = configuredServerIDs(multiServerIds, servers); !global.empty()) return global;
    const std::string fallback = text::trimmed(fallbackServerID);
    if (isConfiguredServer(servers, fallback)) return {fallback};
    return {};
}

std::optional<std::string> rememberedSingleServerID(const std::optional<std::string>& projectSingleServerId,
                                                    const std::optional<std::string>& singleServerId,
                                                    const std::optional<std::string>& lastServerId,
                                                    const Servers& servers) {
    if (projectSingleServerId) {
        std::string id = text::trimmed(*projectSingleServerId);
        if (isConfiguredServer(servers, id)) return id;
    }
    // The global single id is chosen by presence alone, not by being configured; the reference
    // binds to whichever optional is engaged.
    const std::optional<std::string>& stored = singleServerId ? singleServerId : lastServerId;
    std::string id = stored ? text::trimmed(*stored) : std::string();
    if (isConfiguredServer(servers, id)) return id;
    return std::nullopt;
}

// Example: name "mode" with digest " abc " gives "share.project.mode.abc"; the name is inserted as
// given, untrimmed.
std::optional<std::string> projectScopedShareKey(std::string_view name,
                                                 const std::optional<ArtifactProjectSignature>& signature) {
    if (!signature) return std::nullopt;
    const std::string digest = text::trimmed(signature->exactDigest);
    if (digest.empty()) return std::nullopt;
    return std::string(kProjectScopedSharePrefix) + std::string(name) + "." + digest;
}

}  // namespace tarvo::share
