// The share's mood: the tint the hero card, the dock, the server rows and the artifact card take.
// It is worked out from the controller's state whenever it is needed, never stored; the table
// that turns counts into colours is ShareMood's.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

namespace tarvo {

using namespace platform;

ShareViewController::ShareMood ShareViewController::currentShareMood() const {
    // The servers whose recipes count: the selected ones in multi mode; in single mode the
    // draft's server, else the first configured one.
    std::vector<std::string> targets;
    if (state_.serverMode == ServerMode::multi) {
        for (const auto& s : state_.servers) {
            if (state_.selectedServerIDs.count(s.id) != 0) targets.push_back(s.id);
        }
    } else if (!draft.serverId.empty()) {
        targets.push_back(draft.serverId);
    } else if (!state_.servers.empty()) {
        targets.push_back(state_.servers.front().id);
    }

    share::MoodFacts facts;
    facts.failureCount = share::moodFailureCount(serverRunStates());
    for (const auto& id : targets) {
        const ArtifactRecommendationResponse* reply = insight_->recommendationFor(id);
        if (!reply) continue;
        const Draft* resolved = drafts_.draftFor(id);
        const Draft& serverDraft = resolved ? *resolved : draft;
        if (auto count =
                share::recordedSuccessCount(insight_->shownFor(draft.serverId).selected(serverDraft), *reply)) {
            facts.successScore += std::max<std::int64_t>(*count, 0);
        }
    }
    facts.insightReady = insight_->shownFor(draft.serverId).insight().state.is(ArtifactInsightState::Case::ready);
    facts.draftSelectsCandidate = !insight_->shownFor(draft.serverId).selected(draft).empty();
    facts.draftRunsCommand = share::runsCommand(draft.postUploadAction);
    return share::decideShareMood(facts);
}

void ShareViewController::applyShareMoodToChrome(const ShareMood& mood, bool sendEnabled) {
    const share::ChromeTint tint = share::chromeTint(mood.strength);
    view()->backgroundColor = UIColor::systemBackground();
    scrollView->backgroundColor = UIColor::systemBackground();
    if (auto hero = heroHeaderCard.lock()) {
        hero->backgroundColor =
            share::blendedMoodSurface(mood.tint, tint.surfaceAmount, UIColor::secondarySystemGroupedBackground());
        hero->borderColor = mood.tint.withAlphaComponent(tint.borderAlpha);
    }
    if (auto dock = actionDockCard.lock()) {
        dock->backgroundColor =
            share::blendedMoodSurface(mood.tint, tint.dockAmount, UIColor::secondarySystemGroupedBackground());
        dock->borderColor = mood.tint.withAlphaComponent(tint.borderAlpha);
    }
    // A busy or disabled send button keeps its colour: the screen model's, not read back off the
    // button, so no step of the drawing has to run before this one.
    if (!isBusy() && sendEnabled) sendButton->backgroundColor = mood.accent;
}

}  // namespace tarvo
