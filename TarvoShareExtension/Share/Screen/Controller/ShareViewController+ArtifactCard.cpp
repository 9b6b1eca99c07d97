// The artifact insight card: what the scan made of the payload (its state while scanning, the
// project's name, the entry rail of runnable scripts to pick from, and the technical details),
// and the entry rail that an expanded server row shows too.
//
// The card is configured once per build and every drawing rebuilds its rail, texts and colours
// from the insight, the screen's draft and the pass's mood, so drawings are idempotent. A handler
// whose change the card shows asks for its cross-dissolve itself: the drawing keeps no flag.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Screen/BadgeText.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"

#include <algorithm>

#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"
#include "TarvoShareExtension/Share/Screen/ShareMood.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenBuilders.h"
#include "platform/uikit/UIWindow.h"

namespace tarvo {

using namespace platform;

// A tap on a chip: the candidate joins or leaves the screen's script selection and the recipe
// follows what remains selected.
void ShareViewController::toggleChipCandidate(const ArtifactShellCandidate& candidate) {
    Draft next = share::draftTogglingShellCandidate(draft, candidate,
                                                    insight_->shownFor(draft.serverId).insight().shellCandidates);
    markRecipeTouched();
    drafts_.editScreen(next);
    personChanged();
}

std::shared_ptr<UIStackView> ShareViewController::makeArtifactInsightCard() {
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
    artifactDetailsButton->removeAllTargets();
    artifactDetailsButton->addTarget(sharedSelf(), "toggleArtifactDetails", &ShareViewController::toggleArtifactDetails,
                                     UIControlEvents::touchUpInside);
    for (const auto& part : std::initializer_list<std::shared_ptr<UIView>>{
             artifactTitleLabel, artifactSubtitleLabel, artifactScriptsLabel, artifactActionsStack,
             artifactDetailsButton, artifactDetailsLabel}) {
        artifactCard->addArrangedSubview(part);
    }
    setNeedsUpdateProperties();
    return artifactCard;
}

void ShareViewController::crossDissolveInsightCard() {
    // What the card shows changes with the drawing at the end of this turn, inside the
    // transition; a card not on the screen has nothing to animate.
    if (UIWindow* window = artifactCard->window()) {
        window->animator().transition(
            *artifactCard, 0.18,
            UIViewAnimationOptions::transitionCrossDissolve | UIViewAnimationOptions::allowUserInteraction, [] {});
    }
}

void ShareViewController::updateArtifactInsightCard(const ShareMood& mood) {
    artifactCard->backgroundColor =
        share::blendedMoodSurface(mood.tint, 0.09, UIColor::secondarySystemGroupedBackground());
    artifactCard->borderColor = mood.tint.withAlphaComponent(0.22);
    artifactActionsStack->removeAllArrangedSubviews();
    artifactTitleLabel->text = share::artifactCardTitle(insight_->shownFor(draft.serverId).insight());
    artifactDetailsLabel->hidden = !artifactDetailsExpanded;
    if (artifactDetailsButton->configuration) {
        auto configuration = *artifactDetailsButton->configuration;
        configuration.image = artifactDetailsExpanded ? "chevron.down" : "chevron.right";
        artifactDetailsButton->configuration = std::move(configuration);
    }
    const auto& state = insight_->shownFor(draft.serverId).insight().state;
    if (!state.is(ArtifactInsightState::Case::ready)) {
        artifactTitleLabel->hidden = false;
        artifactSubtitleLabel->hidden = false;
        artifactSubtitleLabel->text = share::artifactStateSubtitle(state);
        artifactScriptsLabel->text =
            state.is(ArtifactInsightState::Case::failed) ? "Type a command manually; no script will be inferred." : "";
        artifactDetailsButton->hidden = true;
        artifactDetailsLabel->text.clear();
        return;
    }
    artifactTitleLabel->hidden = true;
    artifactSubtitleLabel->hidden = true;
    const std::size_t total = insight_->shownFor(draft.serverId).insight().shellCandidates.size();
    if (total == 0) {
        artifactScriptsLabel->text = "Entry";
        artifactActionsStack->addArrangedSubview(
            share::makeDisabledCompactRow("No shell entry point", "Upload can continue without a run command."));
    } else {
        const share::ShownInsight& shown = insight_->shownFor(draft.serverId);
        artifactScriptsLabel->text = share::artifactScriptsLine(
            total, shown.selected(draft).size(),
            share::visibleEntryRailCandidates(draft, shown.insight().shellCandidates, state_.artifactScriptsExpanded)
                .size());
        artifactActionsStack->addArrangedSubview(makeEntryRail(mood.tint));
    }
    artifactDetailsLabel->text = share::artifactDetailsText(insight_->shownFor(draft.serverId).insight());
    artifactDetailsButton->hidden = false;
}

std::shared_ptr<UIView> ShareViewController::makeEntryRail(const UIColor& tint, const std::string& rowServerId) {
    auto rail = UIStackView::vertical(6);
    rail->role =
        rowServerId.empty() ? std::string(share::roles::entryRail) : share::roles::serverEntryRail(rowServerId);
    rail->alignment = UIStackView::Alignment::fill;
    rail->layoutMargins = {2, 0, 0, 0};
    rail->isLayoutMarginsRelativeArrangement = true;
    const std::vector<ArtifactShellCandidate> visible = share::visibleEntryRailCandidates(
        draft, insight_->shownFor(draft.serverId).insight().shellCandidates, state_.artifactScriptsExpanded);
    const int columns = share::entryGridColumnCount(visible);
    std::shared_ptr<UIStackView> row;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        if (i % static_cast<std::size_t>(columns) == 0) {
            row = UIStackView::horizontal(6);
            row->alignment = UIStackView::Alignment::fill;
            row->distribution = UIStackView::Distribution::fillEqually;
            rail->addArrangedSubview(row);
        }
        row->addArrangedSubview(makeArtifactCandidateChip(visible[i], rowServerId, tint));
    }
    // The last row keeps the width of a full row's chips.
    while (row && row->arrangedSubviews().size() < static_cast<std::size_t>(columns)) {
        auto filler = UIView::make();
        filler->horizontalHuggingPriority = 250;
        row->addArrangedSubview(filler);
    }
    const auto hidden = static_cast<std::int64_t>(insight_->shownFor(draft.serverId).insight().shellCandidates.size()) -
                        static_cast<std::int64_t>(visible.size());
    if (hidden > 0) {
        rail->addArrangedSubview(makeMoreEntryChip(hidden, rowServerId));
    } else if (state_.artifactScriptsExpanded) {
        rail->addArrangedSubview(makeMoreEntryChip(0, rowServerId));
    }
    return rail;
}

std::shared_ptr<UIButton> ShareViewController::makeArtifactCandidateChip(const ArtifactShellCandidate& candidate,
                                                                         const std::string& rowServerId,
                                                                         const UIColor& tint) {
    const bool selected = share::isShellCandidateSelected(candidate, draft);
    auto configuration = UIButtonConfiguration::tinted();
    configuration.title =
        share::candidateChipTitle(candidate, selected, share::compactSuccessBadge(candidate.evidence));
    configuration.titleAlignment = UIButtonConfiguration::TitleAlignment::leading;
    configuration.buttonSize = UIButtonConfiguration::Size::mini;
    configuration.contentInsets = UIEdgeInsets{5, 8, 5, 8};
    configuration.baseForegroundColor = UIColor::label();
    configuration.baseBackgroundColor =
        selected ? share::blendedMoodSurface(tint, 0.34, UIColor::tertiarySystemGroupedBackground())
                 : UIColor::tertiarySystemGroupedBackground();
    configuration.titleFont = UIFont::systemFont(12, selected ? UIFont::Weight::semibold : UIFont::Weight::medium);
    configuration.titleLineBreakMode = NSLineBreakMode::byTruncatingMiddle;
    auto chip = UIButton::make(configuration, UIAction::make("", [weak = weakSelf(), candidate] {
                                   if (auto self = weak.lock()) self->toggleChipCandidate(candidate);
                               }));
    chip->role = rowServerId.empty() ? share::roles::entryChip(candidate.path)
                                     : share::roles::serverEntryChip(rowServerId, candidate.path);
    chip->titleMinimumScaleFactor = 0.78;
    chip->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::fill;
    chip->cornerRadius = 11;
    chip->continuousCorners = true;
    chip->borderWidth = selected ? 1.2 : 0.7;
    chip->borderColor = selected ? tint.withAlphaComponent(0.72) : UIColor::separator().withAlphaComponent(0.34);
    chip->fixedHeight = 34;
    return chip;
}

std::shared_ptr<UIButton> ShareViewController::makeMoreEntryChip(std::int64_t hiddenCount,
                                                                 const std::string& rowServerId) {
    auto configuration = UIButtonConfiguration::tinted();
    configuration.title = share::moreEntryChipTitle(state_.artifactScriptsExpanded, hiddenCount);
    configuration.image = state_.artifactScriptsExpanded ? "chevron.up" : "line.3.horizontal.decrease.circle";
    configuration.imagePlacement = UIButtonConfiguration::ImagePlacement::leading;
    configuration.imagePadding = 6;
    configuration.buttonSize = UIButtonConfiguration::Size::mini;
    configuration.contentInsets = UIEdgeInsets{6, 9, 6, 9};
    configuration.baseBackgroundColor = UIColor::secondarySystemGroupedBackground();
    configuration.baseForegroundColor = UIColor::label();
    auto chip = UIButton::make(configuration, UIAction::make("", [weak = weakSelf()] {
                                   auto self = weak.lock();
                                   if (!self) return;
                                   self->state_.artifactScriptsExpanded = !self->state_.artifactScriptsExpanded;
                                   self->setNeedsUpdateProperties();
                               }));
    chip->role = rowServerId.empty() ? std::string(share::roles::moreEntriesChip)
                                     : share::roles::serverMoreEntriesChip(rowServerId);
    chip->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::leading;
    chip->fixedHeight = 32;
    return chip;
}

}  // namespace tarvo
