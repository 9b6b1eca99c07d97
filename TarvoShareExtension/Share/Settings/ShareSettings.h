#pragma once
// The share's settings, typed. Every key the share screen reads or writes in the app group is
// named here, once, with what it holds; the rest of the share asks this class and never spells
// a key. Three kinds of setting live there:
// - what the Tarvo app writes (the servers, the active server, the push relay, the route
//   suggestions): read when asked, never written;
// - what the share remembers of its own choices (the server mode, the selections, the last
//   server, a project's choices): read once for the share and written through
//   (RememberedSettings), so another share running at the same time never moves this one;
// - the records the share keeps (the drafts of each server, the launch hand-off): stored as
//   their own types encode them, a stored value that cannot be read set aside, never written
//   over.
// Main queue only, like the screen that owns it.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/ServerProfile.h"
#include "Shared/ShareLaunchHandoff.h"
#include "Shared/ShareRunContract.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactProjectSignature.h"
#include "TarvoShareExtension/SetAsideSetting.h"
#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"
#include "TarvoShareExtension/Share/Settings/RememberedSettings.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvo::share {

namespace settings_keys {
// ---- Written by the Tarvo app.
inline constexpr std::string_view servers = "servers.json";
inline constexpr std::string_view activeServerId = "activeServerId";
inline constexpr std::string_view defaultReplyTo = "emit.defaultReplyTo";
// A source of only-agents suggestions that nothing in the system writes.
inline constexpr std::string_view onlyAgents = "share.onlyAgents";
inline constexpr std::string_view pushRelayBaseURL = "push.relayBaseURL";
inline constexpr std::string_view pushRelayAuthToken = "push.relayAuthToken";
inline constexpr std::string_view pushDeviceId = "push.deviceId";
// ---- The share's remembered choices.
inline constexpr std::string_view serverMode = "share.serverMode";
inline constexpr std::string_view multiDispatchMode = "share.multiDispatchMode";
inline constexpr std::string_view multiServerIds = "share.multiServerIds";
inline constexpr std::string_view singleServerId = "share.singleServerId";
inline constexpr std::string_view lastServerId = "share.lastServerId";
// The marker of the one-time copy of the Tarvo app's settings, followed by "." and the group.
inline constexpr std::string_view migrationMarkerPrefix = "appcfg.migratedToAppGroup";
// "share.project.<name>.<exact digest>" for these names.
inline constexpr std::string_view projectServerMode = "serverMode";
inline constexpr std::string_view projectMultiServerIds = "multiServerIds";
inline constexpr std::string_view projectSingleServerId = "singleServerId";
// ---- Records, encoded by their own types: ServerDraftStore::defaultsKey,
// ShareLaunchHandoff's key, the smart-share memory's keys; the folder picker's
// "share.folderSortMode" and "files.display.showHiddenFiles" are the picker's.
}  // namespace settings_keys

class ShareSettings {
public:
    // group: the app group's suite (the standard store when no group is configured), which
    // every setting is read from and written to. standard: the program's own store, read for
    // the device id the app group lacks and migrated from once. notice: where a setting set
    // aside is told.
    explicit ShareSettings(std::shared_ptr<platform::UserDefaults> group,
                           std::shared_ptr<platform::UserDefaults> standard = nullptr, std::string groupName = {},
                           std::shared_ptr<platform::UserDefaults> groupSuite = nullptr,
                           std::function<void(const std::string&)> notice = {});

    platform::UserDefaults& store() const { return *group_; }
    const std::shared_ptr<platform::UserDefaults>& sharedStore() const { return group_; }

    // ---- Start-up.
    // Copies the Tarvo app's settings from the standard store into the app group, once.
    void migrateFromStandardOnce() const;
    // Removes the per-draft settings of earlier versions.
    void removeRetiredSettings() const;

    // ---- The Tarvo app's settings, read when asked.
    std::vector<ServerProfile> servers() const;
    // The app group's active server (or its first), when it names one.
    std::optional<ServerProfile> activeServer() const;
    // The active server id, trimmed.
    std::string activeServerID() const;
    // The default reply-to route, trimmed.
    std::string defaultReplyTo() const;
    // The stored text a route field's suggestions are taken from.
    std::string routeSuggestions(RouteField field) const;
    // Where a server's run notifications go, from its profile and the app group's relay.
    ShareRunNotificationDelivery notificationDelivery(const ServerProfile& server) const;

    // ---- The share's remembered choices, as this share read and changed them.
    ServerMode serverMode();
    MultiDispatchMode multiDispatchMode();
    std::string lastServerID();
    // The servers pre-selected for a multi send: the project's list, else the global one, else
    // the fallback server.
    std::set<std::string> rememberedSelection(const std::vector<ServerProfile>& servers,
                                              const std::optional<ArtifactProjectSignature>& project,
                                              std::string_view fallbackServerID);
    // The project's own list of servers (configured ones only).
    std::set<std::string> rememberedProjectSelection(const std::vector<ServerProfile>& servers,
                                                     const std::optional<ArtifactProjectSignature>& project);
    // The server single mode goes to: the project's, else the share's, else the last one.
    std::optional<std::string> rememberedSingleServer(const std::vector<ServerProfile>& servers,
                                                      const std::optional<ArtifactProjectSignature>& project);
    std::optional<ServerMode> rememberedProjectMode(const std::optional<ArtifactProjectSignature>& project);

    void rememberLastServer(const std::string& serverID);
    void rememberSingleServer(const std::string& serverID);
    // The mode, the dispatch mode and the servers of the mode, globally and for the project:
    // sendServerIDs are the ids of the servers a send in that mode goes to (sendServers), kept as
    // the multi-server selection in multi mode, the first of them as the single server in single
    // mode (none: the single server stays as stored).
    void rememberServerChoices(ServerMode mode, MultiDispatchMode dispatch,
                               const std::vector<std::string>& sendServerIDs,
                               const std::optional<ArtifactProjectSignature>& project);
    // The same for the project alone.
    void persistProjectServerModeAndSelection(ServerMode mode, const std::vector<std::string>& sendServerIDs,
                                              const std::optional<ArtifactProjectSignature>& project);

    // ---- Records.
    // The stored drafts; a store that cannot be read is set aside (and told) and reads empty.
    ServerDraftStore loadDrafts() const;
    // Stores these drafts, each under its server, into the drafts as stored now.
    void storeDrafts(const std::vector<Draft>& drafts);
    void saveLaunchHandoff(const ShareLaunchHandoff& handoff) const;

    // Tells the person, through the notice, what was set aside rather than written over.
    void tellSetAside(const std::vector<SetAsideSetting>& settings) const;

private:
    std::shared_ptr<platform::UserDefaults> group_;
    std::shared_ptr<platform::UserDefaults> standard_;
    std::string groupName_;
    std::shared_ptr<platform::UserDefaults> groupSuite_;
    std::function<void(const std::string&)> notice_;
    RememberedSettings remembered_;
    ServerDraftStoreWriter draftWriter_;
};

}  // namespace tarvo::share
