/*
 * Reads and writes the share's settings through group_. The Tarvo app's values are read from
 * group_ each time they are asked for. The share's remembered choices go through remembered_,
 * which reads a key once and writes through. Drafts and the launch hand-off go through their own
 * types' encoders. Project-scoped keys come from projectScopedShareKey; when it gives no key, each
 * project step returns empty or does nothing.
 */
#include "TarvoShareExtension/Share/Settings/ShareSettings.h"

#include <stdexcept>

#include "Core/PushShared.h"
#include "TarvoShareExtension/Share/Model/PostUploadJob.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace keys = settings_keys;
namespace text = platform::text;
using platform::PropertyList;

namespace {

// Keeps the given order, so {"a","b"} becomes the array ["a","b"]; an empty list gives an empty
// array, which multi mode stores as it is.
PropertyList stringArray(const std::vector<std::string>& ids) {
    PropertyList::Array array;
    for (const auto& id : ids) array.emplace_back(id);
    return PropertyList(std::move(array));
}

// Every project step below stops or passes an absent value when this gives no key.
std::optional<std::string> projectKey(std::string_view name, const std::optional<ArtifactProjectSignature>& project) {
    return projectScopedShareKey(name, project);
}

}  // namespace

// group_ is declared before remembered_, so remembered_ is built from the moved-in pointer;
// reordering those members would hand it an empty one.
ShareSettings::ShareSettings(std::shared_ptr<platform::UserDefaults> group,
                             std::shared_ptr<platform::UserDefaults> standard, std::string groupName,
                             std::shared_ptr<platform::UserDefaults> groupSuite,
                             std::function<void(const std::string&)> notice)
    : group_(std::move(group)),
      standard_(std::move(standard)),
      groupName_(std::move(groupName)),
      groupSuite_(std::move(groupSuite)),
      notice_(std::move(notice)),
      remembered_(group_) {
    // Every other method dereferences group_ without a check, so a null suite is refused here.
    if (!group_) throw std::invalid_argument("the share's settings need a defaults suite");
}

void ShareSettings::migrateFromStandardOnce() const {
    // Without a standard store there is nothing to copy from; groupSuite_ may be null and is
    // passed as it is.
    if (!standard_) return;
    PushShared::_migrateFromStandardIfNeeded(SharedDefaultsKeys::appConfig(), keys::migrationMarkerPrefix, groupName_,
                                             groupSuite_.get(), *standard_);
}

void ShareSettings::removeRetiredSettings() const {
    for (const auto& key : retiredDraftSettingsKeys()) group_->removeObject(key);
}

std::vector<ServerProfile> ShareSettings::servers() const {
    // A missing servers key decodes as "[]", giving an empty list.
    return SharedServerConfig::decodeServers(group_->string(keys::servers).value_or("[]"));
}

std::optional<ServerProfile> ShareSettings::activeServer() const {
    return SharedServerConfig::loadActiveServer(*group_);
}

std::string ShareSettings::activeServerID() const {
    return text::trimmed(group_->string(keys::activeServerId).value_or(""));
}

std::string ShareSettings::defaultReplyTo() const {
    return text::trimmed(group_->string(keys::defaultReplyTo).value_or(""));
}

std::string ShareSettings::routeSuggestions(RouteField field) const {
    // Only replyTo reads defaultReplyTo; every other field reads onlyAgents. Unlike
    // defaultReplyTo(), the text is not trimmed.
    return group_->string(field == RouteField::replyTo ? keys::defaultReplyTo : keys::onlyAgents).value_or("");
}

ShareRunNotificationDelivery ShareSettings::notificationDelivery(const ServerProfile& server) const {
    // The app group's device id, else the one the program's own store kept from before the group.
    std::string device = text::trimmed(group_->string(keys::pushDeviceId).value_or(""));
    // The program's own store is asked only when the group's id is empty after trimming, so an id
    // of only spaces falls back too.
    if (device.empty() && standard_) device = text::trimmed(standard_->string(keys::pushDeviceId).value_or(""));
    // The relay URL and token are passed untrimmed, as "" when absent.
    return share::notificationDelivery(server, group_->string(keys::pushRelayBaseURL).value_or(""),
                                       group_->string(keys::pushRelayAuthToken).value_or(""), device);
}

// Read through remembered_, so the first read fixes the value for this share until the share
// itself changes it.
ServerMode ShareSettings::serverMode() { return storedServerMode(remembered_.string(keys::serverMode)); }

MultiDispatchMode ShareSettings::multiDispatchMode() {
    return storedMultiDispatchMode(remembered_.string(keys::multiDispatchMode));
}

std::string ShareSettings::lastServerID() { return remembered_.string(keys::lastServerId).value_or(""); }

std::set<std::string> ShareSettings::rememberedSelection(const std::vector<ServerProfile>& servers,
                                                         const std::optional<ArtifactProjectSignature>& project,
                                                         std::string_view fallbackServerID) {
    const auto key = projectKey(keys::projectMultiServerIds, project);
    // With no project key, the project's list is passed as absent.
    return share::rememberedSelectedServerIDs(key ? remembered_.object(*key) : std::nullopt,
                                              remembered_.object(keys::multiServerIds), fallbackServerID, servers);
}

std::set<std::string> ShareSettings::rememberedProjectSelection(
    const std::vector<ServerProfile>& servers, const std::optional<ArtifactProjectSignature>& project) {
    const auto key = projectKey(keys::projectMultiServerIds, project);
    // With no project there is no project list: the result is empty.
    if (!key) return {};
    return configuredServerIDs(remembered_.object(*key), servers);
}

std::optional<std::string> ShareSettings::rememberedSingleServer(
    const std::vector<ServerProfile>& servers, const std::optional<ArtifactProjectSignature>& project) {
    std::optional<std::string> forProject;
    if (const auto key = projectKey(keys::projectSingleServerId, project)) {
        // A project key whose value is unset reads as "", a present empty string. Without a
        // project key, forProject stays nullopt.
        forProject = remembered_.string(*key).value_or("");
    }
    return share::rememberedSingleServerID(forProject, remembered_.string(keys::singleServerId),
                                           remembered_.string(keys::lastServerId), servers);
}

std::optional<ServerMode> ShareSettings::rememberedProjectMode(const std::optional<ArtifactProjectSignature>& project) {
    const auto key = projectKey(keys::projectServerMode, project);
    if (!key) return std::nullopt;
    return projectServerModeFrom(remembered_.object(*key));
}

void ShareSettings::rememberLastServer(const std::string& serverID) {
    // An empty id is ignored, so a stored last server is never blanked.
    if (serverID.empty()) return;
    remembered_.set(keys::lastServerId, PropertyList(serverID));
}

void ShareSettings::rememberSingleServer(const std::string& serverID) {
    // No empty check here: "" is stored as given.
    remembered_.set(keys::singleServerId, PropertyList(serverID));
}

void ShareSettings::rememberServerChoices(ServerMode mode, MultiDispatchMode dispatch,
                                          const std::vector<std::string>& sendServerIDs,
                                          const std::optional<ArtifactProjectSignature>& project) {
    // set skips the write when this share already holds that value.
    remembered_.set(keys::serverMode, PropertyList(std::string(rawValue(mode))));
    remembered_.set(keys::multiDispatchMode, PropertyList(std::string(rawValue(dispatch))));
    if (mode == ServerMode::multi) {
        remembered_.set(keys::multiServerIds, stringArray(sendServerIDs));
    } else if (!sendServerIDs.empty()) {
        remembered_.set(keys::singleServerId, PropertyList(sendServerIDs.front()));
    }
    // The project keys are written before the synchronize below, so one synchronize covers both.
    persistProjectServerModeAndSelection(mode, sendServerIDs, project);
    // Called even when every set above skipped its write.
    group_->synchronize();
}

void ShareSettings::persistProjectServerModeAndSelection(ServerMode mode, const std::vector<std::string>& sendServerIDs,
                                                         const std::optional<ArtifactProjectSignature>& project) {
    const auto modeKey = projectKey(keys::projectServerMode, project);
    // Without a mode key, neither project list is written either.
    if (!modeKey) return;
    remembered_.set(*modeKey, PropertyList(std::string(rawValue(mode))));
    if (mode == ServerMode::multi) {
        if (const auto key = projectKey(keys::projectMultiServerIds, project)) {
            remembered_.set(*key, stringArray(sendServerIDs));
        }
    } else if (!sendServerIDs.empty()) {
        if (const auto key = projectKey(keys::projectSingleServerId, project)) {
            remembered_.set(*key, PropertyList(sendServerIDs.front()));
        }
    }
}

ServerDraftStore ShareSettings::loadDrafts() const {
    ServerDraftStore::Reading drafts = ServerDraftStore::read(group_->object(ServerDraftStore::defaultsKey));
    if (drafts.problem) {
        // Drafts this share cannot read are kept aside, never replaced by what it stores.
        if (auto setAside = ServerDraftStore::setAsideUnreadable(*group_)) tellSetAside({*setAside});
    }
    // The reading's store is returned even when a problem was found.
    return std::move(drafts.store);
}

void ShareSettings::storeDrafts(const std::vector<Draft>& drafts) {
    // An empty list writes nothing and checks nothing.
    if (drafts.empty()) return;
    // Only these drafts are written, into the drafts as stored now: another share's drafts of
    // other servers stay, whatever this share loaded at its start.
    if (auto setAside = draftWriter_.saveDrafts(drafts, *group_)) tellSetAside({*setAside});
}

void ShareSettings::saveLaunchHandoff(const ShareLaunchHandoff& handoff) const {
    ShareLaunchHandoff::save(handoff, *group_);
}

void ShareSettings::tellSetAside(const std::vector<SetAsideSetting>& settings) const {
    // With no notice set, set-aside settings are dropped silently; otherwise each gives one
    // message built with the group name.
    if (!notice_) return;
    for (const auto& setting : settings) notice_(setAsideNotice(setting, groupName_));
}

}  // namespace tarvo::share
