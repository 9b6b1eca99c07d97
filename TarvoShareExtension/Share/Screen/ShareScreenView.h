#pragma once
// The share screen's view: every control of the form, made once with the screen and named by its
// role (the role is the field's name), the builders that style the controls and place them, and
// the drawing steps that write a value given to them onto the controls.
//
// The view holds no value of the share and decides nothing: the controller gives it what to show
// (the draft's values, the screen model, a plan) and connects the controls' events to what they
// do; the few controls made while drawing (entry chips, target capsules, menu entries) take
// their actions from the controller as they are made. A build can run again on the same
// controls: every stack it fills is emptied first, so a rebuild leaves one copy of each child.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Shared/ServerProfile.h"
#include "Shared/ShareRunContract.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactCandidateRanker.h"
#include "TarvoShareExtension/Share/Insight/SmartSharePlan.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentText.h"
#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Screen/DraftBinding.h"
#include "TarvoShareExtension/Share/Screen/KeyboardFollower.h"
#include "TarvoShareExtension/Share/Screen/ShareMood.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenBuilders.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenModel.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"

namespace tarvo::share {

class ShareScreenView {
public:
    ShareScreenView();

    // ---- The controls.
    std::shared_ptr<platform::UILabel> titleLabel;
    std::shared_ptr<platform::UILabel> heroSubtitleLabel;
    std::weak_ptr<platform::UIStackView> heroHeaderCard;
    std::weak_ptr<platform::UIStackView> actionDockCard;
    std::shared_ptr<platform::UILabel> statusLabel;
    std::shared_ptr<platform::UIActivityIndicatorView> spinner;
    std::shared_ptr<platform::UIStackView> uploadProgressStack;
    std::shared_ptr<platform::UIProgressView> uploadProgressView;
    std::shared_ptr<platform::UILabel> uploadProgressLabel;
    std::shared_ptr<platform::UIButton> cancelButton;
    std::shared_ptr<platform::UIScrollView> scrollView;
    std::shared_ptr<platform::UIStackView> contentStack;
    std::shared_ptr<platform::UIStackView> linkedDeploymentCard;
    std::shared_ptr<platform::UILabel> linkedDeploymentTitleLabel;
    std::shared_ptr<platform::UILabel> linkedDeploymentSubtitleLabel;
    std::shared_ptr<platform::UIButton> linkedDeploymentFallbackButton;
    std::shared_ptr<platform::UILabel> serversSectionLabel;
    std::shared_ptr<platform::UIButton> serverButton;
    std::shared_ptr<platform::UISegmentedControl> serverModeControl;
    std::shared_ptr<platform::UISegmentedControl> multiDispatchControl;
    std::shared_ptr<platform::UIStackView> multiServerStack;
    std::shared_ptr<platform::UIButton> makeAutomaticButton;
    std::shared_ptr<platform::UILabel> targetSectionLabel;
    std::shared_ptr<platform::UISegmentedControl> actionControl;
    std::shared_ptr<platform::UIStackView> emitFieldsStack;
    std::shared_ptr<platform::UITextField> kindField;
    std::shared_ptr<platform::UITextField> replyToField;
    std::shared_ptr<platform::UIButton> replyToSmartButton;
    std::shared_ptr<platform::UITextField> onlyAgentsField;
    std::shared_ptr<platform::UIButton> onlyAgentsSmartButton;
    std::shared_ptr<platform::UIStackView> uploadFieldsStack;
    std::shared_ptr<platform::UIStackView> artifactCard;
    std::shared_ptr<platform::UILabel> artifactTitleLabel;
    std::shared_ptr<platform::UILabel> artifactSubtitleLabel;
    std::shared_ptr<platform::UILabel> artifactScriptsLabel;
    std::shared_ptr<platform::UIStackView> artifactActionsStack;
    std::shared_ptr<platform::UIButton> artifactDetailsButton;
    std::shared_ptr<platform::UILabel> artifactDetailsLabel;
    std::shared_ptr<platform::UIStackView> smartPlanCard;
    std::shared_ptr<platform::UILabel> smartPlanTitleLabel;
    std::shared_ptr<platform::UILabel> smartPlanSubtitleLabel;
    std::shared_ptr<platform::UILabel> smartPlanEvidenceLabel;
    std::shared_ptr<platform::UIButton> smartPlanApplyButton;
    std::shared_ptr<platform::UITextField> destFolderField;
    std::shared_ptr<platform::UIButton> browseFolderButton;
    std::shared_ptr<platform::UIStackView> destinationSuggestionsStack;
    std::shared_ptr<platform::UIButton> postUploadButton;
    // Its heading, made by each build of the screen; shown exactly when the control is.
    std::shared_ptr<platform::UILabel> expectedLifetimeSectionLabel;
    std::shared_ptr<platform::UISegmentedControl> expectedLifetimeControl;
    std::shared_ptr<platform::UIButton> notificationDisclosureButton;
    std::shared_ptr<platform::UIStackView> notificationOptionsStack;
    // One switch per lifecycle event, made by each build; its accessibility identifier is the
    // event's raw value.
    std::map<ShareRunNotificationEvent, std::shared_ptr<platform::UISwitch>> notificationSwitches;
    std::shared_ptr<platform::UIButton> advancedUploadOptionsButton;
    std::shared_ptr<platform::UIStackView> advancedUploadOptionsStack;
    std::shared_ptr<platform::UIButton> readinessButton;
    std::shared_ptr<platform::UITextField> readinessValueField;
    std::shared_ptr<platform::UILabel> workingDirectoryHelpLabel;
    std::shared_ptr<platform::UIButton> workingDirectoryButton;
    std::shared_ptr<platform::UITextField> customWorkingDirectoryField;
    std::shared_ptr<platform::UILabel> deployCommandHelpLabel;
    std::shared_ptr<platform::UITextView> deployCommandTextView;
    std::shared_ptr<platform::UIStackView> returnResultRow;
    std::shared_ptr<platform::UILabel> returnResultLabel;
    std::shared_ptr<platform::UISwitch> returnResultSwitch;
    std::shared_ptr<platform::UIStackView> openOnNextLaunchRow;
    std::shared_ptr<platform::UILabel> openOnNextLaunchLabel;
    std::shared_ptr<platform::UISwitch> openOnNextLaunchSwitch;
    std::shared_ptr<platform::UILabel> itemsLabel;
    std::shared_ptr<platform::UIButton> sendButton;

    // ---- Building the form (ShareScreenView.cpp).

    // What a build hands the text fields and the command view besides their looks: their
    // delegate, and the keyboard follower their Done buttons dismiss.
    struct Editing {
        std::weak_ptr<platform::UITextFieldDelegate> fields;
        std::weak_ptr<platform::UITextViewDelegate> commandView;
        std::shared_ptr<KeyboardFollower> keyboard;
    };
    // The whole form in `root`: a vertically scrolling column of sections above the fixed action
    // dock, in a fixed order. It sets no value the share's state decides and connects no action.
    void buildConfigureUI(platform::UIView& root, const Editing& editing);
    // The keyboard's accessory row: a Done button that dismisses the keyboard.
    static std::shared_ptr<platform::UIToolbar> makeKeyboardToolbar(const std::shared_ptr<KeyboardFollower>& keyboard);
    // The destination folder field beside the button that opens the remote folder picker.
    std::shared_ptr<platform::UIView> makeDestinationInlineRow(const Editing& editing);
    // The dock's upload progress block: the bar and its detail line.
    std::shared_ptr<platform::UIStackView> makeUploadProgressStack();
    // The dock pinned below the form: the share's summary, the busy status, the upload progress,
    // Cancel and Send.
    std::shared_ptr<platform::UIStackView> makeActionDock();
    // The hero card first in the form: the share's title and subtitle.
    std::shared_ptr<platform::UIStackView> makeHeroHeader();
    // One button per command token; a tap inserts the token into the command view, which
    // reports the insertion as an edit.
    std::shared_ptr<platform::UIView> makeCommandTokenRow();
    // The suggestion button inside a route field, on its right; its menu is the drawing's.
    static void attachSmartButton(platform::UITextField& field, const std::shared_ptr<platform::UIButton>& button);

    // ---- The cards (ShareScreenView+Cards.cpp).

    // The artifact insight card's frame, labels and Details button; the drawing fills it.
    std::shared_ptr<platform::UIStackView> makeArtifactInsightCard();
    // A change the card shows is drawn inside a cross-dissolve (a card off the screen has
    // nothing to animate).
    void crossDissolveInsightCard();
    // What an entry rail shows: the candidates in view, those the draft selects, how many the
    // folded rail keeps back, and what a tap on a chip or on the more chip does.
    struct EntryRail {
        std::vector<ArtifactShellCandidate> visible;
        std::vector<bool> selected;
        std::int64_t hiddenCount = 0;
        bool expanded = false;
        std::function<void(const ArtifactShellCandidate&)> toggle;
        std::function<void()> toggleMore;
    };
    // The card's rail, or (given a server id) its copy in that server's opened row, whose chips
    // carry the server id in their roles; a selected chip takes the mood's tint.
    static std::shared_ptr<platform::UIView> makeEntryRail(const EntryRail& rail, const platform::UIColor& tint,
                                                           const std::string& rowServerId = "");
    // The memory's plan card: its frame, texts and Apply button.
    std::shared_ptr<platform::UIStackView> makeSmartSharePlanCard();
    // Draws the plan card from the screen's server's plan (none: the card says nothing); it
    // shows for an upload with a remembered preset.
    void updateSmartSharePlanCard(const SmartShareResolvedPlan* plan, bool upload);
    // The linked deployment's card: its title, its batch, and the way back to the regular deploy.
    std::shared_ptr<platform::UIStackView> makeLinkedDeploymentCard();
    // One target of the batch, with its capsule in the look given; a tap on the capsule calls
    // `toggle` (a locked capsule takes none: the look disables it).
    static std::shared_ptr<platform::UIStackView> makeLinkedDeploymentTargetCard(const NVKLinkedTarget& target,
                                                                                 const LinkedTargetCapsule& look,
                                                                                 std::function<void()> toggle);
    // The deploy-set card above the server rows: how many servers a Send deploys to, and which.
    static std::shared_ptr<platform::UIStackView> makeDeploySetCard(const std::vector<ServerProfile>& selected);

    // ---- Notifications and readiness (ShareScreenView+Cards.cpp).

    // One switch row per lifecycle event, in the options stack.
    void buildNotificationOptions();
    // What the notification options show: the disclosure's title and delivery status, the
    // options' expansion, and the switches on for the draft's events; shown, hidden and locked
    // as the screen model says.
    struct NotificationOptions {
        const ShareRunNotificationPolicy& policy;
        std::optional<ShareRunNotificationDelivery> delivery;
        bool expanded = false;
    };
    void updateNotificationUI(const ShareScreenModel& model, const NotificationOptions& options);
    // The readiness button with its menu of rules (the draft's checked; choosing one calls
    // `chosen`) and the value field's placeholder.
    void updateReadinessUI(const ShareScreenModel& model, const ShareReadinessRule& rule,
                           const std::function<void(const ShareReadinessRule&)>& chosen);

    // ---- Drawing values onto the controls (ShareScreenView+Cards.cpp).

    // Sets the bound controls from the draft's values, all but the one being typed into while
    // its text reads as the draft's value.
    void showDraftInControls(const DraftScreenValues& values);
    // The server button's title, and with two or more servers its menu of them (the one on the
    // screen checked; a pick calls `pick`).
    void configureServerButton(const std::vector<ServerProfile>& servers, const std::string& screenServerID,
                               std::string title, const ServerMenu::Pick& pick);
    // The pass's mood on the hero card, the dock and, when it may be tapped, the send button.
    void applyShareMoodToChrome(platform::UIView& root, const ShareMood& mood, bool sendTakesMood);

private:
    // The server button's menu, kept while the servers and the one on the screen stay the same.
    ServerMenu serverMenu_;
};

}  // namespace tarvo::share
