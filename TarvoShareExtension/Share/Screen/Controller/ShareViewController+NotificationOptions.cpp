// The run's notification options (one switch per lifecycle event), its expected lifetime and
// readiness rule, and the return-result switch.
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

void ShareViewController::buildNotificationOptions() {
    for (const auto& row : std::vector<std::shared_ptr<UIView>>(notificationOptionsStack->arrangedSubviews())) {
        row->removeFromSuperview();
    }
    notificationSwitches.clear();
    const auto self = sharedSelf();
    for (ShareRunNotificationEvent event : share::kNotificationSwitchOrder) {
        auto toggle = UISwitch::make();
        toggle->accessibilityIdentifier = std::string(rawValue(event));
        toggle->addTarget(self, "notificationSwitchChanged:", &ShareViewController::notificationSwitchChanged,
                          UIControlEvents::valueChanged);
        auto label = UILabel::make(std::string(displayTitle(event)));
        label->font = UIFont::systemFont(13, UIFont::Weight::medium);
        label->numberOfLines = 1;
        auto row = UIStackView::horizontal(8, {label, std::make_shared<UIView>(), toggle});
        row->alignment = UIStackView::Alignment::center;
        notificationOptionsStack->addArrangedSubview(row);
        notificationSwitches[event] = toggle;
    }
    setNeedsUpdateProperties();
}

void ShareViewController::updateNotificationUI(const share::ShareScreenModel& model) {
    notificationDisclosureButton->hidden = model.notificationDisclosureHidden;
    notificationDisclosureButton->enabled = model.enabled.formEnabled;
    notificationOptionsStack->hidden = model.notificationOptionsHidden;
    if (notificationDisclosureButton->configuration) {
        auto& config = *notificationDisclosureButton->configuration;
        std::optional<ShareRunNotificationDelivery> delivery;
        if (auto server = notificationServer(state_, draft, settings_))
            delivery = settings_.notificationDelivery(*server);
        config.title = share::notificationDisclosureTitle(draft.notificationPolicy);
        config.subtitle = share::notificationDeliveryStatusText(draft.notificationPolicy, delivery);
        config.image = state_.notificationOptionsExpanded ? "bell.fill" : "bell";
    }
    // Locked with the rest of the form, while a send runs and once the share has completed.
    for (const auto& [event, toggle] : notificationSwitches) {
        toggle->setOn(draft.notificationPolicy.events.count(event) > 0);
        toggle->enabled = model.enabled.formEnabled;
    }
}

void ShareViewController::toggleNotificationOptions() {
    state_.notificationOptionsExpanded = !state_.notificationOptionsExpanded;
    setNeedsUpdateProperties();
    if (env_.window) env_.window->animator().animate(0.18, 0, 0, [view = view()] { view->layoutIfNeeded(); });
}

void ShareViewController::notificationSwitchChanged(UIControl& sender) {
    personChanged();
    auto event = fromRawValue<ShareRunNotificationEvent>(sender.accessibilityIdentifier);
    auto* toggle = dynamic_cast<UISwitch*>(&sender);
    if (!event || !toggle) return;
    Draft next = draft;
    if (toggle->on) {
        next.notificationPolicy.events.insert(*event);
    } else {
        next.notificationPolicy.events.erase(*event);
    }
    next.notificationPolicyCustomized = true;
    drafts_.editScreen(next);
    setNeedsUpdateProperties();
}

void ShareViewController::returnResultChanged() {
    state_.returnResult = returnResultSwitch->on;
    personChanged();
}

void ShareViewController::expectedLifetimeChanged() {
    personChanged();
    const ShareExpectedLifetime lifetime = expectedLifetimeControl->selectedSegmentIndex == 1
                                               ? ShareExpectedLifetime::persistent
                                               : ShareExpectedLifetime::finite;
    if (lifetime == draft.expectedLifetime) return;
    Draft next = draft;
    next.expectedLifetime = lifetime;
    if (!next.notificationPolicyCustomized) {
        next.notificationPolicy =
            share::defaultNotificationEvents(lifetime, notificationServer(state_, draft, settings_));
    }
    next.readinessRule = share::readinessAfterLifetimeChange(lifetime, next.readinessRule);
    drafts_.editScreen(next);
    setNeedsUpdateProperties();
}

void ShareViewController::updateReadinessUI(const share::ShareScreenModel& model) {
    readinessButton->hidden = model.readinessHidden;
    readinessButton->enabled = model.enabled.formEnabled;
    readinessValueField->hidden = model.readinessValueHidden;
    readinessValueField->enabled = model.enabled.formEnabled;
    const ShareReadinessRule& rule = draft.readinessRule;
    if (readinessButton->configuration) readinessButton->configuration->title = share::readinessButtonTitle(rule);
    readinessValueField->placeholder = share::readinessValuePlaceholder(rule.kind);
    // The value is a bound field (showDraftInControls): the one being typed into is left as typed,
    // spaces and all, where the rule keeps it trimmed.

    std::vector<UIMenuElement> entries;
    for (auto& entry : share::readinessMenuEntries(rule)) {
        const auto state = share::readinessEntryIsOn(entry.rule, rule) ? UIAction::State::on : UIAction::State::off;
        entries.push_back(UIAction::make(
            entry.title,
            [weak = weakSelf(), chosen = entry.rule] {
                if (auto self = weak.lock()) self->readinessRuleChosen(chosen);
            },
            std::nullopt, state));
    }
    readinessButton->menu = UIMenu::make(std::string(share::kReadinessMenuTitle), std::move(entries));
    readinessButton->showsMenuAsPrimaryAction = true;
}

void ShareViewController::readinessRuleChosen(const ShareReadinessRule& rule) {
    personChanged();
    Draft next = draft;
    next.readinessRule = rule;
    drafts_.editScreen(next);
    setNeedsUpdateProperties();
}

void ShareViewController::readinessValueChanged() {
    personChanged();
    auto next = share::readinessRuleWithValue(draft.readinessRule, readinessValueField->text);
    if (!next || *next == draft.readinessRule) return;
    Draft changed = draft;
    changed.readinessRule = *next;
    drafts_.editScreen(changed);
    setNeedsUpdateProperties();
}

}  // namespace tarvo
