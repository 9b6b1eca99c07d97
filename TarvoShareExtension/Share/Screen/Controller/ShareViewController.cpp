// The controller's life: its fields and controls at their initial values, the start-up run
// when its view has loaded (later steps read what earlier steps set, so the order matters),
// the first rendering and the teardown.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include <stdexcept>

#include "TarvoShareExtension/Intake/ShareInputItems.h"
#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"

namespace tarvo {

namespace roles = share::roles;
using namespace platform;

namespace {

template <class V>
std::shared_ptr<V> named(std::shared_ptr<V> view, std::string_view role) {
    view->role = std::string(role);
    return view;
}

std::shared_ptr<UILabel> label(std::string_view role) { return named(UILabel::make(), role); }
std::shared_ptr<UIButton> button(std::string_view role) {
    return named(UIButton::make(UIButton::ButtonType::system), role);
}
std::shared_ptr<UIStackView> stack(std::string_view role) { return named(UIStackView::make(), role); }
std::shared_ptr<UITextField> field(std::string_view role) { return named(UITextField::make(), role); }
std::shared_ptr<UISegmentedControl> segments(std::string_view role, std::vector<std::string> titles) {
    return named(UISegmentedControl::make(std::move(titles)), role);
}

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

std::shared_ptr<ShareViewController> ShareViewController::make(ShareEnvironment environment) {
    return std::make_shared<ShareViewController>(std::move(environment));
}

ShareViewController::ShareViewController(ShareEnvironment environment)
    : settings_(environment.defaults, environment.standardDefaults, environment.appGroupSuiteName,
                environment.appGroupSuite, environment.notice),
      files_(itemFiles(environment)),
      env_(std::move(environment)),
      drafts_(state_.servers, makeInsight(), settings_),
      draft(drafts_.screen()) {
    titleLabel = label(roles::titleLabel);
    heroSubtitleLabel = label(roles::heroSubtitleLabel);
    statusLabel = label(roles::statusLabel);
    spinner = named(UIActivityIndicatorView::make(), roles::spinner);
    uploadProgressStack = stack(roles::uploadProgressStack);
    uploadProgressView = named(UIProgressView::make(), roles::uploadProgressView);
    uploadProgressLabel = label(roles::uploadProgressLabel);
    cancelButton = button(roles::cancelButton);
    scrollView = named(UIScrollView::make(), roles::scrollView);
    contentStack = stack(roles::contentStack);
    linkedDeploymentCard = stack(roles::linkedDeploymentCard);
    linkedDeploymentTitleLabel = label(roles::linkedDeploymentTitleLabel);
    linkedDeploymentSubtitleLabel = label(roles::linkedDeploymentSubtitleLabel);
    linkedDeploymentFallbackButton = button(roles::linkedDeploymentFallbackButton);
    serversSectionLabel = label(roles::serversSectionLabel);
    targetSectionLabel = label(roles::targetSectionLabel);
    openOnNextLaunchRow = stack(roles::openOnNextLaunchRow);
    serverButton = button(roles::serverButton);
    serverModeControl = segments(roles::serverModeControl, {"Single", "Multi"});
    multiDispatchControl = segments(roles::multiDispatchControl, {"Deploy All", "One by One"});
    actionControl = segments(roles::actionControl, {"Emit", "Upload"});
    expectedLifetimeControl = segments(roles::expectedLifetimeControl, {"Run once", "Keep running"});
    multiServerStack = stack(roles::multiServerStack);
    makeAutomaticButton = button(roles::makeAutomaticButton);
    emitFieldsStack = stack(roles::emitFieldsStack);
    kindField = field(roles::kindField);
    replyToField = field(roles::replyToField);
    onlyAgentsField = field(roles::onlyAgentsField);
    uploadFieldsStack = stack(roles::uploadFieldsStack);
    destFolderField = field(roles::destFolderField);
    destinationSuggestionsStack = stack(roles::destinationSuggestionsStack);
    browseFolderButton = button(roles::browseFolderButton);
    postUploadButton = button(roles::postUploadButton);
    workingDirectoryButton = button(roles::workingDirectoryButton);
    workingDirectoryHelpLabel = label(roles::workingDirectoryHelpLabel);
    customWorkingDirectoryField = field(roles::customWorkingDirectoryField);
    advancedUploadOptionsButton = button(roles::advancedUploadOptionsButton);
    advancedUploadOptionsStack = stack(roles::advancedUploadOptionsStack);
    artifactCard = stack(roles::artifactCard);
    artifactTitleLabel = label(roles::artifactTitleLabel);
    artifactSubtitleLabel = label(roles::artifactSubtitleLabel);
    artifactScriptsLabel = label(roles::artifactScriptsLabel);
    artifactActionsStack = stack(roles::artifactActionsStack);
    artifactDetailsButton = button(roles::artifactDetailsButton);
    artifactDetailsLabel = label(roles::artifactDetailsLabel);
    smartPlanCard = stack(roles::smartPlanCard);
    smartPlanTitleLabel = label(roles::smartPlanTitleLabel);
    smartPlanSubtitleLabel = label(roles::smartPlanSubtitleLabel);
    smartPlanEvidenceLabel = label(roles::smartPlanEvidenceLabel);
    smartPlanApplyButton = button(roles::smartPlanApplyButton);
    readinessButton = button(roles::readinessButton);
    readinessValueField = field(roles::readinessValueField);
    notificationDisclosureButton = button(roles::notificationDisclosureButton);
    notificationOptionsStack = stack(roles::notificationOptionsStack);
    returnResultRow = stack(roles::returnResultRow);
    returnResultLabel = label(roles::returnResultLabel);
    returnResultSwitch = named(UISwitch::make(), roles::returnResultSwitch);
    deployCommandTextView = named(UITextView::make(), roles::deployCommandTextView);
    deployCommandHelpLabel = label(roles::deployCommandHelpLabel);
    replyToSmartButton = button(roles::replyToSmartButton);
    onlyAgentsSmartButton = button(roles::onlyAgentsSmartButton);
    openOnNextLaunchSwitch = named(UISwitch::make(), roles::openOnNextLaunchSwitch);
    openOnNextLaunchLabel = label(roles::openOnNextLaunchLabel);
    itemsLabel = label(roles::itemsLabel);
    sendButton = button(roles::sendButton);
}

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

    keyboard_->follow(view(), scrollView);

    render();

    insight_->loadLinkedDeploymentSidecar();
    insight_->loadInteractionReplySidecar();
}

void ShareViewController::render() {
    view()->removeAllSubviews();
    buildConfigureUI();
    screenBuilt = true;
    setNeedsUpdateProperties();
    scheduleArtifactPreviewScanIfNeeded();
}

}  // namespace tarvo
