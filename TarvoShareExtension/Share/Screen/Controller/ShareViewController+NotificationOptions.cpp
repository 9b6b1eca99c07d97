// What the run's notification options (one switch per lifecycle event), its expected lifetime,
// its readiness rule and the return-result switch change; the view builds and draws them.
#include "Shared/ServerProfile.h"
#include "TarvoShareExtension/Share/Dispatch/RunNotificationOptions.h"
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/UIMenu.h"
#include "platform/uikit/UIViewAnimator.h"

namespace tarvo {

using namespace platform;

namespace {

// The notifications go with the screen's server, in either mode.
std::optional<ServerProfile> notificationServer(const share::ShareState& state, const share::Draft& draft,
                                                const share::ShareSettings& settings) {
    return share::screenServer(state, draft.serverId, [&] { return settings.activeServer(); });
}

}  // namespace

void ShareViewController::toggleNotificationOptions() {
    state_.notificationOptionsExpanded = !state_.notificationOptionsExpanded;
    setNeedsUpdateProperties();
    // The flag flips and a pass is requested before the animated layout, so the layout animates
    // the new expanded state; with no window, the change still shows on the next pass, unanimated.
    if (env_.window) env_.window->animator().animate(0.18, 0, 0, [view = view()] { view->layoutIfNeeded(); });
}

void ShareViewController::notificationSwitchChanged(UIControl& sender) {
    // personChanged runs first, even when the sender turns out not to name an event.
    personChanged();
    // The event is read from the sender's accessibility identifier; a sender that is not a switch,
    // or whose identifier names no event, changes nothing more.
    auto event = fromRawValue<ShareRunNotificationEvent>(sender.accessibilityIdentifier);
    auto* toggle = dynamic_cast<UISwitch*>(&sender);
    if (!event || !toggle) return;
    drafts_.apply(share::togglingNotification(draft, *event, toggle->on));
    setNeedsUpdateProperties();
}

void ShareViewController::returnResultChanged() {
    // Kept in the controller's state, not in the draft, so moving between servers' drafts does not
    // change it.
    state_.returnResult = screen_.returnResultSwitch->on;
    personChanged();
}

void ShareViewController::expectedLifetimeChanged() {
    personChanged();
    // Segment 1 means persistent; any other index means finite.
    const ShareExpectedLifetime lifetime = screen_.expectedLifetimeControl->selectedSegmentIndex == 1
                                               ? ShareExpectedLifetime::persistent
                                               : ShareExpectedLifetime::finite;
    // The default events follow the new lifetime and the screen's server, and changingLifetime may
    // return no edit, in which case nothing is applied or redrawn.
    const std::optional<share::DraftEdit> edit = share::changingLifetime(
        draft, lifetime, share::defaultNotificationEvents(lifetime, notificationServer(state_, draft, settings_)));
    if (!edit) return;
    drafts_.apply(*edit);
    setNeedsUpdateProperties();
}

void ShareViewController::readinessRuleChosen(const ShareReadinessRule& rule) {
    personChanged();
    drafts_.apply(share::settingReadinessRule(draft, rule));
    setNeedsUpdateProperties();
}

void ShareViewController::readinessValueChanged() {
    personChanged();
    auto next = share::readinessRuleWithValue(draft.readinessRule, screen_.readinessValueField->text);
    // Text that gives no rule, or the rule already set, leaves the draft as it is and asks for no
    // pass.
    if (!next || *next == draft.readinessRule) return;
    drafts_.apply(share::settingReadinessRule(draft, *next));
    setNeedsUpdateProperties();
}

}  // namespace tarvo
