// The smart-share plan: the remembered preset of the project for each server, applying it (its
// card is the view's), and saving the current configuration as the project's automatic one.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Insight/ProjectServerChoices.h"
#include "TarvoShareExtension/Share/Insight/SmartSharePlan.h"
#include "TarvoShareExtension/Share/Model/FolderPathText.h"
#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "platform/concurrency/Concurrency.h"
#include "platform/uikit/UIFeedbackGenerator.h"
#include "platform/uikit/UIViewAnimator.h"

namespace tarvo {

using namespace platform;

// Runs when what the plans depend on changed (the scan published, a server replied, the plans
// were resolved anew), never from the drawing of the screen: the plans are applied to the drafts
// once for each such change, and the screen is drawn after.
void ShareViewController::refreshSmartSharePlan() {
    if (!insight_->insight().state.is(ArtifactInsightState::Case::ready)) {
        drafts_.forgetPlans();
        setNeedsUpdateProperties();
        return;
    }
    // Resolving reads every remembered preset: it runs off the main queue, and this refresh runs
    // again when it is done. Until then the plans applied last stay as they are.
    insight_->resolvePlans(state_.servers);
    if (!insight_->plansAreCurrent()) return;
    const std::shared_ptr<const share::SmartPlanResolution> held = insight_->plans();
    const share::SmartPlanResolution& resolution = *held;
    // The project's remembered choices may change the mode, the selection or the server below.
    const std::string serverBefore = draft.serverId;
    applyRememberedAutomaticConfigurationIfNeeded();
    const bool hasAutomaticConfiguration = resolution.automaticConfiguration.has_value();

    // The plans apply to every planned server's draft, the screen's with them.
    const share::ShareDrafts::PlansChange change = drafts_.onPlans(resolution.plans);

    // The project's remembered mode and servers, as this share read them, stored as they are
    // shown: never over the mode or the selection the person chose in this share. Multi mode
    // leaves the screen where it is; single mode moves it to the remembered single server, which
    // comes with its own working draft, its plan applied above (the server on the screen keeps
    // the draft the plans just gave it).
    if (share::rememberedServerChoiceApplies(serverChoice_, hasAutomaticConfiguration)) {
        const std::optional<ArtifactProjectSignature>& project = insight_->insight().projectSignature;
        if (const std::optional<share::RememberedServerChoice> remembered = share::rememberedServerChoice(
                settings_.rememberedProjectMode(project), settings_.rememberedProjectSelection(state_.servers, project),
                change.planned)) {
            const std::optional<std::string> rememberedSingle =
                remembered->mode == ServerMode::single ? settings_.rememberedSingleServer(state_.servers, project)
                                                       : std::nullopt;
            applyServerChoice(
                share::rememberedServerChoiceChange(*remembered, rememberedSingle, state_.servers, draft.serverId));
        }
    }
    // The plans moved a draft's folder, or put another server's draft on the screen: the servers
    // are asked about the folders the drafts now go to, not the ones a question already pending
    // was about.
    if (change.foldersMoved || draft.serverId != serverBefore) scheduleArtifactRecommendationRefresh();
    setNeedsUpdateProperties();
}

void ShareViewController::applySmartSharePlanTapped() {
    const SmartShareResolvedPlan* smartSharePlan = drafts_.planFor(draft.serverId);
    if (!smartSharePlan) return;
    personChanged();
    if (!share::findServer(state_.servers, draft.serverId)) return;
    const ArtifactInsight& shownInsight = insight_->shownFor(draft.serverId).insight();
    const std::optional<share::DraftEdit> applied =
        share::applyingPlan(*smartSharePlan, draft, shownInsight.baseShellCandidates, shownInsight.shellCandidates);
    if (!applied) return;
    drafts_.apply(*applied);
    setNeedsUpdateProperties();
}

void ShareViewController::makeCurrentConfigurationAutomaticTapped() {
    if (isViewLoaded()) view()->endEditing(true);
    if (isBusy() || state_.linkedDeployment) return;
    if (!insight_->insight().projectSignature) {
        notice = std::string(share::kWaitForInspectionStatus);
        setNeedsUpdateProperties();
        return;
    }
    // The screen's draft is normalised by every edit: what it shows is what is remembered.
    const Draft onScreen = draft;

    const std::vector<std::string> addressed = share::serverIDs(share::sendServers(
        state_.servers, state_.serverMode, state_.selectedServerIDs,
        share::screenServer(state_, onScreen.serverId, [this] { return settings_.activeServer(); })));
    if (addressed.empty()) {
        notice = std::string(share::kSelectServerStatus);
        setNeedsUpdateProperties();
        return;
    }

    std::vector<share::AutomaticPreset> presets;
    std::vector<Draft> remembered;
    for (const auto& id : addressed) {
        const ServerProfile* server = share::findServer(state_.servers, id);
        if (!server) continue;
        share::AutomaticPreset preset{.draft = drafts_.workingDraft(*server, onScreen)};
        preset.scripts = insight_->shownFor(draft.serverId).selected(preset.draft);
        insight_->rememberAutomaticPreset(id, preset.draft, preset.scripts);
        drafts_.edit(preset.draft);
        remembered.push_back(preset.draft);
        presets.push_back(std::move(preset));
    }
    drafts_.persistDrafts(remembered, share::ShareDrafts::DraftStoring::chosen);
    insight_->rememberAutomaticConfiguration(state_.serverMode, addressed, onScreen.serverId, state_.multiDispatchMode);
    drafts_.noteAutomaticConfigurationApplied(insight_->insight().projectSignature->exactDigest);
    drafts_.markAutomatic(addressed);
    notice = share::automaticPresetStatus(addressed.size(), presets);
    if (env_.window) UIImpactFeedbackGenerator(UIImpactFeedbackStyle::medium, env_.window->feedback()).impactOccurred();
    setNeedsUpdateProperties();
    // The memory changed: its plans are resolved anew.
    refreshSmartSharePlan();
}

}  // namespace tarvo
