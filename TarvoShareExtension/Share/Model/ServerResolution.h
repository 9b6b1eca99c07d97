#pragma once
// Which server a share starts on, which servers are pre-selected for a multi-server send, and
// what a server's draft holds when it is first needed in a share. Pure functions over the
// values the share reads (its servers, the stored drafts, the payload's type key and the
// remembered settings); ShareSettings reads them from the defaults and the coordinator keeps the
// results.
//
// Every id read from settings is trimmed and then compared character for character with the
// `id` of a configured server; an id that names no configured server is ignored.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/ServerProfile.h"
#include "Shared/ShareRunContract.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactProjectSignature.h"
#include "TarvoShareExtension/Share/Model/Draft.h"
#include "platform/foundation/PropertyList.h"

namespace tarvo::share {

using Servers = std::vector<ServerProfile>;

// The event kind an emit of this payload gets when none is typed, by the lower-cased type key:
// image "photo", video "video", audio "voice", url "links", text "clipboard", pdf, file and
// mixed "media", zip "archive", anything else "clipboard".
std::string defaultKind(std::string_view typeKey);

// The profile whose id equals id exactly, or nullptr.
const ServerProfile* findServer(const Servers& servers, std::string_view id);
bool isConfiguredServer(const Servers& servers, std::string_view id);

// A destination folder as drafts keep it: the text of the folder the text names
// (folderPathText of destinationFolderFromText): names trimmed unless quoted, no empty or dot
// names, ".." gone up, no "/" at either end.
std::string cleanedDestinationFolder(std::string_view text);

// The server a share starts on: the trimmed last server id when configured, else the trimmed
// active server id when configured, else the first server's id, else "".
std::string startupServerID(const Servers& servers, std::string_view lastServerId, std::string_view activeServerId);

// The run events a draft notifies while its policy is not customised, from the server's push
// settings: none without the server or with its run-completion pushes off; otherwise by the
// lifetime and the failures-only switch.
ShareRunNotificationPolicy derivedNotificationPolicy(const ServerProfile* server, ShareExpectedLifetime lifetime);

// A stored server-id list: the configured ids among its trimmed elements. A value that is not
// an array, or an array holding anything but strings, counts as empty.
std::set<std::string> configuredServerIDs(const std::optional<platform::PropertyList>& stored, const Servers& servers);

// The servers pre-selected for a multi-server send, the first non-empty of: the project's
// remembered list, the global "share.multiServerIds", the trimmed fallback id when configured.
std::set<std::string> rememberedSelectedServerIDs(const std::optional<platform::PropertyList>& projectMultiServerIds,
                                                  const std::optional<platform::PropertyList>& multiServerIds,
                                                  std::string_view fallbackServerID, const Servers& servers);

// The remembered single server: the project's choice when configured; else "share.singleServerId",
// or only when that key is absent "share.lastServerId", when configured; else nothing. A present
// single-server id that names a removed server gives nothing.
std::optional<std::string> rememberedSingleServerID(const std::optional<std::string>& projectSingleServerId,
                                                    const std::optional<std::string>& singleServerId,
                                                    const std::optional<std::string>& lastServerId,
                                                    const Servers& servers);

// What begins the key of every choice remembered for a project.
inline constexpr std::string_view kProjectScopedSharePrefix = "share.project.";
// kProjectScopedSharePrefix + name + "." + the trimmed exact digest of the project; nothing while
// the payload has no project signature or its digest is blank.
std::optional<std::string> projectScopedShareKey(std::string_view name,
                                                 const std::optional<ArtifactProjectSignature>& signature);

}  // namespace tarvo::share
