// The NVK sidecar tickets shared beside the payload and the linked, exact-version deployment
// they describe: loading the tickets, the card that shows the batch, falling back to the
// regular deploy, the target cards, and carrying out the approved batch.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include <exception>
#include <variant>

#include "TarvoShareExtension/Intake/ItemMaterializer.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentApproval.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentText.h"
#include "TarvoShareExtension/Share/Linked/NVKSidecarDecoder.h"
#include "TarvoShareExtension/Share/Model/SendState.h"
#include "TarvoShareExtension/Share/Model/ShareStartup.h"
#include "TarvoShareExtension/Share/Screen/ShareReading.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/net/URLSession.h"
#include "platform/uikit/AlertChoice.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIMenu.h"

namespace tarvo {

using namespace platform;

// ---- Tickets.

void ShareViewController::applyNVKSidecar(const DecodedNVKSidecar& sidecar) {
    if (const auto* reply = std::get_if<NVKInteractionReplyTicket>(&sidecar)) {
        state_.interactionReply = *reply;
        state_.returnResult = true;
        setNeedsUpdateProperties();
        return;
    }
    const auto& deployment = std::get<NVKLinkedDeployment>(sidecar);
    state_.availableLinkedDeployment = deployment;
    // Judged with the insight as it is now: before the scan has found the project there is no
    // remembered configuration to prefer the regular deploy.
    const auto configuration = insight_->automaticConfiguration();
    const bool batchInForce = !configuration || !configuration->preferRegularForLinkedDeployment;
    if (batchInForce) {
        state_.linkedDeployment = deployment;
        state_.selectedLinkedTargetIDs = share::preselectedLinkedTargetIDs(deployment);
        applyServerChoice(share::linkedDeploymentServerChoice(batchInForce));
    } else {
        state_.linkedDeployment.reset();
        state_.selectedLinkedTargetIDs.clear();
        // The remembered server mode, selection and dispatch mode take the batch's place.
        applyRememberedAutomaticConfigurationIfNeeded();
    }
    // The ticket's outcome is what the person reads until the next change.
    notice = state_.linkedDeployment ? share::linkedDeploymentStatus(deployment.targets.size())
                                     : std::string(share::kSavedPresetInsteadOfBatchText);
    setNeedsUpdateProperties();
}

void ShareViewController::useRegularTarvoDeployTapped() {
    personChanged();
    if (!state_.linkedDeployment || !share::controlStates(reading()).regularDeployEnabled) return;
    state_.availableLinkedDeployment = std::move(state_.linkedDeployment);
    state_.linkedDeployment.reset();
    state_.selectedLinkedTargetIDs.clear();
    insight_->dropDeploymentTickets();
    // The remembered mode takes the batch's place.
    applyServerChoice(share::ServerChoiceChange{.mode = settings_.serverMode()});
    notice = std::string(share::kRegularDeployEnabledText);
    setNeedsUpdateProperties();
}

// ---- The linked-deployment card, the target cards and the deploy-set card.

std::shared_ptr<UIStackView> ShareViewController::makeLinkedDeploymentCard() {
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
    // Shown by the derived refresh while a linked deployment is in force.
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
    linkedDeploymentFallbackButton->removeAllTargets();
    linkedDeploymentFallbackButton->removeAllActions();
    linkedDeploymentFallbackButton->addTarget(sharedSelf(), "useRegularTarvoDeployTapped",
                                              &ShareViewController::useRegularTarvoDeployTapped,
                                              UIControlEvents::touchUpInside);
    linkedDeploymentCard->addArrangedSubview(linkedDeploymentTitleLabel);
    linkedDeploymentCard->addArrangedSubview(linkedDeploymentSubtitleLabel);
    linkedDeploymentCard->addArrangedSubview(linkedDeploymentFallbackButton);
    return linkedDeploymentCard;
}

std::shared_ptr<UIStackView> ShareViewController::makeLinkedDeploymentTargetCard(const NVKLinkedTarget& target,
                                                                                 bool locked) {
    auto title = UILabel::make(share::linkedTargetTitle(target));
    title->font = UIFont::systemFont(15, UIFont::Weight::semibold);
    title->textColor = UIColor::label();
    title->numberOfLines = 2;
    title->horizontalCompressionResistance = 250;

    auto shield = UIImageView::make("lock.shield.fill");
    shield->tintColor = UIColor::systemGreen();
    shield->contentMode = UIImageView::ContentMode::scaleAspectFit;
    shield->fixedWidth = 20;
    shield->fixedHeight = 20;
    shield->horizontalHuggingPriority = 1000;
    shield->horizontalCompressionResistance = 1000;

    const share::LinkedTargetCapsule look = share::linkedTargetCapsule(target, state_.selectedLinkedTargetIDs, locked);
    auto configuration = UIButtonConfiguration::tinted();
    configuration.cornerStyle = UIButtonConfiguration::CornerStyle::capsule;
    configuration.imagePadding = 4;
    configuration.contentInsets = UIEdgeInsets{7, 9, 7, 9};
    configuration.title = look.title;
    configuration.image = look.image;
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
    capsule->role = share::roles::linkedTarget(target.id);
    capsule->enabled = look.enabled;
    capsule->horizontalHuggingPriority = 1000;
    capsule->horizontalCompressionResistance = 1000;
    capsule->accessibilityLabel = share::linkedTargetAccessibilityLabel(target, look);
    auto toggle = UIAction::make("", [weak = weakSelf(), id = target.id] {
        auto self = weak.lock();
        if (!self || !share::controlStates(self->reading()).formEnabled) return;
        if (!self->state_.selectedLinkedTargetIDs.erase(id)) self->state_.selectedLinkedTargetIDs.insert(id);
        self->personChanged();
    });
    capsule->addAction(toggle, UIControlEvents::touchUpInside);

    auto header = UIStackView::horizontal(8, {title, UIView::make(), shield, capsule});
    header->alignment = UIStackView::Alignment::center;

    auto detail = UILabel::make(share::linkedTargetDetail(target));
    detail->font = UIFont::monospacedSystemFont(11, UIFont::Weight::regular);
    detail->textColor = UIColor::secondaryLabel();
    detail->numberOfLines = 0;
    detail->lineBreakMode = NSLineBreakMode::byWordWrapping;

    auto card = UIStackView::vertical(7, {header, detail});
    card->role = share::roles::linkedTargetCard(target.id);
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

std::shared_ptr<UIStackView> ShareViewController::makeDeploySetCard(const std::vector<ServerProfile>& selected) {
    std::vector<std::string> labels;
    for (const auto& server : selected) labels.push_back(server.displayLabel());
    auto title = UILabel::make(share::deploySetTitle(selected.size()));
    title->font = UIFont::systemFont(14, UIFont::Weight::semibold);
    title->textColor = UIColor::label();
    title->numberOfLines = 1;
    auto subtitle = UILabel::make(share::deploySetSubtitle(labels));
    subtitle->font = UIFont::systemFont(12, UIFont::Weight::medium);
    subtitle->textColor = UIColor::secondaryLabel();
    subtitle->numberOfLines = 2;
    auto card = UIStackView::vertical(3, {title, subtitle});
    card->role = std::string(share::roles::deploySetCard);
    card->layoutMargins = UIEdgeInsets{10, 12, 10, 12};
    card->isLayoutMarginsRelativeArrangement = true;
    card->backgroundColor = UIColor::systemBlue().withAlphaComponent(0.08);
    card->cornerRadius = 14;
    card->borderWidth = 1;
    card->borderColor = UIColor::systemBlue().withAlphaComponent(0.22);
    return card;
}

bool ShareViewController::rebuildLinkedTargetCardsIfNeeded(bool locked) {
    if (!state_.linkedDeployment) return false;
    multiServerStack->removeAllArrangedSubviews();
    for (const auto& target : state_.linkedDeployment->targets) {
        multiServerStack->addArrangedSubview(makeLinkedDeploymentTargetCard(target, locked));
    }
    return true;
}

}  // namespace tarvo
