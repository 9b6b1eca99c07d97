// The share screen's cards (the artifact insight card with its entry rail, the memory's plan
// card, the linked deployment's cards and the deploy-set card) and the notification and
// readiness options.
#include <algorithm>

#include "TarvoShareExtension/Share/Dispatch/RunNotificationOptions.h"
#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Screen/BadgeText.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenView.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIMenu.h"
#include "platform/uikit/UIWindow.h"

namespace tarvo::share {

using namespace platform;

namespace {

// Builds one script chip for a candidate. With an empty rowServerId the chip belongs to the
// artifact card and gets role "entryChip:PATH". Otherwise it is the copy shown in that server's
// opened row and gets "serverEntryChip:ID:PATH". For example, server "s1" and path "bin/run.sh"
// give "serverEntryChip:s1:bin/run.sh", so the two copies never share a role.
std::shared_ptr<UIButton> makeArtifactCandidateChip(const ArtifactShellCandidate& candidate, bool selected,
                                                    const std::string& rowServerId, const UIColor& tint,
                                                    const std::shared_ptr<const ShareScreenView::Actions>& actions) {
    auto configuration = UIButtonConfiguration::tinted();
    // The title is built from the candidate, whether it is selected, and a compact badge taken
    // from the candidate's evidence.
    configuration.title = candidateChipTitle(candidate, selected, compactSuccessBadge(candidate.evidence));
    configuration.titleAlignment = UIButtonConfiguration::TitleAlignment::leading;
    configuration.buttonSize = UIButtonConfiguration::Size::mini;
    configuration.contentInsets = UIEdgeInsets{5, 8, 5, 8};
    configuration.baseForegroundColor = UIColor::label();
    // A selected chip's fill is the tint blended at 0.34 over the tertiary grouped background. An
    // unselected chip keeps that background unblended, so the tint alone marks selection.
    configuration.baseBackgroundColor = selected
                                            ? blendedMoodSurface(tint, 0.34, UIColor::tertiarySystemGroupedBackground())
                                            : UIColor::tertiarySystemGroupedBackground();
    // Selection is shown in the title weight too (semibold against medium), not only in colour.
    configuration.titleFont = UIFont::systemFont(12, selected ? UIFont::Weight::semibold : UIFont::Weight::medium);
    // Long script paths lose their middle rather than their end, so the file name at the end stays
    // readable.
    configuration.titleLineBreakMode = NSLineBreakMode::byTruncatingMiddle;
    // The candidate is captured by value, so a tap reports the candidate as it was when the rail
    // was built. The weak pointer holds no ownership: once the Actions are gone, or have no
    // scriptTapped handler, a tap does nothing.
    auto chip = UIButton::make(configuration, UIAction::make("", [weak = std::weak_ptr(actions), candidate] {
                                   if (auto a = weak.lock(); a && a->scriptTapped) a->scriptTapped(candidate);
                               }));
    chip->role =
        rowServerId.empty() ? roles::entryChip(candidate.path) : roles::serverEntryChip(rowServerId, candidate.path);
    chip->titleMinimumScaleFactor = 0.78;
    chip->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::fill;
    chip->cornerRadius = 11;
    chip->continuousCorners = true;
    // Selected chips get a thicker border (1.2 against 0.7) in the tint at 0.72 alpha. Unselected
    // chips get a faint separator-coloured border.
    chip->borderWidth = selected ? 1.2 : 0.7;
    chip->borderColor = selected ? tint.withAlphaComponent(0.72) : UIColor::separator().withAlphaComponent(0.34);
    // The fixed height keeps every chip in a rail row the same height, whatever its title wraps
    // to.
    chip->fixedHeight = 34;
    return chip;
}

// Builds the chip that folds or unfolds the artifact's script list. Every tap sends foldToggled
// with FoldedSection::artifactScripts; the caller decides the new state. The title comes from
// expanded and hiddenCount, and the icon flips to a chevron.up while expanded.
std::shared_ptr<UIButton> makeMoreEntryChip(bool expanded, std::int64_t hiddenCount, const std::string& rowServerId,
                                            const std::shared_ptr<const ShareScreenView::Actions>& actions) {
    auto configuration = UIButtonConfiguration::tinted();
    configuration.title = moreEntryChipTitle(expanded, hiddenCount);
    configuration.image = expanded ? "chevron.up" : "line.3.horizontal.decrease.circle";
    configuration.imagePlacement = UIButtonConfiguration::ImagePlacement::leading;
    configuration.imagePadding = 6;
    configuration.buttonSize = UIButtonConfiguration::Size::mini;
    configuration.contentInsets = UIEdgeInsets{6, 9, 6, 9};
    configuration.baseBackgroundColor = UIColor::secondarySystemGroupedBackground();
    configuration.baseForegroundColor = UIColor::label();
    auto chip = UIButton::make(configuration, UIAction::make("", [weak = std::weak_ptr(actions)] {
                                   if (auto a = weak.lock(); a && a->foldToggled)
                                       a->foldToggled(FoldedSection::artifactScripts);
                               }));
    // Without a row server id this is the card's single "moreEntriesChip". Inside a server row it
    // is "serverMoreEntriesChip:ID", so each row's chip stays addressable.
    chip->role = rowServerId.empty() ? std::string(roles::moreEntriesChip) : roles::serverMoreEntriesChip(rowServerId);
    chip->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::leading;
    chip->fixedHeight = 32;
    return chip;
}

}  // namespace

// ---- The artifact insight card and its entry rail.

std::shared_ptr<UIStackView> ShareScreenView::makeArtifactInsightCard() {
    // Clearing the arranged views first means building the card again lays out its parts once, not
    // a second time on top of the old ones.
    artifactCard->removeAllArrangedSubviews();
    artifactCard->axis = UIStackView::Axis::vertical;
    artifactCard->spacing = 6;
    artifactCard->layoutMargins = {8, 10, 8, 10};
    artifactCard->isLayoutMarginsRelativeArrangement = true;
    artifactCard->cornerRadius = 14;
    artifactCard->borderWidth = 1;
    artifactTitleLabel->font = UIFont::systemFont(15, UIFont::Weight::semibold);
    artifactTitleLabel->numberOfLines = 2;
    artifactSubtitleLabel->font = UIFont::systemFont(12);
    artifactSubtitleLabel->textColor = UIColor::secondaryLabel();
    artifactSubtitleLabel->numberOfLines = 0;
    artifactScriptsLabel->font = UIFont::systemFont(12, UIFont::Weight::semibold);
    artifactScriptsLabel->textColor = UIColor::secondaryLabel();
    artifactScriptsLabel->numberOfLines = 0;
    artifactActionsStack->axis = UIStackView::Axis::vertical;
    artifactActionsStack->spacing = 8;
    artifactDetailsLabel->font = UIFont::monospacedSystemFont(11, UIFont::Weight::regular);
    artifactDetailsLabel->textColor = UIColor::secondaryLabel();
    artifactDetailsLabel->numberOfLines = 0;
    auto details = UIButtonConfiguration::plain();
    details.title = "Details";
    details.image = "chevron.right";
    details.imagePlacement = UIButtonConfiguration::ImagePlacement::leading;
    details.imagePadding = 6;
    details.contentInsets = UIEdgeInsets{2, 0, 2, 0};
    artifactDetailsButton->configuration = details;
    artifactDetailsButton->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::leading;
    // The order of this list is the card's top-to-bottom order: title, subtitle, scripts line,
    // actions, then the Details toggle above the monospaced details text.
    for (const auto& part : std::initializer_list<std::shared_ptr<UIView>>{
             artifactTitleLabel, artifactSubtitleLabel, artifactScriptsLabel, artifactActionsStack,
             artifactDetailsButton, artifactDetailsLabel}) {
        artifactCard->addArrangedSubview(part);
    }
    return artifactCard;
}

void ShareScreenView::crossDissolveInsightCard() {
    // What the card shows changes with the drawing at the end of this turn, inside the
    // transition; a card not on the screen has nothing to animate.
    if (UIWindow* window = artifactCard->window()) {
        // The empty closure is deliberate: the content changes are made elsewhere and are caught
        // by this 0.18 s cross-dissolve. allowUserInteraction keeps the card's chips tappable
        // while it fades.
        window->animator().transition(
            *artifactCard, 0.18,
            UIViewAnimationOptions::transitionCrossDissolve | UIViewAnimationOptions::allowUserInteraction, [] {});
    }
}

// Lays the visible candidates out as a grid of equal-width rows, with the column count given by
// entryGridColumnCount. Each row fills left to right, and the last row is padded with blank views.
// For example, five chips in two columns give rows of 2, 2 and 1, and the last row gets one
// filler.
std::shared_ptr<UIView> ShareScreenView::makeEntryRail(const EntryRailShown& entries, const UIColor& tint,
                                                       const std::string& rowServerId) const {
    auto rail = UIStackView::vertical(6);
    rail->role = rowServerId.empty() ? std::string(roles::entryRail) : roles::serverEntryRail(rowServerId);
    rail->alignment = UIStackView::Alignment::fill;
    rail->layoutMargins = {2, 0, 0, 0};
    rail->isLayoutMarginsRelativeArrangement = true;
    const int columns = entryGridColumnCount(entries.visible);
    // The row stays null until the first chip. With no visible entries, no row is made and the
    // padding loop below is skipped.
    std::shared_ptr<UIStackView> row;
    for (std::size_t i = 0; i < entries.visible.size(); ++i) {
        // A new horizontal row starts at every multiple of the column count. Index 0 always starts
        // one, so row is set before the first chip is added.
        if (i % static_cast<std::size_t>(columns) == 0) {
            row = UIStackView::horizontal(6);
            row->alignment = UIStackView::Alignment::fill;
            row->distribution = UIStackView::Distribution::fillEqually;
            rail->addArrangedSubview(row);
        }
        // Selection is read by index from a parallel list. If that list is shorter than visible,
        // the remaining chips count as unselected instead of reading past its end.
        const bool selected = i < entries.selected.size() && entries.selected[i];
        row->addArrangedSubview(makeArtifactCandidateChip(entries.visible[i], selected, rowServerId, tint, actions_));
    }
    // The last row keeps the width of a full row's chips.
    while (row && row->arrangedSubviews().size() < static_cast<std::size_t>(columns)) {
        // Because the row uses fillEqually, each blank filler takes one chip-width slot. This
        // keeps a short last row's chips as wide as those of the full rows above.
        auto filler = UIView::make();
        filler->horizontalHuggingPriority = 250;
        row->addArrangedSubview(filler);
    }
    // The more chip also appears while expanded with nothing hidden, so the list can still be
    // folded back. A negative hidden count is clamped to 0 before it reaches the title.
    if (entries.hiddenCount > 0 || entries.expanded) {
        rail->addArrangedSubview(
            makeMoreEntryChip(entries.expanded, std::max<std::int64_t>(entries.hiddenCount, 0), rowServerId, actions_));
    }
    return rail;
}

// ---- The memory's plan card.

std::shared_ptr<UIStackView> ShareScreenView::makeSmartSharePlanCard() {
    // As with the artifact card, clearing first makes repeated builds idempotent. The card's style
    // is fixed here, and its content is filled in by updateSmartSharePlanCard.
    smartPlanCard->removeAllArrangedSubviews();
    smartPlanCard->axis = UIStackView::Axis::vertical;
    smartPlanCard->spacing = 7;
    smartPlanCard->layoutMargins = UIEdgeInsets::all(12);
    smartPlanCard->isLayoutMarginsRelativeArrangement = true;
    smartPlanCard->cornerRadius = 14;
    smartPlanCard->borderWidth = 1;
    smartPlanCard->borderColor = UIColor::systemBlue().withAlphaComponent(0.25);
    smartPlanCard->backgroundColor = UIColor::systemBlue().withAlphaComponent(0.07);
    smartPlanTitleLabel->font = UIFont::systemFont(14, UIFont::Weight::semibold);
    smartPlanTitleLabel->numberOfLines = 2;
    smartPlanSubtitleLabel->font = UIFont::systemFont(12);
    smartPlanSubtitleLabel->textColor = UIColor::secondaryLabel();
    smartPlanSubtitleLabel->numberOfLines = 0;
    smartPlanEvidenceLabel->font = UIFont::monospacedSystemFont(11, UIFont::Weight::regular);
    smartPlanEvidenceLabel->textColor = UIColor::secondaryLabel();
    smartPlanEvidenceLabel->numberOfLines = 0;
    auto apply = UIButtonConfiguration::borderedProminent();
    apply.title = "Apply plan";
    apply.image = "wand.and.stars";
    apply.imagePlacement = UIButtonConfiguration::ImagePlacement::leading;
    apply.imagePadding = 6;
    smartPlanApplyButton->configuration = apply;
    smartPlanCard->addArrangedSubview(smartPlanTitleLabel);
    smartPlanCard->addArrangedSubview(smartPlanSubtitleLabel);
    smartPlanCard->addArrangedSubview(smartPlanEvidenceLabel);
    smartPlanCard->addArrangedSubview(smartPlanApplyButton);
    return smartPlanCard;
}

// The card is visible only on an upload with a plan that carries a preset. Without a plan, the
// subtitle is cleared and Apply hidden. With a plan, the subtitle and the Apply title are filled
// in even while the card stays hidden, so it shows current text once it appears.
void ShareScreenView::updateSmartSharePlanCard(const SmartShareResolvedPlan* plan, bool upload) {
    const bool withPreset = plan && plan->preset;
    smartPlanCard->hidden = !(upload && withPreset);
    smartPlanTitleLabel->text = "Memory";
    // The evidence has its place in the subtitle; the evidence line stays empty.
    smartPlanEvidenceLabel->text.clear();
    smartPlanEvidenceLabel->hidden = true;
    if (!plan) {
        smartPlanSubtitleLabel->text.clear();
        smartPlanApplyButton->hidden = true;
        return;
    }
    smartPlanSubtitleLabel->text = planCardSubtitle(*plan);
    smartPlanApplyButton->hidden = !withPreset;
    // The button's configuration is copied, edited and assigned back, and only if
    // makeSmartSharePlanCard has already given it one. Without one, the title update is skipped.
    if (smartPlanApplyButton->configuration) {
        auto configuration = *smartPlanApplyButton->configuration;
        configuration.title = planApplyTitle(*plan);
        smartPlanApplyButton->configuration = configuration;
    }
}

// ---- The linked deployment's cards and the deploy-set card.

std::shared_ptr<UIStackView> ShareScreenView::makeLinkedDeploymentCard() {
    // Builds the linked-deployment card around the view's fields and starts it hidden. The
    // fallback button offers the regular server and script choice in place of the linked
    // deployment.
    linkedDeploymentCard->removeAllArrangedSubviews();
    linkedDeploymentCard->axis = UIStackView::Axis::vertical;
    linkedDeploymentCard->spacing = 9;
    linkedDeploymentCard->layoutMargins = UIEdgeInsets::all(13);
    linkedDeploymentCard->isLayoutMarginsRelativeArrangement = true;
    linkedDeploymentCard->backgroundColor = UIColor::systemGreen().withAlphaComponent(0.10);
    linkedDeploymentCard->cornerRadius = 16;
    linkedDeploymentCard->continuousCorners = true;
    linkedDeploymentCard->borderWidth = 1;
    linkedDeploymentCard->borderColor = UIColor::systemGreen().withAlphaComponent(0.35);
    // Shown by the drawing while a linked deployment is in force.
    linkedDeploymentCard->hidden = true;
    linkedDeploymentTitleLabel->font = UIFont::systemFont(16, UIFont::Weight::semibold);
    linkedDeploymentTitleLabel->textColor = UIColor::label();
    linkedDeploymentTitleLabel->numberOfLines = 2;
    linkedDeploymentSubtitleLabel->font = UIFont::monospacedSystemFont(11, UIFont::Weight::regular);
    linkedDeploymentSubtitleLabel->textColor = UIColor::secondaryLabel();
    linkedDeploymentSubtitleLabel->numberOfLines = 0;
    auto fallback = UIButtonConfiguration::gray();
    fallback.title = "Use regular Tarvo deploy";
    fallback.subtitle = "Choose servers and predicted scripts instead";
    fallback.image = "slider.horizontal.3";
    fallback.imagePadding = 8;
    fallback.titleAlignment = UIButtonConfiguration::TitleAlignment::leading;
    fallback.contentInsets = UIEdgeInsets{9, 11, 9, 11};
    linkedDeploymentFallbackButton->configuration = fallback;
    linkedDeploymentFallbackButton->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::leading;
    linkedDeploymentCard->addArrangedSubview(linkedDeploymentTitleLabel);
    linkedDeploymentCard->addArrangedSubview(linkedDeploymentSubtitleLabel);
    linkedDeploymentCard->addArrangedSubview(linkedDeploymentFallbackButton);
    return linkedDeploymentCard;
}

// Builds one target's card: a header of title, blank view, shield and status capsule, with a
// monospaced detail line below. Card and capsule take roles from target.id, "linkedTargetCard:ID"
// and "linkedTarget:ID", so each target is addressable on its own.
std::shared_ptr<UIStackView> ShareScreenView::makeLinkedDeploymentTargetCard(const NVKLinkedTarget& target,
                                                                             const LinkedTargetCapsule& look) const {
    auto title = UILabel::make(linkedTargetTitle(target));
    title->font = UIFont::systemFont(15, UIFont::Weight::semibold);
    title->textColor = UIColor::label();
    title->numberOfLines = 2;
    // The title's low compression resistance (250), against 1000 on the shield and the capsule,
    // makes the title give up width first when the header is tight.
    title->horizontalCompressionResistance = 250;

    auto shield = UIImageView::make("lock.shield.fill");
    shield->tintColor = UIColor::systemGreen();
    shield->contentMode = UIImageView::ContentMode::scaleAspectFit;
    shield->fixedWidth = 20;
    shield->fixedHeight = 20;
    shield->horizontalHuggingPriority = 1000;
    shield->horizontalCompressionResistance = 1000;

    auto configuration = UIButtonConfiguration::tinted();
    configuration.cornerStyle = UIButtonConfiguration::CornerStyle::capsule;
    configuration.imagePadding = 4;
    configuration.contentInsets = UIEdgeInsets{7, 9, 7, 9};
    configuration.title = look.title;
    configuration.image = look.image;
    // Colour precedence: a done target is green, even if also prominent. A prominent one is blue.
    // Any other is a neutral fill.
    if (look.done) {
        configuration.baseBackgroundColor = UIColor::systemGreen();
        configuration.baseForegroundColor = UIColor::white();
    } else if (look.prominent) {
        configuration.baseBackgroundColor = UIColor::systemBlue();
        configuration.baseForegroundColor = UIColor::white();
    } else {
        configuration.baseBackgroundColor = UIColor::secondarySystemFill();
        configuration.baseForegroundColor = UIColor::label();
    }
    auto capsule = UIButton::make(configuration);
    capsule->role = roles::linkedTarget(target.id);
    // The capsule's enabled state comes only from the look passed in. A disabled capsule ignores
    // taps, so the action below never fires for it.
    capsule->enabled = look.enabled;
    capsule->horizontalHuggingPriority = 1000;
    capsule->horizontalCompressionResistance = 1000;
    capsule->accessibilityLabel = linkedTargetAccessibilityLabel(target, look);
    // The target id is copied into the closure, so the tap reports the target this card was built
    // for. It does nothing once the Actions are gone or have no linkedTargetTapped handler.
    auto tap = UIAction::make("", [weak = std::weak_ptr<const Actions>(actions_), id = target.id] {
        if (auto a = weak.lock(); a && a->linkedTargetTapped) a->linkedTargetTapped(id);
    });
    capsule->addAction(tap, UIControlEvents::touchUpInside);

    auto header = UIStackView::horizontal(8, {title, UIView::make(), shield, capsule});
    header->alignment = UIStackView::Alignment::center;

    auto detail = UILabel::make(linkedTargetDetail(target));
    detail->font = UIFont::monospacedSystemFont(11, UIFont::Weight::regular);
    detail->textColor = UIColor::secondaryLabel();
    detail->numberOfLines = 0;
    detail->lineBreakMode = NSLineBreakMode::byWordWrapping;

    auto card = UIStackView::vertical(7, {header, detail});
    card->role = roles::linkedTargetCard(target.id);
    card->alignment = UIStackView::Alignment::fill;
    card->isLayoutMarginsRelativeArrangement = true;
    card->layoutMargins = UIEdgeInsets{11, 12, 11, 12};
    card->backgroundColor = UIColor::systemGreen().withAlphaComponent(0.07);
    card->cornerRadius = 14;
    card->continuousCorners = true;
    card->borderWidth = 1;
    card->borderColor = UIColor::systemGreen().withAlphaComponent(0.18);
    return card;
}

// Summarises the selected servers in a two-line card. The title comes from the count and the
// subtitle from each server's display label, kept in selection order.
std::shared_ptr<UIStackView> ShareScreenView::makeDeploySetCard(const std::vector<ServerProfile>& selected) {
    std::vector<std::string> labels;
    for (const auto& server : selected) labels.push_back(server.displayLabel());
    auto title = UILabel::make(deploySetTitle(selected.size()));
    title->font = UIFont::systemFont(14, UIFont::Weight::semibold);
    title->textColor = UIColor::label();
    title->numberOfLines = 1;
    auto subtitle = UILabel::make(deploySetSubtitle(labels));
    subtitle->font = UIFont::systemFont(12, UIFont::Weight::medium);
    subtitle->textColor = UIColor::secondaryLabel();
    subtitle->numberOfLines = 2;
    auto card = UIStackView::vertical(3, {title, subtitle});
    card->role = std::string(roles::deploySetCard);
    card->layoutMargins = UIEdgeInsets{10, 12, 10, 12};
    card->isLayoutMarginsRelativeArrangement = true;
    card->backgroundColor = UIColor::systemBlue().withAlphaComponent(0.08);
    card->cornerRadius = 14;
    card->borderWidth = 1;
    card->borderColor = UIColor::systemBlue().withAlphaComponent(0.22);
    return card;
}

// ---- Notifications and readiness.

void ShareScreenView::buildNotificationOptions() {
    // The loop runs over a copy of the arranged views, because each removeFromSuperview changes
    // the stack's own list while it is being walked.
    for (const auto& row : std::vector<std::shared_ptr<UIView>>(notificationOptionsStack->arrangedSubviews())) {
        row->removeFromSuperview();
    }
    // The map is emptied along with the rows, so it refers only to the switches built below and
    // never to removed ones.
    notificationSwitches.clear();
    // One row per event, in kNotificationSwitchOrder. Each switch's accessibility identifier is
    // the event's raw value, so tests can find a switch by event.
    for (ShareRunNotificationEvent event : kNotificationSwitchOrder) {
        auto toggle = UISwitch::make();
        toggle->accessibilityIdentifier = std::string(rawValue(event));
        auto label = UILabel::make(std::string(displayTitle(event)));
        label->font = UIFont::systemFont(13, UIFont::Weight::medium);
        label->numberOfLines = 1;
        auto row = UIStackView::horizontal(8, {label, std::make_shared<UIView>(), toggle});
        row->alignment = UIStackView::Alignment::center;
        notificationOptionsStack->addArrangedSubview(row);
        // updateNotificationUI sets switch states through this map. It does not search the stack's
        // rows.
        notificationSwitches[event] = toggle;
    }
}

// Refreshes the disclosure button and switches from the model's visibility and enabled flags. It
// also refreshes the options' policy, delivery and expanded state, so it must run after
// buildNotificationOptions has filled notificationSwitches.
void ShareScreenView::updateNotificationUI(const ShareScreenModel& model, const NotificationOptions& options) {
    notificationDisclosureButton->hidden = model.notificationDisclosureHidden;
    notificationDisclosureButton->enabled = model.enabled.formEnabled;
    notificationOptionsStack->hidden = model.notificationOptionsHidden;
    if (notificationDisclosureButton->configuration) {
        // Here the configuration is edited in place through a reference, not copied and
        // reassigned.
        auto& config = *notificationDisclosureButton->configuration;
        config.title = notificationDisclosureTitle(options.policy);
        config.subtitle = notificationDeliveryStatusText(options.policy, options.delivery);
        config.image = options.expanded ? "bell.fill" : "bell";
    }
    // Locked with the rest of the form, while a send runs and once the share has completed.
    for (const auto& [event, toggle] : notificationSwitches) {
        // A switch is on exactly when its event is in the policy's event set. Every switch is set
        // on each update, so none keeps a stale state.
        toggle->setOn(options.policy.events.count(event) > 0);
        toggle->enabled = model.enabled.formEnabled;
    }
}

// Shows the readiness button and value field and enables both with the rest of the form. It then
// rebuilds the rule menu from the current rule.
void ShareScreenView::updateReadinessUI(const ShareScreenModel& model, const ShareReadinessRule& rule) {
    readinessButton->hidden = model.readinessHidden;
    readinessButton->enabled = model.enabled.formEnabled;
    readinessValueField->hidden = model.readinessValueHidden;
    readinessValueField->enabled = model.enabled.formEnabled;
    if (readinessButton->configuration) readinessButton->configuration->title = readinessButtonTitle(rule);
    readinessValueField->placeholder = readinessValuePlaceholder(rule.kind);
    // The value is a bound field (showDraftInControls): the one being typed into is left as typed,
    // spaces and all, where the rule keeps it trimmed.
    std::vector<UIMenuElement> entries;
    // Each menu entry is checked when readinessEntryIsOn matches it against the current rule. Its
    // rule is copied into the closure, and a pick is sent to readinessRuleChosen.
    for (auto& entry : readinessMenuEntries(rule)) {
        const auto state = readinessEntryIsOn(entry.rule, rule) ? UIAction::State::on : UIAction::State::off;
        entries.push_back(UIAction::make(
            entry.title,
            [weak = std::weak_ptr<const Actions>(actions_), picked = entry.rule] {
                if (auto a = weak.lock(); a && a->readinessRuleChosen) a->readinessRuleChosen(picked);
            },
            std::nullopt, state));
    }
    // The whole menu is replaced on every update, so its check marks follow the current rule. A
    // tap on the button opens the menu directly.
    readinessButton->menu = UIMenu::make(std::string(kReadinessMenuTitle), std::move(entries));
    readinessButton->showsMenuAsPrimaryAction = true;
}

}  // namespace tarvo::share
