// The screen built and its events mapped: the view (ShareScreenView) makes, styles and places the
// controls and sets no value; this file hands it what each control's event does, one call each,
// and the server rows what their taps do. The drawing (updateProperties) sets what the controls
// show.
//
// Each action holds the controller weakly and names one call: a draft edit by name
// (DraftEdits.h), a change of the share's servers by the model's rules (ServerChoice.h) that
// applyServerChoice applies, a fold, or a flow. The mode and the selection the person chooses
// here are theirs for the rest of the share: no remembered choice undoes them.
//
// The screen can be built again on the same controller: the view connects every control again
// in place of the earlier actions, so a rebuild leaves one action per control.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Dispatch/RunNotificationOptions.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Screen/RecipeMenuRules.h"
#include "TarvoShareExtension/Share/Screen/ServerRows.h"
#include "TarvoShareExtension/Share/Screen/ShareReading.h"
#include "platform/uikit/UIViewAnimator.h"

namespace tarvo {

using namespace platform;

void ShareViewController::render() {
    view()->removeAllSubviews();
    screen_.buildConfigureUI(
        *view(), {.fields = std::static_pointer_cast<UITextFieldDelegate>(sharedSelf()), .keyboard = keyboard_});
    connectControls();
    screenBuilt = true;
    setNeedsUpdateProperties();
    scheduleArtifactPreviewScanIfNeeded();
}

void ShareViewController::connectControls() {
    // An action that runs on the controller while it lives.
    const auto on = [weak = weakSelf()](auto call) {
        return [weak, call](const auto&... args) {
            if (auto self = weak.lock()) call(*self, args...);
        };
    };
    using C = ShareViewController;
    // The share's servers as the person's action finds them.
    const auto servers = [](const C& c) {
        return share::serverChoiceState(c.state_, c.draft.serverId, c.serverChoice_);
    };
    // A row holds only its server's id: the person's action is on the listed server of that id
    // (none, once it is no longer listed).
    const auto listed = [](const C& c, const std::string& id) { return share::findServer(c.state_.servers, id); };
    const auto select = on([=](C& c, const std::string& id, bool expandOnSelect) {
        if (listed(c, id)) c.applyServerChoice(share::serverSelectionToggled(servers(c), id, expandOnSelect));
    });
    const auto openPlan = on([=](C& c, const std::string& id) {
        if (listed(c, id)) c.applyServerChoice(share::serverPlanOpened(servers(c), id));
    });

    screen_.connect({
        .send = on([](C& c) { c.sendTapped(); }),
        .cancel = on([](C& c) { c.cancelTapped(); }),
        .serverModeChosen = on([=](C& c, ServerMode chosen) {
            c.applyServerChoice(share::serverModeChosen(
                servers(c), chosen,
                c.settings_.rememberedSelection(c.state_.servers, c.insight_->insight().projectSignature, "")));
        }),
        .dispatchModeChosen = on([=](C& c, MultiDispatchMode chosen) {
            c.applyServerChoice(share::dispatchModeChosen(servers(c), chosen));
        }),
        .serverPicked = on([=](C& c, const ServerProfile& server) {
            c.applyServerChoice(share::serverSwitched(servers(c), server.id, true));
        }),
        .serverPlanOpened = openPlan,
        .makeAutomatic = on([](C& c) { c.makeCurrentConfigurationAutomaticTapped(); }),
        .useRegularDeploy = on([](C& c) { c.useRegularTarvoDeployTapped(); }),
        .linkedTargetTapped = on([](C& c, const std::string& id) {
            // A locked capsule takes no tap; one made before the form locked may still be there.
            if (!share::controlStates(c.reading()).formEnabled) return;
            share::toggleLinkedTarget(c.state_, id);
            c.personChanged();
        }),
        .boundControlEdited = on([](C& c, share::BoundControl control, const share::DraftScreenValues& controls) {
            // A finished send's progress was of the other action: it tells nothing of this one.
            if (control == share::BoundControl::action) c.dispatch_->clearFinishedProgress();
            c.draftEdited(share::withEditedControl(share::screenValues(c.draft), control, controls),
                          share::boundEdit(control));
        }),
        // Both route lists are cleaned whichever field ended editing (the folder and the working
        // directory are kept cleaned as they are typed); the drawing then shows them cleaned.
        .routeFieldEnded = on([](C& c) { c.draftEdited(share::withRouteListsCleaned(share::screenValues(c.draft))); }),
        .suggestionChosen = on([](C& c, share::RouteField field, const std::string& token, bool replace) {
            if (auto values = share::withRouteToken(share::screenValues(c.draft), field, token, replace)) {
                c.draftEdited(*values);
            } else {
                c.personChanged();
            }
        }),
        .suggestionsCleared = on([](C& c, share::RouteField field) {
            c.draftEdited(share::withRouteCleared(share::screenValues(c.draft), field));
        }),
        .destinationChosen = on([](C& c, const std::string& path) {
            share::DraftScreenValues values = share::screenValues(c.draft);
            values.destFolder = path;
            c.draftEdited(values);
        }),
        .browseFolder = on([](C& c) { c.browseFolderTapped(); }),
        .recipeChosen = on([](C& c, PostUploadAction recipe) { c.edited(share::choosingRecipe(c.draft, recipe)); }),
        .runFolderChosen =
            on([](C& c, PostUploadWorkingDirectory folder) { c.edited(share::choosingRunFolder(c.draft, folder)); }),
        .scriptTapped = on([](C& c, const ArtifactShellCandidate& candidate) {
            c.edited(share::togglingScript(c.draft, candidate,
                                           c.insight_->shownFor(c.draft.serverId).insight().shellCandidates));
        }),
        .applyPlan = on([](C& c) { c.applySmartSharePlanTapped(); }),
        .lifetimeChosen = on([](C& c, ShareExpectedLifetime lifetime) {
            // The notifications go with the screen's server, in either mode.
            const std::optional<ServerProfile> server =
                share::screenServer(c.state_, c.draft.serverId, [&] { return c.settings_.activeServer(); });
            c.edited(share::changingLifetime(c.draft, lifetime, share::defaultNotificationEvents(lifetime, server)));
        }),
        .notificationSwitched = on([](C& c, ShareRunNotificationEvent event, bool isOn) {
            c.edited(share::togglingNotification(c.draft, event, isOn));
        }),
        .readinessRuleChosen =
            on([](C& c, const ShareReadinessRule& rule) { c.edited(share::settingReadinessRule(c.draft, rule)); }),
        .readinessValueEdited = on([](C& c, const std::string& text) {
            const std::optional<ShareReadinessRule> rule = share::readinessRuleEdited(c.draft.readinessRule, text);
            c.edited(rule ? std::optional(share::settingReadinessRule(c.draft, *rule)) : std::nullopt);
        }),
        .returnResultSwitched = on([](C& c, bool isOn) {
            c.state_.returnResult = isOn;
            c.personChanged();
        }),
        .foldToggled = on([](C& c, share::FoldedSection section) { c.toggleFolded(section); }),
    });

    // The rows part outlives a build of the screen: it keeps the rows it made for the next drawing.
    if (serverRows_) return;
    serverRows_ = std::make_shared<share::ServerRows>(share::ServerRowActions{
        .select = select,
        .openPlan = openPlan,
        .toggleExpansion = on([](C& c, const std::string& id) {
            share::toggleServerExpanded(c.state_, id);
            c.setNeedsUpdateProperties();
        }),
        .toggleOtherServers = on([](C& c) { c.toggleFolded(share::FoldedSection::otherServers); }),
        // An opened row's detail: on the screen's server's row (the one the rows give the
        // drawing's mood as its Plan tint) with the screen's entry rail.
        .detail = [weak = weakSelf()](const std::string& id, const Draft& rowDraft,
                                      const std::optional<UIColor>& tint) -> std::shared_ptr<UIView> {
            auto self = weak.lock();
            if (!self) return nullptr;
            const share::ShownInsight& shown = self->insight_->shownFor(self->draft.serverId);
            const share::ServerDetailShown detail =
                share::serverDetailShown(shown, rowDraft, tint && id == self->draft.serverId);
            return self->screen_.makeServerDetail(
                id, detail,
                detail.entryLine ? share::entryRailShown(self->draft, shown.insight().shellCandidates,
                                                         self->state_.artifactScriptsExpanded)
                                 : share::EntryRailShown{},
                tint, share::findServer(self->state_.servers, id) != nullptr);
        },
        .deploySetCard = [](const std::vector<ServerProfile>& selected) -> std::shared_ptr<UIView> {
            return share::ShareScreenView::makeDeploySetCard(selected);
        },
    });
}

void ShareViewController::toggleFolded(share::FoldedSection section) {
    share::toggleFolded(state_, section);
    if (section == share::FoldedSection::artifactDetails) screen_.crossDissolveInsightCard();
    setNeedsUpdateProperties();
    if (section == share::FoldedSection::notificationOptions && env_.window) {
        env_.window->animator().animate(0.18, 0, 0, [view = view()] { view->layoutIfNeeded(); });
    }
}

void ShareViewController::personChanged() {
    notice.reset();
    setNeedsUpdateProperties();
}

void ShareViewController::edited(const std::optional<share::DraftEdit>& edit) {
    personChanged();
    if (edit) drafts_.apply(*edit);
}

}  // namespace tarvo
