// The controller's life: its fields at their initial values, the start-up run when its view has
// loaded (later steps read what earlier steps set, so the order matters) and the teardown. The
// first rendering, which builds the screen, is +Layout.cpp's.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include <algorithm>
#include <stdexcept>

#include "Core/PushShared.h"
#include "Shared/ShareLaunchHandoff.h"
#include "TarvoShareExtension/Intake/ShareInputItems.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "TarvoShareExtension/Share/Picker/FolderSortMode.h"
#include "TarvoShareExtension/Share/Picker/RemoteFolderPickerViewController.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "platform/foundation/Text.h"

namespace tarvo {

namespace roles = share::roles;
using namespace platform;

namespace {

// The share's copies of its items. A share without a defaults suite has nowhere to read or keep
// its settings: it is refused before anything is made.
std::shared_ptr<SharedItemFiles> itemFiles(const ShareEnvironment& environment) {
    if (!environment.defaults) {
        throw std::invalid_argument("the share controller needs a defaults suite");
    }
    return std::make_shared<SharedItemFiles>(SharedItemFiles::World{
        .mainQueue = environment.mainQueue.executor(),
        .fileWork = platform::Executor(environment.backgroundQueue.executor()),
        .temporaryDirectory = environment.temporaryDirectory,
        .folderZip = environment.folderZip,
    });
}

}  // namespace

bool ShareViewController::usesSetting(std::string_view key, SettingsStore store) {
    namespace keys = share::settings_keys;
    if (store == SettingsStore::own) {
        // The device id from before the group, and what the one-time copy reads.
        const auto& copied = SharedDefaultsKeys::appConfig();
        return key == keys::pushDeviceId || std::find(copied.begin(), copied.end(), key) != copied.end();
    }
    static const std::vector<std::string_view> named = {
        // The Tarvo app's settings the share reads, and its own remembered choices.
        keys::servers, keys::activeServerId, keys::defaultReplyTo, keys::onlyAgents, keys::pushRelayBaseURL,
        keys::pushRelayAuthToken, keys::pushDeviceId, keys::serverMode, keys::multiDispatchMode, keys::multiServerIds,
        keys::singleServerId, keys::lastServerId,
        // The records it keeps, and the folder picker's choices.
        share::ServerDraftStore::defaultsKey, kShareLaunchHandoffKey, SmartSharePresetMemoryStore::presetsKey,
        SmartSharePresetMemoryStore::automaticConfigurationsKey, share::kFolderSortModeKey,
        RemoteFolderPickerViewController::kHiddenFilesKey};
    if (std::find(named.begin(), named.end(), key) != named.end()) return true;
    // Removed at every start.
    const auto& retired = share::retiredDraftSettingsKeys();
    if (std::find(retired.begin(), retired.end(), key) != retired.end()) return true;
    return text::hasPrefix(key, share::kProjectScopedSharePrefix) ||
           text::hasPrefix(key, std::string(keys::migrationMarkerPrefix) + ".");
}

std::shared_ptr<ShareViewController> ShareViewController::make(ShareEnvironment environment) {
    return std::make_shared<ShareViewController>(std::move(environment));
}

ShareViewController::ShareViewController(ShareEnvironment environment)
    : settings_(environment.defaults, environment.standardDefaults, environment.appGroupSuiteName,
                environment.appGroupSuite, environment.notice),
      files_(itemFiles(environment)),
      env_(std::move(environment)),
      drafts_(state_.servers, makeInsight(), settings_),
      draft(drafts_.screen()) {}

ShareViewController::~ShareViewController() {
    // Every keyboard registration ends here, before the view controller itself goes.
    keyboard_.reset();
    // Work that holds the controller weakly would otherwise go on for nothing (a plan resolved on
    // the background queue for a screen that is gone).
    insight_.reset();
    // The send winds down with the share: nothing it would still do is wanted by anyone.
    if (dispatch_) dispatch_->cancel();
}

ShareViewController::Snapshot ShareViewController::snapshot() const {
    Snapshot s;
    static_cast<share::ShareState&>(s) = state_;
    s.draft = draft;
    return s;
}

void ShareViewController::setExtensionContext(std::shared_ptr<NSExtensionContext> context) {
    extensionContext_ = std::move(context);
}

std::shared_ptr<ShareViewController> ShareViewController::sharedSelf() {
    return std::static_pointer_cast<ShareViewController>(shared_from_this());
}

std::weak_ptr<ShareViewController> ShareViewController::weakSelf() { return sharedSelf(); }

void ShareViewController::viewDidLoad() {
    makeDispatch();
    listenToInsight();
    view()->backgroundColor = UIColor::systemBackground();

    settings_.migrateFromStandardOnce();

    // The shared items, with the NVK tickets set aside: they steer the send, they are not sent.
    insight_->setItems(share::separateSidecars(collectProviders(extensionContext_.get())),
                       sourceApplicationBundleIdentifierBestEffort(extensionContext_.get()));

    state_.servers = settings_.servers();
    settings_.removeRetiredSettings();

    // The stored drafts come before everything that picks a draft; drafts this share cannot read
    // are kept aside, never replaced by what it stores.
    drafts_.loadStoredDrafts();

    const ServerMode storedMode = settings_.serverMode();
    const MultiDispatchMode storedDispatch = settings_.multiDispatchMode();

    drafts_.show(drafts_.loadGlobalDraftFallback());
    serverChoice_.startServerID = draft.serverId;
    const std::optional<ArtifactProjectSignature>& project = insight_->insight().projectSignature;
    std::set<std::string> rememberedSelection =
        settings_.rememberedSelection(state_.servers, project, serverChoice_.startServerID);
    // The remembered single server is read for single mode only: multi mode starts on a selected one.
    const std::optional<std::string> rememberedSingle =
        storedMode == ServerMode::single ? settings_.rememberedSingleServer(state_.servers, project) : std::nullopt;
    applyServerChoice(share::startingServerChoice(state_.servers, storedMode, storedDispatch,
                                                  std::move(rememberedSelection), rememberedSingle,
                                                  serverChoice_.startServerID));

    screen_.followKeyboard(*keyboard_, view());

    render();

    insight_->loadLinkedDeploymentSidecar();
    insight_->loadInteractionReplySidecar();
}

}  // namespace tarvo
