// The artifact insight card drawn: what the scan made of the payload (its state while scanning,
// the project's name, the entry rail of runnable scripts to pick from, and the technical
// details), and what the entry rail shows, there and in an expanded server row.
//
// The view builds the card once per build (ShareScreenView); every drawing rebuilds its rail,
// texts and colours from the insight, the screen's draft and the pass's mood, so drawings are
// idempotent. A handler whose change the card shows asks for its cross-dissolve itself: the
// drawing keeps no flag.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Model/ShellCandidateSelection.h"
#include "TarvoShareExtension/Share/Screen/ShareMood.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenBuilders.h"

namespace tarvo {

using namespace platform;

// A tap on a chip: the candidate joins or leaves the screen's script selection and the recipe
// follows what remains selected.
void ShareViewController::toggleChipCandidate(const ArtifactShellCandidate& candidate) {
    drafts_.apply(
        share::togglingScript(draft, candidate, insight_->shownFor(draft.serverId).insight().shellCandidates));
    personChanged();
}

void ShareViewController::updateArtifactInsightCard(const ShareMood& mood) {
    screen_.artifactCard->backgroundColor =
        share::blendedMoodSurface(mood.tint, 0.09, UIColor::secondarySystemGroupedBackground());
    screen_.artifactCard->borderColor = mood.tint.withAlphaComponent(0.22);
    screen_.artifactActionsStack->removeAllArrangedSubviews();
    screen_.artifactTitleLabel->text = share::artifactCardTitle(insight_->shownFor(draft.serverId).insight());
    screen_.artifactDetailsLabel->hidden = !state_.artifactDetailsExpanded;
    if (screen_.artifactDetailsButton->configuration) {
        auto configuration = *screen_.artifactDetailsButton->configuration;
        configuration.image = state_.artifactDetailsExpanded ? "chevron.down" : "chevron.right";
        screen_.artifactDetailsButton->configuration = std::move(configuration);
    }
    const auto& state = insight_->shownFor(draft.serverId).insight().state;
    if (!state.is(ArtifactInsightState::Case::ready)) {
        screen_.artifactTitleLabel->hidden = false;
        screen_.artifactSubtitleLabel->hidden = false;
        screen_.artifactSubtitleLabel->text = share::artifactStateSubtitle(state);
        screen_.artifactScriptsLabel->text =
            state.is(ArtifactInsightState::Case::failed) ? "Type a command manually; no script will be inferred." : "";
        screen_.artifactDetailsButton->hidden = true;
        screen_.artifactDetailsLabel->text.clear();
        return;
    }
    screen_.artifactTitleLabel->hidden = true;
    screen_.artifactSubtitleLabel->hidden = true;
    const std::size_t total = insight_->shownFor(draft.serverId).insight().shellCandidates.size();
    if (total == 0) {
        screen_.artifactScriptsLabel->text = "Entry";
        screen_.artifactActionsStack->addArrangedSubview(
            share::makeDisabledCompactRow("No shell entry point", "Upload can continue without a run command."));
    } else {
        // The rail's candidates are worked out once, for its line and its chips.
        const share::ShareScreenView::EntryRail rail = entryRail();
        screen_.artifactScriptsLabel->text = share::artifactScriptsLine(
            total, insight_->shownFor(draft.serverId).selected(draft).size(), rail.visible.size());
        screen_.artifactActionsStack->addArrangedSubview(share::ShareScreenView::makeEntryRail(rail, mood.tint));
    }
    screen_.artifactDetailsLabel->text = share::artifactDetailsText(insight_->shownFor(draft.serverId).insight());
    screen_.artifactDetailsButton->hidden = false;
}

share::ShareScreenView::EntryRail ShareViewController::entryRail() {
    const share::ShownInsight& shown = insight_->shownFor(draft.serverId);
    const std::vector<ArtifactShellCandidate>& all = shown.insight().shellCandidates;
    share::ShareScreenView::EntryRail rail;
    rail.visible = share::visibleEntryRailCandidates(draft, all, state_.artifactScriptsExpanded);
    for (const auto& candidate : rail.visible)
        rail.selected.push_back(share::isShellCandidateSelected(candidate, draft));
    rail.hiddenCount = static_cast<std::int64_t>(all.size()) - static_cast<std::int64_t>(rail.visible.size());
    rail.expanded = state_.artifactScriptsExpanded;
    rail.toggle = [weak = weakSelf()](const ArtifactShellCandidate& candidate) {
        if (auto self = weak.lock()) self->toggleChipCandidate(candidate);
    };
    rail.toggleMore = [weak = weakSelf()] {
        auto self = weak.lock();
        if (!self) return;
        self->state_.artifactScriptsExpanded = !self->state_.artifactScriptsExpanded;
        self->setNeedsUpdateProperties();
    };
    return rail;
}

}  // namespace tarvo
