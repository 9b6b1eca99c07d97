// The screen built and its controls connected to what they do: the view (ShareScreenView) makes,
// styles and places the controls and sets no value; this file maps each control's event onto the
// controller's handler of it. The drawing (updateProperties) sets what the controls show.
//
// The screen can be built again on the same controller: every control connected here loses its
// earlier targets first, so a rebuild leaves one action per control.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Screen/ServerRows.h"

namespace tarvo {

using namespace platform;

void ShareViewController::render() {
    view()->removeAllSubviews();
    const auto self = sharedSelf();
    screen_.buildConfigureUI(*view(), {.fields = std::static_pointer_cast<UITextFieldDelegate>(self),
                                       .commandView = std::static_pointer_cast<UITextViewDelegate>(self),
                                       .keyboard = keyboard_});
    // The rows part outlives a build of the screen: it keeps the rows it made for the next drawing.
    if (!serverRows_) serverRows_ = std::make_shared<share::ServerRows>(rowActions());
    connectControls();
    wireDraftAutosaveTargets();
    screenBuilt = true;
    setNeedsUpdateProperties();
    scheduleArtifactPreviewScanIfNeeded();
}

void ShareViewController::connectControls() {
    const auto self = sharedSelf();
    using E = UIControlEvents;
    auto connect = [&](UIControl& control, const char* name, void (ShareViewController::*handler)(), E events) {
        control.removeAllTargets();
        control.addTarget(self, name, handler, events);
    };
    connect(*screen_.cancelButton, "cancelTapped", &ShareViewController::cancelTapped, E::touchUpInside);
    connect(*screen_.sendButton, "sendTapped", &ShareViewController::sendTapped, E::touchUpInside);
    connect(*screen_.serverModeControl, "serverModeChanged", &ShareViewController::serverModeChanged, E::valueChanged);
    connect(*screen_.multiDispatchControl, "multiDispatchModeChanged", &ShareViewController::multiDispatchModeChanged,
            E::valueChanged);
    connect(*screen_.makeAutomaticButton, "makeCurrentConfigurationAutomaticTapped",
            &ShareViewController::makeCurrentConfigurationAutomaticTapped, E::touchUpInside);
    connect(*screen_.artifactDetailsButton, "toggleArtifactDetails", &ShareViewController::toggleArtifactDetails,
            E::touchUpInside);
    connect(*screen_.smartPlanApplyButton, "applySmartSharePlanTapped", &ShareViewController::applySmartSharePlanTapped,
            E::touchUpInside);
    screen_.linkedDeploymentFallbackButton->removeAllActions();
    connect(*screen_.linkedDeploymentFallbackButton, "useRegularTarvoDeployTapped",
            &ShareViewController::useRegularTarvoDeployTapped, E::touchUpInside);
    connect(*screen_.browseFolderButton, "browseFolderTapped", &ShareViewController::browseFolderTapped,
            E::touchUpInside);
    connect(*screen_.expectedLifetimeControl, "expectedLifetimeChanged", &ShareViewController::expectedLifetimeChanged,
            E::valueChanged);
    connect(*screen_.notificationDisclosureButton, "toggleNotificationOptions",
            &ShareViewController::toggleNotificationOptions, E::touchUpInside);
    connect(*screen_.advancedUploadOptionsButton, "toggleAdvancedUploadOptions",
            &ShareViewController::toggleAdvancedUploadOptions, E::touchUpInside);
    // Added again at every build; the control keeps one copy of an identical pair.
    screen_.readinessValueField->addTarget(self, "readinessValueChanged", &ShareViewController::readinessValueChanged,
                                           E::editingChanged);
    screen_.returnResultSwitch->removeTarget(nullptr, {}, E::valueChanged);
    screen_.returnResultSwitch->addTarget(self, "returnResultChanged", &ShareViewController::returnResultChanged,
                                          E::valueChanged);
    // Made anew by each build.
    for (const auto& [event, toggle] : screen_.notificationSwitches) {
        toggle->addTarget(self, "notificationSwitchChanged:", &ShareViewController::notificationSwitchChanged,
                          E::valueChanged);
    }
}

}  // namespace tarvo
