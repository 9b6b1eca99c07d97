// The two cards that frame the share screen: the hero header, first in the form, and the
// action dock pinned below it with the share's summary, the busy status, the upload progress
// and the Cancel and Send buttons.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include <algorithm>

#include "TarvoShareExtension/Share/Model/ServerResolution.h"
#include "TarvoShareExtension/Share/Screen/DraftBinding.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "platform/foundation/Text.h"

namespace tarvo {

using namespace platform;

std::shared_ptr<UIStackView> ShareViewController::makeActionDock() {
    auto self = sharedSelf();
    auto dock = UIStackView::vertical(10);
    dock->role = std::string(share::roles::actionDockCard);
    dock->layoutMargins = UIEdgeInsets::all(12);
    dock->isLayoutMarginsRelativeArrangement = true;
    dock->backgroundColor = UIColor::secondarySystemGroupedBackground();
    dock->cornerRadius = 18;
    dock->borderWidth = 1;
    dock->borderColor = UIColor::separator().withAlphaComponent(0.55);
    actionDockCard = dock;

    itemsLabel->numberOfLines = 0;
    itemsLabel->font = UIFont::systemFont(12, UIFont::Weight::medium);
    itemsLabel->textColor = UIColor::secondaryLabel();
    dock->addArrangedSubview(itemsLabel);

    statusLabel->numberOfLines = 0;
    statusLabel->font = UIFont::systemFont(12, UIFont::Weight::medium);
    statusLabel->textColor = UIColor::secondaryLabel();
    spinner->setHidesWhenStopped(true);
    spinner->stopAnimating();
    auto status = UIStackView::horizontal(10, {spinner, statusLabel});
    status->alignment = UIStackView::Alignment::center;
    dock->addArrangedSubview(status);

    dock->addArrangedSubview(makeUploadProgressStack());

    cancelButton->removeAllTargets();
    cancelButton->setTitle("Cancel", UIControlState::normal);
    cancelButton->setTitleColor(UIColor::secondaryLabel(), UIControlState::normal);
    cancelButton->titleFont = UIFont::systemFont(16, UIFont::Weight::semibold);
    cancelButton->backgroundColor = UIColor::tertiarySystemGroupedBackground();
    cancelButton->cornerRadius = 14;
    cancelButton->addTarget(self, "cancelTapped", &ShareViewController::cancelTapped, UIControlEvents::touchUpInside);

    sendButton->removeAllTargets();
    sendButton->setTitleColor(UIColor::white(), UIControlState::normal);
    sendButton->setTitleColor(UIColor::white().withAlphaComponent(0.45), UIControlState::disabled);
    sendButton->titleFont = UIFont::systemFont(17, UIFont::Weight::bold);
    sendButton->backgroundColor = UIColor::systemBlue();
    sendButton->cornerRadius = 14;
    sendButton->addTarget(self, "sendTapped", &ShareViewController::sendTapped, UIControlEvents::touchUpInside);

    auto buttons = UIStackView::horizontal(10, {cancelButton, sendButton});
    buttons->distribution = UIStackView::Distribution::fillEqually;
    buttons->minimumHeight = 48;
    dock->addArrangedSubview(buttons);
    return dock;
}

std::shared_ptr<UIStackView> ShareViewController::makeHeroHeader() {
    auto card = UIStackView::vertical(5);
    card->role = std::string(share::roles::heroHeaderCard);
    card->layoutMargins = {11, 13, 11, 13};
    card->isLayoutMarginsRelativeArrangement = true;
    card->backgroundColor = UIColor::secondarySystemGroupedBackground();
    card->cornerRadius = 18;
    card->borderWidth = 1;
    card->borderColor = UIColor::separator().withAlphaComponent(0.55);
    heroHeaderCard = card;

    titleLabel->font = UIFont::systemFont(21, UIFont::Weight::bold);
    titleLabel->textColor = UIColor::label();
    titleLabel->numberOfLines = 2;
    heroSubtitleLabel->numberOfLines = 2;
    heroSubtitleLabel->font = UIFont::monospacedSystemFont(12, UIFont::Weight::medium);
    heroSubtitleLabel->textColor = UIColor::secondaryLabel();
    card->addArrangedSubview(titleLabel);
    card->addArrangedSubview(heroSubtitleLabel);
    setNeedsUpdateProperties();
    return card;
}

std::string ShareViewController::payloadDisplayTitle() const {
    std::vector<std::optional<std::string>> names;
    return share::payloadDisplayTitle(
        share::payloadFacts(insight_->shownFor(draft.serverId).insight(), insight_->suggestedNames()));
}

std::string ShareViewController::payloadSizeLine() const {
    share::PayloadFacts facts = share::payloadFacts(insight_->shownFor(draft.serverId).insight(), {});
    facts.suggestedNames.resize(insight_->items().size());
    return share::payloadSizeLine(facts);
}

std::string ShareViewController::heroTitleLine() const {
    std::optional<ServerProfile> active;
    if (state_.serverMode == ServerMode::single && !share::findServer(state_.servers, draft.serverId)) {
        active = settings_.activeServer();
    }
    return share::heroTitleLine(payloadDisplayTitle(), state_.linkedDeployment.has_value(), state_.serverMode,
                                share::serverLabel(state_.servers, draft.serverId, active),
                                share::countedSelectedServers(state_.servers, state_.selectedServerIDs));
}

std::string ShareViewController::heroSubtitleLine() const {
    return share::joinedNonEmptyParts({share::friendlySourceLabel(insight_->sourceBundleID()), payloadSizeLine(),
                                       insight_->proofLine(), insight_->setAsideLine()});
}

}  // namespace tarvo

namespace tarvo {

// ---- The dock's summary lines and the advanced options' subtitle.

std::optional<std::string> ShareViewController::compactScriptSummary(const Draft& d) const {
    if (d.action != ShareAction::upload || !share::runsCommand(d.postUploadAction)) return std::nullopt;
    return share::compactScriptSummary(d, insight_->shownFor(draft.serverId).selected(d));
}

std::vector<share::ActionCount> ShareViewController::selectedServerActions() const {
    // The drafts a multi-server send takes (see runMultiSend): the ones the rows show.
    std::vector<std::string> titles;
    for (const auto& server : multiSendServers()) {
        titles.push_back(share::actionTitle(drafts_.rowDraft(server)));
    }
    return share::countActions(titles);
}

share::DockFacts ShareViewController::dockFacts() const {
    share::DockFacts f;
    f.payloadTitle = payloadDisplayTitle();
    f.linked = state_.linkedDeployment.has_value();
    f.linkedTargetCount = state_.selectedLinkedTargetIDs.size();
    f.mode = state_.serverMode;
    f.draftActionTitle = share::actionTitle(draft);
    std::optional<ServerProfile> active;
    if (!share::findServer(state_.servers, draft.serverId)) active = settings().activeServer();
    f.serverLabel = share::serverLabel(state_.servers, draft.serverId, active);
    f.countedSelected = share::countedSelectedServers(state_.servers, state_.selectedServerIDs);
    f.destFolder = draft.destFolder;
    f.scriptSummary = compactScriptSummary(draft);
    f.upload = draft.action == share::ShareAction::upload;
    f.defaultKind = share::defaultKind(insight_->typeKey());
    f.selectedLabels = share::selectedServerLabels(state_.servers, state_.selectedServerIDs, 4);
    return f;
}

}  // namespace tarvo
