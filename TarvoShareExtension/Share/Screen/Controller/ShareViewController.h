#pragma once
// The share extension's only view controller: the principal class the extension host creates
// when the user picks the extension in the share sheet. One instance lives for one share. It
// coordinates the share's parts, which it owns: the settings (ShareSettings), what the share
// knows of its project (ProjectInsight), each server's draft with the one on the screen and what
// chose it (ShareDrafts), the send (ShareDispatch), the server rows (ServerRows) and the
// screen's view (ShareScreenView: every control, private to it, the builders and the drawing
// steps that write given values). It keeps the share's own state (ShareState: the servers, the
// mode and selection, what is folded open, the linked deployment).
//
// It maps events and draws. The controls' events reach it as the view's actions, one closure
// each (connectControls, +Layout.cpp), and each is one call: a named draft edit of the drafts
// part (DraftEdits), a change of the share's servers (ServerChoice, applied by applyServerChoice
// alone), a fold, or one of the flows below. The rules live in the model and the parts
// (ServerChoice, DraftEdits, DraftBinding, ShareScreenModel, SharePresentation, ShareReading and
// others), and one drawing per turn (updateProperties) hands the view what to show from the
// state. The class is split by concern over several files (ShareViewController+<Concern>.cpp).
// Everything here runs on the main queue of the environment.
//
// Life: the host creates it with make(), hands it the extension context and shows it in the
// window; the window loads its view, which runs viewDidLoad() (the start-up sequence) and
// render() (+Layout.cpp), which builds the screen and also starts the scan of the shared items.
// The share ends when the request is completed or cancelled; releasing the controller ends its
// keyboard registrations (its KeyboardFollower's). Tasks it starts hold it weakly.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/ServerProfile.h"
#include "Shared/ShareRunContract.h"
#include "TarvoShareExtension/ArtifactRecognition/ArtifactRecommendationResponse.h"
#include "TarvoShareExtension/Intake/FolderZipWriter.h"
#include "TarvoShareExtension/Intake/ItemLoaders.h"
#include "TarvoShareExtension/Intake/LeftOutMember.h"
#include "TarvoShareExtension/Intake/PayloadKeys.h"
#include "TarvoShareExtension/Intake/SharedItemFiles.h"
#include "TarvoShareExtension/Intake/TempItem.h"
#include "TarvoShareExtension/Share/Dispatch/SendFlowText.h"
#include "TarvoShareExtension/Share/Dispatch/ShareDispatch.h"
#include "TarvoShareExtension/Share/Dispatch/UploadProgressRenderState.h"
#include "TarvoShareExtension/Share/Drafts/ShareDrafts.h"
#include "TarvoShareExtension/Share/Insight/ProjectInsight.h"
#include "TarvoShareExtension/Share/Insight/SmartSharePlan.h"
#include "TarvoShareExtension/Share/Linked/NVKSidecarTickets.h"
#include "TarvoShareExtension/Share/Model/ArtifactInsight.h"
#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Model/PostUploadJob.h"
#include "TarvoShareExtension/Share/Model/ServerChoice.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"
#include "TarvoShareExtension/Share/Screen/DraftBinding.h"
#include "TarvoShareExtension/Share/Screen/KeyboardFollower.h"
#include "TarvoShareExtension/Share/Screen/ShareMood.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenModel.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenView.h"
#include "TarvoShareExtension/Share/Screen/ShareState.h"
#include "TarvoShareExtension/Share/Settings/RememberedSettings.h"
#include "TarvoShareExtension/Share/Settings/ShareSettings.h"
#include "TarvoShareExtension/ShareEnvironment.h"
#include "TarvoShareExtension/SmartShareMemory/SmartSharePresetMemory.h"
#include "platform/concurrency/Async.h"
#include "platform/concurrency/Task.h"
#include "platform/extension/NSExtensionContext.h"
#include "platform/foundation/Json.h"
#include "platform/uikit/NotificationCenter.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIViewController.h"

namespace platform {
class UIAlertController;
}  // namespace platform

namespace tarvo::share {
class ServerRows;
struct ShareReading;
}  // namespace tarvo::share

namespace tarvo {

class ShareViewController : public platform::UIViewController, public platform::UITextFieldDelegate {
public:
    // ---- The share's value types, under the controller as the share's code names them.
    using Draft = share::Draft;
    using ServerDraftStore = share::ServerDraftStore;
    using ShareAction = share::ShareAction;
    using ServerMode = share::ServerMode;
    using MultiDispatchMode = share::MultiDispatchMode;
    using PostUploadAction = share::PostUploadAction;
    using PostUploadWorkingDirectory = share::PostUploadWorkingDirectory;
    using ArtifactInsight = share::ArtifactInsight;
    using ArtifactInsightState = share::ArtifactInsightState;
    using NVKLinkedDeployment = share::NVKLinkedDeployment;
    using NVKLinkedTarget = share::NVKLinkedTarget;
    using NVKLinkedExecution = share::NVKLinkedExecution;
    using NVKInteractionReplyTicket = share::NVKInteractionReplyTicket;
    using DecodedNVKSidecar = share::DecodedNVKSidecar;

    // The mood the screen's chrome takes from the share's state.
    using ShareMood = share::ShareMood;

    // Where the share finds a setting: the store it keeps its settings in (the app group's, or
    // the program's own when there is no group), or the program's own store, which it reads for
    // the device id and copies the Tarvo app's settings from into the group once.
    enum class SettingsStore { settings, own };
    // Whether a part of the share reads or writes the setting under key in that store. These, and
    // only these, are looked at before a share starts: a value no part touches (the widget's
    // feed, the Tarvo app's other settings) is never read, whatever its size.
    static bool usesSetting(std::string_view key, SettingsStore store);

    // Creates the controller with every field at its initial value; the view and the start-up
    // follow when the view is first asked for.
    static std::shared_ptr<ShareViewController> make(ShareEnvironment environment);
    explicit ShareViewController(ShareEnvironment environment);
    ~ShareViewController() override;

    std::string_view kindName() const override { return "ShareViewController"; }

    // The share request the host hands over before showing the screen; nullptr when there is
    // none (completing and cancelling then only change the status text).
    void setExtensionContext(std::shared_ptr<platform::NSExtensionContext> context);

    // =============================================================================================
    // The parts the controller coordinates, and what the share knows.

    // The app group's settings, typed.
    const share::ShareSettings& settings() const { return settings_; }
    // What the share knows of the project it carries: the items, the scan, the servers'
    // recommendations, the plans and the memory.
    const share::ProjectInsight& projectInsight() const { return *insight_; }
    // Each server's draft in this share (the screen's with them), the stored drafts, each
    // server's plan, and what chose its recipe.
    const share::ShareDrafts& drafts() const { return drafts_; }
    // The send: what Send carries out, and what the screen shows of it.
    const std::shared_ptr<share::ShareDispatch>& dispatch() const { return dispatch_; }
    // The share's copies of its items.
    const SharedItemFiles& files() const { return *files_; }
    // What the share carries under another name than it has: a folder's members whose names
    // cannot travel as they stand, the items whose own names cannot, and in an upload the items
    // whose names meet another's in the folder they go to. The status says it before Send.
    std::vector<RenamedMember> renamedMembers() const;
    // A send is under way (the send part's state).
    bool isBusy() const;
    // The share completed: nothing more can be sent.
    bool transferFinished() const;
    // Each server's state in the last multi-server send (the send part's).
    const std::map<std::string, std::string>& serverRunStates() const;

    // What the share is set to at this moment, as a value: what the program and the tests check
    // the share against, while what the screen shows is read off its views by their roles. The
    // share's state with the draft on the screen (what a Send of the server on the screen
    // carries).
    struct Snapshot : share::ShareState {
        Draft draft;
    };
    Snapshot snapshot() const;

private:
    // =============================================================================================
    // The share's state: only the controller changes it; others read it through snapshot().
    share::ShareState state_;

    // =============================================================================================
    // The screen's view: its controls, their builders and the drawing steps; the drawing hands it
    // what to show from the state.
    share::ShareScreenView screen_;

public:
    // =============================================================================================
    // What the program, the tests and the benchmarks ask of the controller directly.

    // Builds the whole screen (the view's build, its controls connected), draws it from the state
    // and starts the scan of the shared items (scheduleArtifactPreviewScanIfNeeded); called at the
    // end of start-up (ShareViewController.cpp). In ShareViewController+Layout.cpp.
    void render();
    // Send and Cancel, as their buttons do (ShareViewController+Send.cpp).
    void sendTapped();
    void cancelTapped();
    // The end of the share when it was cancelled after its send had done something somewhere
    // ("Cancelled after 1 of 2 targets dispatched: …"); nothing otherwise.
    std::optional<std::string> cancelledSendText() const;
    // The outcome of the share's last send when it ran and failed, while the share is open;
    // nothing otherwise.
    std::optional<std::string> failedSendText() const;
    // What servers printed as the share's sends failed, beyond the failures' texts, oldest first.
    std::vector<std::string> sendServerOutputs() const;
    // The share ends with nobody to answer: the send's Deploy/Skip question, open now, is answered
    // Skip, as is every one it would still ask, and the send's end names what was skipped so.
    // True when a question was open (the send then goes on to its end on the main queue).
    bool skipUnansweredQuestions();

    // Editing focus (ShareViewController+Keyboard.cpp): the text fields' delegate, which tells
    // keyboard_ what is being edited; beginning to type one of the recipe's paths is the person's
    // edit of the recipe (beginsRecipeEdit).
    void textFieldDidBeginEditing(platform::UITextField& field) override;
    void textFieldDidEndEditing(platform::UITextField& field) override;

protected:
    void viewDidLoad() override;
    void updateProperties() override;

private:
    // =============================================================================================
    // State, in declaration order.
    // What the last send or choice came to ("Remembered…", a failure, the ticket's outcome): the
    // status says it until the person's next change.
    std::optional<std::string> notice;
    // Set by Cancel: the share has ended, and the status says "Cancelled." whatever a send
    // winding down still reports.
    bool shareCancelled = false;
    // What the person chose of the servers in this share: no remembered choice undoes it.
    share::ServerChoice serverChoice_;
    // Said when a deployment ticket could not be read. The dock's detail line would replace it at
    // the next refresh (the scan's, say) before anyone read it, so it stands until Send.
    std::string unreadableTicketNotice;
    // The screen was built (render): a drawing has controls to draw on.
    bool screenBuilt = false;

    // =============================================================================================
    // Events (ShareViewController+Layout.cpp, +Keyboard.cpp).
    // The view's actions and the server rows' actions, once per build of the screen: each maps a
    // control's event onto one call.
    void connectControls();
    bool textFieldShouldReturn(platform::UITextField& field) override;
    // A folded section opened or shut; the insight card's details change inside a cross-dissolve,
    // the notification options with an animated layout.
    void toggleFolded(share::FoldedSection section);
    // The person changed something: the notice of what happened before has been read.
    void personChanged();
    // The person's named edit of the screen's draft (DraftEdits): the drafts part shows and stores
    // it (an edit that does not apply changes nothing), and the notice has been read.
    void edited(const std::optional<share::DraftEdit>& edit);
    // An edit of the bound controls: the values are the draft's with the edited control's own
    // (withEditedControl); they make the screen's draft (normalised), which is recorded for its
    // server and stored (ShareViewController+Binding.cpp), and the servers are asked about the
    // folder it now goes to.
    void draftEdited(const share::DraftScreenValues& values, share::BoundEdit edit = share::BoundEdit::typing);

    // =============================================================================================
    // The drawing (ShareViewController+Render.cpp, +ServerStack.cpp): every change asks for it
    // with setNeedsUpdateProperties() and updateProperties runs once, at the end of the turn,
    // handing the view what to show.
    // The share as it reads now, for the texts, the mood, the controls' enabled states and Send
    // (ShareReading): the state, the screen's draft and the parts, with whom a Send goes to and
    // the draft each target takes, resolved once here (rowDraft).
    share::ShareReading reading() const;
    // The rows, or a linked deployment's target cards locked as the drawing's model says; the
    // current row's Plan button takes the pass's mood.
    void drawServerStack(const share::ShareScreenModel& model, const ShareMood& mood);
    // The server rows the stack shows (multi mode, no linked deployment in force: the selected,
    // the recommended, and the quiet ones while they are unfolded) resolve their drafts, each
    // once (ShareDrafts::resolveRows): the one thing the drawing records.
    void resolveShownRows();

    // =============================================================================================
    // The flows a control starts.
    // Opens the remote folder picker on the destination (ShareViewController+FolderPicker.cpp).
    void browseFolderTapped();
    // The memory's plan, applied to the screen's draft, and the current configuration saved as the
    // project's automatic one (ShareViewController+SmartPlan.cpp).
    void applySmartSharePlanTapped();
    void makeCurrentConfigurationAutomaticTapped();
    // The linked deployment set aside for the regular deploy (ShareViewController+LinkedDeployment.cpp).
    void useRegularTarvoDeployTapped();

    // =============================================================================================
    // What the parts report, and keeping what they derive current.
    // Starts the scan of the shared items: what this share derived from an earlier scan (the
    // plans applied, the drafts they resolved, the recipes chosen for the servers) goes with it
    // (ShareViewController+InsightScan.cpp).
    void scheduleArtifactPreviewScanIfNeeded();
    // Asks the servers about the folders their drafts go to now (+Recommendations.cpp).
    void scheduleArtifactRecommendationRefresh();
    // Keeps the plans current: resolves them anew when the project, the memory or the servers
    // changed, else applies them to the drafts, the project's remembered choices with them (those
    // are applied by applyServerChoice, +ProjectChoices.cpp). In +SmartPlan.cpp.
    void refreshSmartSharePlan();
    // A ticket the insight read (set aside at start-up, or found among the items by the scan).
    void applyNVKSidecar(const DecodedNVKSidecar& sidecar);

    // =============================================================================================
    // The project's remembered server choices (ShareViewController+ProjectChoices.cpp).
    void applyRememberedAutomaticConfigurationIfNeeded();
    // The one place the share's mode, dispatch mode, selection and screen server change: by the
    // person's actions on the servers and by a rule (the start-up, the project's remembered
    // choice, its automatic configuration, a ticket), each a change the model's rules make
    // (ServerChoice.h).
    void applyServerChoice(const share::ServerChoiceChange& change);
    // The mode, dispatch mode and the send's servers, globally and for the project.
    void persistMultiServerSelection();

    // =============================================================================================
    // The parts and the plumbing behind them.
    std::shared_ptr<ShareViewController> sharedSelf();
    std::weak_ptr<ShareViewController> weakSelf();

    // The app group's settings, typed: every setting the share reads or writes goes through it.
    share::ShareSettings settings_;
    // The share's copies of its items: the scan, the tickets and every send use them.
    std::shared_ptr<SharedItemFiles> files_;
    std::shared_ptr<share::ProjectInsight> insight_;
    // Made with the controller, over the share's copies of its items, before the drafts (which
    // read it); it reports to the controller once the view has loaded.
    const share::ProjectInsight& makeInsight();
    void listenToInsight();
    // What the insight reported: the scan published (with the tickets among the items), a
    // server's reply arrived.
    void scanPublished(const std::vector<DecodedNVKSidecar>& ticketsAmongItems);
    void applyArtifactRecommendation(const std::string& serverID);
    std::shared_ptr<share::ShareDispatch> dispatch_;
    // The server rows, made with the first build of the screen.
    std::shared_ptr<share::ServerRows> serverRows_;
    bool sendWasBusy_ = false;
    std::string lastSendOutcome_;
    // The send's Deploy/Skip question while it is presented.
    std::weak_ptr<platform::UIAlertController> openQuestion_;
    void makeDispatch();
    // The send reported a change: a send that ended leaves its outcome as the notice
    // (sendOutcomeNotice).
    void sendChanged();
    ShareEnvironment env_;
    std::shared_ptr<platform::NSExtensionContext> extensionContext_;
    // Keeps the field being edited above the keyboard: the scroll view's inset, the field being
    // edited and the keyboard's registrations. It follows the screen once the view has loaded.
    std::shared_ptr<share::KeyboardFollower> keyboard_ = share::KeyboardFollower::make(env_.window, env_.mainQueue);

    // Each server's draft in this share, every copy of it, its plan, and what chose its recipe;
    // made after the parts it reads (the servers, the insight, the settings).
    share::ShareDrafts drafts_;
    // The draft on the screen, the drafts part's: read here, changed only through drafts_.
    const Draft& draft;
};

}  // namespace tarvo
