// The list of selectable servers or, while a linked deployment is in force, its target cards.
//
// The rows are ServerRows' (made with the first build of the screen): each drawing
// (updateProperties) hands it the share's facts and the stack, and what its rows ask for comes
// back to the controller's handlers. An expanded row's detail, which reads the drafts and the
// insight, is made here; the cards are the view's (ShareScreenView).
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Insight/RecipeEvidence.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Screen/ServerRows.h"
#include "TarvoShareExtension/Share/Screen/ShareMood.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "TarvoShareExtension/Share/Screen/ShareReading.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"

namespace tarvo {

using namespace platform;

namespace {

std::shared_ptr<UILabel> monospacedLine(std::string text, int lines) {
    auto label = UILabel::make(std::move(text));
    label->font = UIFont::monospacedSystemFont(11, UIFont::Weight::regular);
    label->textColor = UIColor::secondaryLabel();
    label->numberOfLines = lines;
    return label;
}

}  // namespace

share::ServerRowActions ShareViewController::rowActions() {
    const std::weak_ptr<ShareViewController> weak = weakSelf();
    // The listed server a row's control acts on, found when it is tapped: a row holds only its
    // server's id (copying the whole profile into each of its actions was a good part of building
    // 200 rows), and a server no longer listed has nothing to act on. A copy, since the action
    // may reload the list.
    static constexpr auto listedServer = [](const std::shared_ptr<ShareViewController>& self,
                                            const std::string& id) -> std::optional<ServerProfile> {
        const ServerProfile* found = self ? share::findServer(self->state_.servers, id) : nullptr;
        return found ? std::optional<ServerProfile>(*found) : std::nullopt;
    };
    return {
        .select =
            [weak](const std::string& id, bool expandOnSelect) {
                if (auto self = weak.lock(); auto s = listedServer(self, id))
                    self->toggleServerSelection(*s, expandOnSelect);
            },
        .openPlan =
            [weak](const std::string& id) {
                if (auto self = weak.lock(); auto s = listedServer(self, id)) self->openServerPlan(*s);
            },
        .toggleExpansion =
            [weak](const std::string& id) {
                if (auto self = weak.lock()) self->toggleServerExpansion(id);
            },
        .toggleOtherServers =
            [weak] {
                if (auto self = weak.lock()) self->toggleOtherServers();
            },
        .detail = [weak](const std::string& id, const share::Draft& d,
                         const std::optional<UIColor>& tint) -> std::shared_ptr<UIView> {
            auto self = weak.lock();
            return self ? self->makeServerDetailStack(id, d, tint) : nullptr;
        },
        .deploySetCard = [](const std::vector<ServerProfile>& selected) -> std::shared_ptr<UIView> {
            return share::ShareScreenView::makeDeploySetCard(selected);
        },
    };
}

void ShareViewController::rebuildMultiServerStack(const share::ShareScreenModel& model, const ShareMood& mood) {
    // ---- Linked deployment: its target cards stand in for the server rows; a locked card's
    // capsule takes no tap.
    if (state_.linkedDeployment) {
        const bool locked = !model.enabled.formEnabled;
        screen_.multiServerStack->removeAllArrangedSubviews();
        for (const auto& target : state_.linkedDeployment->targets) {
            auto toggle = [weak = weakSelf(), id = target.id] {
                auto self = weak.lock();
                if (!self || !share::controlStates(self->reading()).formEnabled) return;
                if (!self->state_.selectedLinkedTargetIDs.erase(id)) self->state_.selectedLinkedTargetIDs.insert(id);
                self->personChanged();
            };
            screen_.multiServerStack->addArrangedSubview(share::ShareScreenView::makeLinkedDeploymentTargetCard(
                target, share::linkedTargetCapsule(target, state_.selectedLinkedTargetIDs, locked), std::move(toggle)));
        }
        return;
    }
    serverRows_->fill(
        *screen_.multiServerStack,
        share::ServerRowsModel{
            .servers = state_.servers,
            .selected = state_.selectedServerIDs,
            .expanded = state_.expandedServerIDs,
            .otherServersExpanded = state_.otherServersExpanded,
            .currentServerID = draft.serverId,
            .runStates = serverRunStates(),
            .currentPlanTint = mood.tint,
            .basis = {insight_->shownFor(draft.serverId).generation(), insight_->typeKey()},
            .recommends =
                [this](const ServerProfile& s) {
                    const Draft shown = drafts_.rowDraft(s);
                    return share::serverHasRecommendation(insight_->recommendationFor(s.id), drafts_.planFor(s.id),
                                                          &shown);
                },
            .draftFor = [this](const ServerProfile& s) { return drafts_.rowDraft(s); },
            .candidatesFor = [this](const Draft& d) { return insight_->shownFor(draft.serverId).selected(d); },
            .evidenceFor = [this](const std::string& id, const std::vector<ArtifactShellCandidate>& selected)
                -> std::optional<std::pair<std::int64_t, bool>> {
                const auto evidence = share::recipeSuccessEvidence(insight_->recommendationFor(id), selected);
                if (!evidence) return std::nullopt;
                return std::pair{evidence->count, evidence->exact};
            },
            .originFor =
                [this](const std::string& id) {
                    return share::recipeOriginSummary(drafts_.planFor(id), drafts_.recipeEdited(id),
                                                      drafts_.recipeAutoApplied(id));
                },
        });
}

void ShareViewController::toggleOtherServers() {
    state_.otherServersExpanded = !state_.otherServersExpanded;
    setNeedsUpdateProperties();
}

std::shared_ptr<UIStackView> ShareViewController::makeServerDetailStack(const std::string& serverID, const Draft& d,
                                                                        const std::optional<UIColor>& tint) {
    auto stack = UIStackView::vertical(4);
    stack->role = "serverDetail:" + serverID;
    for (auto& line : share::serverDetailLines(d, share::compactScriptSummary(insight_->shownFor(draft.serverId), d)))
        stack->addArrangedSubview(monospacedLine(std::move(line), 2));
    const share::ShownInsight& shown = insight_->shownFor(draft.serverId);
    // Only the screen's server's row, which the rows give the drawing's mood as its Plan tint, shows
    // the entry line and the rail.
    if (tint && serverID == draft.serverId && shown.insight().state.is(ArtifactInsightState::Case::ready) &&
        !shown.insight().shellCandidates.empty()) {
        auto entry =
            UILabel::make(share::entrySelectionLine(shown.selected(d).size(), shown.insight().shellCandidates.size()));
        entry->font = UIFont::systemFont(11, UIFont::Weight::bold);
        entry->textColor = UIColor::secondaryLabel();
        entry->numberOfLines = 1;
        stack->addArrangedSubview(entry);
        stack->addArrangedSubview(share::ShareScreenView::makeEntryRail(entryRail(), *tint, serverID));
    }
    if (const ServerProfile* server = share::findServer(state_.servers, serverID)) {
        auto plan = UIButtonConfiguration::tinted();
        plan.title = "Plan";
        plan.image = "slider.horizontal.3";
        plan.imagePadding = 6;
        plan.buttonSize = UIButtonConfiguration::Size::mini;
        plan.contentInsets = UIEdgeInsets{6, 8, 6, 8};
        auto button = UIButton::make(plan, UIAction::make("", [weak = weakSelf(), s = *server] {
                                         if (auto self = weak.lock()) self->openServerPlan(s);
                                     }));
        button->role = share::roles::serverDetailPlan(serverID);
        button->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::leading;
        stack->addArrangedSubview(button);
    }
    return stack;
}

}  // namespace tarvo
