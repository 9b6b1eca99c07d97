#pragma once
// The share screen's view: every control of the form, made once with the screen, named by its
// role and private to the view; the builders that style the controls and place them; what the
// controls' events do, as closures the coordinator hands it (Actions); and the drawing steps that
// write the values given to them onto the controls.
//
// The view holds no value of the share and decides nothing: the coordinator gives it what to show
// (the draft's values, the screen model, a plan, the menus' choices) and what each event does;
// the controls made while drawing (menu entries, entry chips, target capsules, the destination
// suggestion, a server row's detail) take their actions from the same closures as they are made.
// A build can run again on the same controls: every stack it fills is emptied first and every
// control connected again loses its earlier actions, so a rebuild leaves one copy of each child
// and one action per event. Main queue only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Shared/ServerProfile.h"
#include "Shared/ShareRunContract.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactCandidateRanker.h"
#include "TarvoShareExtension/Share/Insight/SmartSharePlan.h"
#include "TarvoShareExtension/Share/Linked/LinkedDeploymentText.h"
#include "TarvoShareExtension/Share/Model/ArtifactInsight.h"
#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Screen/DraftBinding.h"
#include "TarvoShareExtension/Share/Screen/KeyboardFollower.h"
#include "TarvoShareExtension/Share/Screen/ShareMood.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenBuilders.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenModel.h"
#include "TarvoShareExtension/Share/Screen/ShareState.h"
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

class ServerRows;
struct ServerRowsModel;

class ShareScreenView {
public:
    ShareScreenView();
    ~ShareScreenView();
    ShareScreenView(const ShareScreenView&) = delete;
    ShareScreenView& operator=(const ShareScreenView&) = delete;

    // ---- What the controls do.

    // One closure per event, called with what the control holds; each holds what it acts on
    // weakly, since a menu, a chip or a row may outlive the drawing that made it. A missing one
    // does nothing. The target-action names the controls list are the events' own ("sendTapped",
    // "shareActionChanged", ...).
    struct Actions {
        // The dock.
        std::function<void()> send;
        std::function<void()> cancel;
        // The servers: the mode segments, the dispatch segments, a pick in the server menu, the
        // Plan button of an opened row, "Make this automatic", and the linked deployment's way
        // back to the regular deploy and its targets' capsules.
        std::function<void(ServerMode)> serverModeChosen;
        std::function<void(MultiDispatchMode)> dispatchModeChosen;
        std::function<void(const ServerProfile&)> serverPicked;
        std::function<void(const std::string& serverID)> serverPlanOpened;
        std::function<void()> makeAutomatic;
        std::function<void()> useRegularDeploy;
        std::function<void(const std::string& targetID)> linkedTargetTapped;
        // A bound control changed: which one, with what every bound control holds now. Editing a
        // route field ended.
        std::function<void(BoundControl, const DraftScreenValues& controls)> boundControlEdited;
        std::function<void()> routeFieldEnded;
        // The route fields' suggestion menus: a token taken (in place of the field's tokens or
        // added to them), or Clear.
        std::function<void(RouteField, const std::string& token, bool replace)> suggestionChosen;
        std::function<void(RouteField)> suggestionsCleared;
        // The destination: its suggestion taken, or "Change" (the remote folder picker).
        std::function<void(const std::string& path)> destinationChosen;
        std::function<void()> browseFolder;
        // The recipe: its menus, a chip of the entry rail, the memory's plan applied, the lifetime
        // segments, a notification switch, the readiness menu and value, "Return result".
        std::function<void(PostUploadAction)> recipeChosen;
        std::function<void(PostUploadWorkingDirectory)> runFolderChosen;
        std::function<void(const ArtifactShellCandidate&)> scriptTapped;
        std::function<void()> applyPlan;
        std::function<void(ShareExpectedLifetime)> lifetimeChosen;
        std::function<void(ShareRunNotificationEvent, bool on)> notificationSwitched;
        std::function<void(const ShareReadinessRule&)> readinessRuleChosen;
        std::function<void(const std::string& text)> readinessValueEdited;
        std::function<void(bool on)> returnResultSwitched;
        // A folded section's disclosure (Details, the more chip, the notification options, the
        // advanced upload options).
        std::function<void(FoldedSection)> foldToggled;
    };

    // ---- Building the form (ShareScreenView.cpp).

    // What a build hands the text fields besides their looks: their delegate, and the keyboard
    // follower their Done buttons dismiss and the command view tells what is being edited.
    struct Editing {
        std::weak_ptr<platform::UITextFieldDelegate> fields;
        std::shared_ptr<KeyboardFollower> keyboard;
    };
    // The whole form in `root`: a vertically scrolling column of sections above the fixed action
    // dock, in a fixed order. It sets no value the share's state decides and connects no action.
    void buildConfigureUI(platform::UIView& root, const Editing& editing);
    // Every control's events to the actions, after each build; the actions replace those of the
    // build before.
    void connect(Actions actions);
    // The follower keeps what is edited in the form in view above the keyboard.
    void followKeyboard(KeyboardFollower& keyboard, std::shared_ptr<platform::UIView> root);
    // The bound control that `view` is; nothing for any other view.
    std::optional<BoundControl> boundControl(const platform::UIView& view) const;
    // A change the insight card shows is drawn inside a cross-dissolve (a card off the screen has
    // nothing to animate).
    void crossDissolveInsightCard();

    // ---- Drawing: the values given, onto the controls (ShareScreenView+Drawing.cpp; the cards'
    // and the options' steps in ShareScreenView+Cards.cpp).

    // What a drawing shows besides the screen model.
    struct Shown {
        std::string sendTitle;
        bool linked = false;  // a linked deployment's card stands in for the regular send's controls
        std::optional<std::string> linkedSubtitle;
        bool returnResult = true;
        std::optional<std::string> returnResultLabel;
        // The upload's progress; while busy the bar moves to a new fraction, else it is set.
        bool progressShown = false;
        float progressFraction = 0;
        std::string progressDetail;
        bool busy = false;
    };
    // What follows from the state: which stacks and cards show, the controls' enabled states,
    // the status, titles and summaries.
    void show(const ShareScreenModel& model, const Shown& shown);
    // Sets the bound controls from the draft's values, all but the one being typed into while
    // its text reads as the draft's value.
    void showDraftInControls(const DraftScreenValues& values);
    // The server button's title, and with two or more servers its menu of them (the one on the
    // screen checked).
    void configureServerButton(const std::vector<ServerProfile>& servers, const std::string& screenServerID,
                               std::string title);
    // The recipe's menu (the draft's recipe checked) and the run folder's (the folders the
    // recipe offers, the one it runs in checked).
    void showRecipeMenus(PostUploadAction recipe, PostUploadWorkingDirectory runFolder);
    // The route fields' suggestion menus, of the remembered tokens (at most kMaxSuggestions).
    void showSuggestionMenus(const std::vector<std::string>& replyTo, const std::vector<std::string>& onlyAgents);
    // What the notification options show: the disclosure's title and delivery status, the
    // options' expansion, and the switches on for the draft's events; shown, hidden and locked
    // as the screen model says.
    struct NotificationOptions {
        const ShareRunNotificationPolicy& policy;
        std::optional<ShareRunNotificationDelivery> delivery;
        bool expanded = false;
    };
    void updateNotificationUI(const ShareScreenModel& model, const NotificationOptions& options);
    // The readiness button with its menu of rules (the draft's checked) and the value field's
    // placeholder.
    void updateReadinessUI(const ShareScreenModel& model, const ShareReadinessRule& rule);
    // The artifact insight card in the pass's mood.
    struct ArtifactCard {
        const ArtifactInsight& insight;  // as shown for the screen's server
        std::size_t selected = 0;        // the candidates the draft selects
        const EntryRailShown& rail;
        bool detailsExpanded = false;
    };
    void showArtifactCard(const ArtifactCard& card, const ShareMood& mood);
    // The destination suggestion (its path, title and evidence), or none.
    void showDestinationSuggestion(const std::optional<DestinationSuggestion>& suggestion);
    // Draws the plan card from the screen's server's plan (none: the card says nothing); it
    // shows for an upload with a remembered preset.
    void updateSmartSharePlanCard(const SmartShareResolvedPlan* plan, bool upload);
    void showHero(std::string title, std::string subtitle);
    // The pass's mood on the hero card, the dock and, when it may be tapped, the send button.
    void applyShareMoodToChrome(platform::UIView& root, const ShareMood& mood, bool sendTakesMood);
    // The server rows the rows part makes for the model, in the stack they show in.
    void showServerRows(ServerRows& rows, const ServerRowsModel& model);
    // A linked deployment's target cards in the rows' place, each capsule in the look the
    // selection gives it (locked: it takes no tap).
    void showLinkedTargets(const NVKLinkedDeployment& deployment, const std::set<std::string>& selected, bool locked);
    // What an opened server row shows under it: the detail's lines, with the entry rail in the
    // tint of the screen's server's row under its entry line, and the server's Plan button when
    // it is listed.
    std::shared_ptr<platform::UIView> makeServerDetail(const std::string& serverID, const ServerDetailShown& detail,
                                                       const EntryRailShown& rail,
                                                       const std::optional<platform::UIColor>& tint, bool listed) const;
    // The deploy-set card above the server rows: how many servers a Send deploys to, and which.
    static std::shared_ptr<platform::UIStackView> makeDeploySetCard(const std::vector<ServerProfile>& selected);

private:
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

    // ---- The builders (ShareScreenView.cpp, ShareScreenView+Cards.cpp).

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
    // The artifact insight card's frame, labels and Details button; the drawing fills it.
    std::shared_ptr<platform::UIStackView> makeArtifactInsightCard();
    // The card's rail, or (given a server id) its copy in that server's opened row, whose chips
    // carry the server id in their roles; a selected chip takes the mood's tint.
    std::shared_ptr<platform::UIView> makeEntryRail(const EntryRailShown& rail, const platform::UIColor& tint,
                                                    const std::string& rowServerId = "") const;
    // The memory's plan card: its frame, texts and Apply button.
    std::shared_ptr<platform::UIStackView> makeSmartSharePlanCard();
    // The linked deployment's card: its title, its batch, and the way back to the regular deploy.
    std::shared_ptr<platform::UIStackView> makeLinkedDeploymentCard();
    // One target of the batch, with its capsule in the look given; a tap on the capsule is the
    // target's (a locked capsule takes none: the look disables it).
    std::shared_ptr<platform::UIStackView> makeLinkedDeploymentTargetCard(const NVKLinkedTarget& target,
                                                                          const LinkedTargetCapsule& look) const;
    // One switch row per lifecycle event, in the options stack.
    void buildNotificationOptions();
    // What the bound controls hold now.
    DraftScreenValues controlValues() const;

    // The actions the controls call: one object for the view's life, its closures replaced by
    // each connect(), so that what a control made earlier calls is always the current action.
    std::shared_ptr<Actions> actions_ = std::make_shared<Actions>();
    // The command view's delegate: tells the keyboard follower what is edited and reports the
    // command's changes as edits.
    class CommandViewDelegate;
    std::shared_ptr<CommandViewDelegate> commandViewDelegate_;
    // The server button's menu, kept while the servers and the one on the screen stay the same.
    ServerMenu serverMenu_;
};

}  // namespace tarvo::share
