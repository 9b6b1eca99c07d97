// The project insight as the coordinator uses it: the part made for this share, the scan it runs
// over the shared items, and what its publication does to the drafts and the screen.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Model/RecipeStaleness.h"

namespace tarvo {

using namespace platform;

const share::ProjectInsight& ShareViewController::makeInsight() {
    insight_ = share::ProjectInsight::make(share::ProjectInsight::World{
        .mainQueue = env_.mainQueue,
        .background = Executor(env_.backgroundQueue.executor()),
        .network = Executor(env_.backgroundQueue.executor()),
        .clock = env_.clock,
        .files = files_,
        .makeFileAPI = env_.makeFileAPI,
        .settings = settings_,
    });
    return *insight_;
}

void ShareViewController::listenToInsight() {
    auto weak = weakSelf();
    share::ProjectInsight::Events events;
    events.scanPublished = [weak](std::vector<DecodedNVKSidecar> tickets) {
        if (auto self = weak.lock()) self->scanPublished(tickets);
    };
    events.ticketLoaded = [weak](DecodedNVKSidecar ticket) {
        if (auto self = weak.lock()) self->applyNVKSidecar(ticket);
    };
    events.deploymentTicketUnreadable = [weak](std::optional<std::string> malformed) {
        auto self = weak.lock();
        if (!self) return;
        self->unreadableTicketNotice = share::unreadableDeploymentTicketText(malformed);
        self->setNeedsUpdateProperties();
    };
    events.recommendationArrived = [weak](const std::string& serverID) {
        if (auto self = weak.lock()) self->applyArtifactRecommendation(serverID);
    };
    events.replySetAside = [weak](const std::string&) {
        if (auto self = weak.lock()) self->setNeedsUpdateProperties();
    };
    events.plansResolved = [weak] {
        if (auto self = weak.lock()) self->refreshSmartSharePlan();
    };
    insight_->setEvents(std::move(events));
}

void ShareViewController::scheduleArtifactPreviewScanIfNeeded() {
    // What this share made of the previous payload goes with it.
    drafts_.onScanStarted();
    insight_->startScan();
    screen_.crossDissolveInsightCard();
    setNeedsUpdateProperties();
}

void ShareViewController::scanPublished(const std::vector<DecodedNVKSidecar>& ticketsAmongItems) {
    for (const auto& ticket : ticketsAmongItems) applyNVKSidecar(ticket);
    // The screen no longer offers a recipe that runs a script the project does not hold. Opening
    // a share changes no stored choice: the clearing is stored with the share the person sends.
    drafts_.clearStaleRecipeIfNeeded();
    screen_.crossDissolveInsightCard();
    setNeedsUpdateProperties();
    if (insight_->primaryIndex()) scheduleArtifactRecommendationRefresh();
    // The project's plans are resolved off the main queue right away and applied when they are
    // ready (at once when they already are).
    refreshSmartSharePlan();
}

}  // namespace tarvo
