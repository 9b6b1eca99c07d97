// The share screen's controls made and placed, connected to the actions the coordinator hands
// the view, and the command view's delegate.
#include "TarvoShareExtension/Share/Screen/ShareScreenView.h"

#include "TarvoShareExtension/Share/Screen/RecipeMenuRules.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "platform/uikit/UIMenu.h"

namespace tarvo::share {

using namespace platform;

namespace {

// Sets a view's role to the given string and hands back the same pointer, so the constructor can
// make and tag each control in one expression.
template <class V>
std::shared_ptr<V> named(std::shared_ptr<V> view, std::string_view role) {
    view->role = std::string(role);
    return view;
}

std::shared_ptr<UILabel> label(std::string_view role) { return named(UILabel::make(), role); }
std::shared_ptr<UIButton> button(std::string_view role) {
    return named(UIButton::make(UIButton::ButtonType::system), role);
}
std::shared_ptr<UIStackView> stack(std::string_view role) { return named(UIStackView::make(), role); }
std::shared_ptr<UITextField> field(std::string_view role) { return named(UITextField::make(), role); }
// The order of the titles fixes the indices: the first title is index 0 and the second index 1.
// connect, show and showDraftInControls read and write these controls by those indices.
std::shared_ptr<UISegmentedControl> segments(std::string_view role, std::vector<std::string> titles) {
    return named(UISegmentedControl::make(std::move(titles)), role);
}

// The hero's and the dock's frame: a rounded card on the grouped surface with a faint border.
void styleFrameCard(UIStackView& card, UIEdgeInsets margins) {
    card.layoutMargins = margins;
    card.isLayoutMarginsRelativeArrangement = true;
    card.backgroundColor = UIColor::secondarySystemGroupedBackground();
    card.cornerRadius = 18;
    card.borderWidth = 1;
    // This faint separator border is only the starting look. applyShareMoodToChrome later replaces
    // both the surface and the border of the hero and dock with mood-tinted colours.
    card.borderColor = UIColor::separator().withAlphaComponent(0.55);
}

void styleHelpLabel(UILabel& label, std::string text) {
    // Zero lines lets the help text wrap as far as it needs.
    label.numberOfLines = 0;
    label.font = UIFont::systemFont(12);
    label.textColor = UIColor::secondaryLabel();
    label.text = std::move(text);
}

}  // namespace

// The command view's delegate: the keyboard follower learns what is edited, and each change of
// the command is an edit of the bound control, after which the caret is kept above the keyboard.
class ShareScreenView::CommandViewDelegate : public UITextViewDelegate {
public:
    // Holds the view by reference and the keyboard follower weakly. The view keeps this delegate
    // in commandViewDelegate_. Once the follower is gone, the keyboard calls do nothing.
    CommandViewDelegate(const ShareScreenView& view, std::weak_ptr<KeyboardFollower> keyboard)
        : view_(view), keyboard_(std::move(keyboard)) {}

    void textViewDidBeginEditing(UITextView& textView) override {
        if (auto keyboard = keyboard_.lock()) keyboard->editingBegan(textView);
    }
    void textViewDidEndEditing(UITextView& textView) override {
        if (auto keyboard = keyboard_.lock()) keyboard->editingEnded(textView);
    }
    void textViewDidChange(UITextView& textView) override {
        // Only the command view is handled here. Any other text view reaching this delegate gets
        // only the begin and end calls.
        if (&textView != view_.deployCommandTextView.get()) return;
        // A copy: the edit may connect the controls again.
        const std::shared_ptr<const Actions> actions = view_.actions_;
        // The edit carries all current control values, read after the change, with deployCommand
        // as the edited control. showDraftInControls then leaves the command view's text as typed,
        // provided it normalizes to the draft.
        if (actions->boundControlEdited)
            actions->boundControlEdited(BoundControl::deployCommand, view_.controlValues());
        // Keep the caret above the keyboard while typing.
        auto keyboard = keyboard_.lock();
        // Scrolls only while the keyboard covers part of the screen and there is an editing rect.
        // Laying out first makes the rect refer to the current layout, and the scroll is not
        // animated.
        if (keyboard && keyboard->keyboardBottomInset() > 0) {
            if (auto rect = keyboard->activeEditingRectInScrollView()) {
                view_.scrollView->layoutIfNeeded();
                view_.scrollView->scrollRectToVisible(*rect, false);
            }
        }
    }

private:
    const ShareScreenView& view_;
    std::weak_ptr<KeyboardFollower> keyboard_;
};

ShareScreenView::~ShareScreenView() = default;

// Makes each control once and tags it with its role. buildConfigureUI arranges and styles them and
// can run again on the same instances. expectedLifetimeSectionLabel is not made here;
// buildConfigureUI makes it.
ShareScreenView::ShareScreenView() {
    titleLabel = label(roles::titleLabel);
    heroSubtitleLabel = label(roles::heroSubtitleLabel);
    statusLabel = label(roles::statusLabel);
    spinner = named(UIActivityIndicatorView::make(), roles::spinner);
    uploadProgressStack = stack(roles::uploadProgressStack);
    uploadProgressView = named(UIProgressView::make(), roles::uploadProgressView);
    uploadProgressLabel = label(roles::uploadProgressLabel);
    cancelButton = button(roles::cancelButton);
    scrollView = named(UIScrollView::make(), roles::scrollView);
    contentStack = stack(roles::contentStack);
    linkedDeploymentCard = stack(roles::linkedDeploymentCard);
    linkedDeploymentTitleLabel = label(roles::linkedDeploymentTitleLabel);
    linkedDeploymentSubtitleLabel = label(roles::linkedDeploymentSubtitleLabel);
    linkedDeploymentFallbackButton = button(roles::linkedDeploymentFallbackButton);
    serversSectionLabel = label(roles::serversSectionLabel);
    targetSectionLabel = label(roles::targetSectionLabel);
    openOnNextLaunchRow = stack(roles::openOnNextLaunchRow);
    serverButton = button(roles::serverButton);
    serverModeControl = segments(roles::serverModeControl, {"Single", "Multi"});
    multiDispatchControl = segments(roles::multiDispatchControl, {"Deploy All", "One by One"});
    actionControl = segments(roles::actionControl, {"Emit", "Upload"});
    expectedLifetimeControl = segments(roles::expectedLifetimeControl, {"Run once", "Keep running"});
    multiServerStack = stack(roles::multiServerStack);
    makeAutomaticButton = button(roles::makeAutomaticButton);
    emitFieldsStack = stack(roles::emitFieldsStack);
    kindField = field(roles::kindField);
    replyToField = field(roles::replyToField);
    onlyAgentsField = field(roles::onlyAgentsField);
    uploadFieldsStack = stack(roles::uploadFieldsStack);
    destFolderField = field(roles::destFolderField);
    destinationSuggestionsStack = stack(roles::destinationSuggestionsStack);
    browseFolderButton = button(roles::browseFolderButton);
    postUploadButton = button(roles::postUploadButton);
    workingDirectoryButton = button(roles::workingDirectoryButton);
    workingDirectoryHelpLabel = label(roles::workingDirectoryHelpLabel);
    customWorkingDirectoryField = field(roles::customWorkingDirectoryField);
    advancedUploadOptionsButton = button(roles::advancedUploadOptionsButton);
    advancedUploadOptionsStack = stack(roles::advancedUploadOptionsStack);
    artifactCard = stack(roles::artifactCard);
    artifactTitleLabel = label(roles::artifactTitleLabel);
    artifactSubtitleLabel = label(roles::artifactSubtitleLabel);
    artifactScriptsLabel = label(roles::artifactScriptsLabel);
    artifactActionsStack = stack(roles::artifactActionsStack);
    artifactDetailsButton = button(roles::artifactDetailsButton);
    artifactDetailsLabel = label(roles::artifactDetailsLabel);
    smartPlanCard = stack(roles::smartPlanCard);
    smartPlanTitleLabel = label(roles::smartPlanTitleLabel);
    smartPlanSubtitleLabel = label(roles::smartPlanSubtitleLabel);
    smartPlanEvidenceLabel = label(roles::smartPlanEvidenceLabel);
    smartPlanApplyButton = button(roles::smartPlanApplyButton);
    readinessButton = button(roles::readinessButton);
    readinessValueField = field(roles::readinessValueField);
    notificationDisclosureButton = button(roles::notificationDisclosureButton);
    notificationOptionsStack = stack(roles::notificationOptionsStack);
    returnResultRow = stack(roles::returnResultRow);
    returnResultLabel = label(roles::returnResultLabel);
    returnResultSwitch = named(UISwitch::make(), roles::returnResultSwitch);
    deployCommandTextView = named(UITextView::make(), roles::deployCommandTextView);
    deployCommandHelpLabel = label(roles::deployCommandHelpLabel);
    replyToSmartButton = button(roles::replyToSmartButton);
    onlyAgentsSmartButton = button(roles::onlyAgentsSmartButton);
    openOnNextLaunchSwitch = named(UISwitch::make(), roles::openOnNextLaunchSwitch);
    openOnNextLaunchLabel = label(roles::openOnNextLaunchLabel);
    itemsLabel = label(roles::itemsLabel);
    sendButton = button(roles::sendButton);
}

// Lays out the whole form. The four stacks it fills are emptied first, so a second build rebuilds
// them rather than adding to them. The command delegate, the toggle rows' contents and the
// Execution lifetime label are made afresh each time.
void ShareScreenView::buildConfigureUI(UIView& root, const Editing& editing) {
    // Every text field gets its own keyboard toolbar from makeKeyboardToolbar and the shared field
    // settings in editing.fields.
    auto configureTextField = [&](UITextField& field, std::string placeholder) {
        share::configureTextField(field, std::move(placeholder), editing.fields, makeKeyboardToolbar(editing.keyboard));
    };

    for (UIStackView* s :
         {contentStack.get(), emitFieldsStack.get(), uploadFieldsStack.get(), advancedUploadOptionsStack.get()}) {
        s->removeAllArrangedSubviews();
    }
    root.backgroundColor = UIColor::systemGroupedBackground();

    // The form above the dock, both inside the safe area: the dock 16 points in from the sides
    // and 8 above the bottom, the form down to 8 points above the dock.
    auto dock = makeActionDock();
    scrollView->alwaysBounceVertical = true;
    scrollView->keyboardDismissMode = UIScrollView::KeyboardDismissMode::interactive;
    root.addSubview(scrollView);
    root.addSubview(dock);
    scrollView->edgesInSuperview = {0, 0, 8, 0};
    dock->edgesInSuperview = {0, 16, 8, 16};

    contentStack->axis = UIStackView::Axis::vertical;
    contentStack->spacing = 10;
    scrollView->addSubview(contentStack);
    contentStack->edgesInSuperview = {14, 16, 14, 16};
    // This runs once the scroll view and the content stack are in place, because the inset is
    // applied to that scroll view.
    if (editing.keyboard) editing.keyboard->applyKeyboardInsetToScrollView();

    // ---- Sections, top to bottom.
    contentStack->addArrangedSubview(makeHeroHeader());
    contentStack->addArrangedSubview(makeLinkedDeploymentCard());

    serversSectionLabel->text = "Servers";
    styleSectionLabel(*serversSectionLabel);
    contentStack->addArrangedSubview(serversSectionLabel);

    serverModeControl->selectedSegmentTintColor = UIColor::systemBlue();
    contentStack->addArrangedSubview(serverModeControl);

    styleMenuButton(*serverButton);
    contentStack->addArrangedSubview(serverButton);

    multiServerStack->axis = UIStackView::Axis::vertical;
    multiServerStack->spacing = 8;
    contentStack->addArrangedSubview(multiServerStack);

    multiDispatchControl->selectedSegmentTintColor = UIColor::systemBlue();
    contentStack->addArrangedSubview(multiDispatchControl);

    // Giving the button a configuration here is what lets show() later replace its title and
    // subtitle, since show only edits a configuration that already exists.
    auto automatic = UIButtonConfiguration::tinted();
    automatic.title = "Make this automatic";
    automatic.subtitle = "Use this server set and ordered script recipe next time";
    automatic.image = "wand.and.stars";
    automatic.imagePadding = 8;
    automatic.titleAlignment = UIButtonConfiguration::TitleAlignment::leading;
    automatic.contentInsets = UIEdgeInsets{10, 12, 10, 12};
    automatic.baseBackgroundColor = UIColor::systemIndigo().withAlphaComponent(0.16);
    automatic.baseForegroundColor = UIColor::systemIndigo();
    makeAutomaticButton->configuration = automatic;
    makeAutomaticButton->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::fill;
    contentStack->addArrangedSubview(makeAutomaticButton);

    targetSectionLabel->text = "Plan";
    styleSectionLabel(*targetSectionLabel);
    contentStack->addArrangedSubview(targetSectionLabel);

    // Rebuilt on each build so the control always has exactly two segments: index 0 is Emit and
    // index 1 is Upload. These are the indices carried by actionSegment in the draft.
    actionControl->removeAllSegments();
    actionControl->insertSegment("Emit", 0);
    actionControl->insertSegment("Upload", 1);
    actionControl->selectedSegmentTintColor = UIColor::systemBlue();
    contentStack->addArrangedSubview(actionControl);

    // ---- Emit fields.
    emitFieldsStack->axis = UIStackView::Axis::vertical;
    emitFieldsStack->spacing = 12;
    emitFieldsStack->addArrangedSubview(makeSectionLabel("Kind"));
    configureTextField(*kindField, "e.g. clipboard, links, photo, video, voice, media");
    emitFieldsStack->addArrangedSubview(kindField);
    emitFieldsStack->addArrangedSubview(makeSectionLabel("Reply-to (comma or space separated)"));
    configureTextField(*replyToField, "e.g. inbox, me, agent_x");
    attachSmartButton(*replyToField, replyToSmartButton);
    emitFieldsStack->addArrangedSubview(replyToField);
    emitFieldsStack->addArrangedSubview(makeSectionLabel("Only agents (optional)"));
    configureTextField(*onlyAgentsField, "e.g. summarize, clipper");
    attachSmartButton(*onlyAgentsField, onlyAgentsSmartButton);
    emitFieldsStack->addArrangedSubview(onlyAgentsField);
    contentStack->addArrangedSubview(emitFieldsStack);

    // ---- Upload fields.
    uploadFieldsStack->axis = UIStackView::Axis::vertical;
    uploadFieldsStack->spacing = 10;
    uploadFieldsStack->addArrangedSubview(makeArtifactInsightCard());
    uploadFieldsStack->addArrangedSubview(makeSmartSharePlanCard());
    // makeDestinationInlineRow also configures destFolderField, so that field is set up during the
    // build like the others.
    uploadFieldsStack->addArrangedSubview(makeDestinationInlineRow(editing));
    destinationSuggestionsStack->axis = UIStackView::Axis::vertical;
    destinationSuggestionsStack->spacing = 4;
    uploadFieldsStack->addArrangedSubview(destinationSuggestionsStack);
    uploadFieldsStack->addArrangedSubview(makeSectionLabel("Recipe"));
    styleMenuButton(*postUploadButton);
    uploadFieldsStack->addArrangedSubview(postUploadButton);
    // Stored in the member so show() can hide it together with the other command controls.
    expectedLifetimeSectionLabel = makeSectionLabel("Execution lifetime");
    uploadFieldsStack->addArrangedSubview(expectedLifetimeSectionLabel);
    uploadFieldsStack->addArrangedSubview(expectedLifetimeControl);

    auto bell = UIButtonConfiguration::tinted();
    bell.image = "bell";
    bell.imagePadding = 8;
    bell.contentInsets = UIEdgeInsets{9, 12, 9, 12};
    bell.baseBackgroundColor = UIColor::tertiarySystemGroupedBackground();
    bell.baseForegroundColor = UIColor::label();
    notificationDisclosureButton->configuration = bell;
    notificationDisclosureButton->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::leading;
    uploadFieldsStack->addArrangedSubview(notificationDisclosureButton);

    // The notification and advanced option stacks share one layout: vertical, 8 points apart, with
    // small margins kept inside each stack.
    for (UIStackView* options : {notificationOptionsStack.get(), advancedUploadOptionsStack.get()}) {
        options->axis = UIStackView::Axis::vertical;
        options->spacing = 8;
        options->layoutMargins = {2, 8, 4, 8};
        options->isLayoutMarginsRelativeArrangement = true;
    }
    buildNotificationOptions();
    uploadFieldsStack->addArrangedSubview(notificationOptionsStack);

    styleMenuButton(*advancedUploadOptionsButton);
    uploadFieldsStack->addArrangedSubview(advancedUploadOptionsButton);

    // ---- Advanced upload options.
    styleMenuButton(*readinessButton);
    advancedUploadOptionsStack->addArrangedSubview(readinessButton);
    configureTextField(*readinessValueField, "Readiness value");
    advancedUploadOptionsStack->addArrangedSubview(readinessValueField);
    styleHelpLabel(*workingDirectoryHelpLabel, "Run folder + command tokens are visible here only when needed.");
    advancedUploadOptionsStack->addArrangedSubview(workingDirectoryHelpLabel);
    styleMenuButton(*workingDirectoryButton);
    advancedUploadOptionsStack->addArrangedSubview(workingDirectoryButton);
    configureTextField(*customWorkingDirectoryField, "e.g. {extract}/app or sites/current");
    advancedUploadOptionsStack->addArrangedSubview(customWorkingDirectoryField);
    styleHelpLabel(*deployCommandHelpLabel,
                   "Empty command = safe auto-resolve. Tokens: {file}, {dir}, {stem}, {extract}.");
    advancedUploadOptionsStack->addArrangedSubview(deployCommandHelpLabel);
    advancedUploadOptionsStack->addArrangedSubview(makeCommandTokenRow());

    deployCommandTextView->font = UIFont::monospacedSystemFont(13, UIFont::Weight::regular);
    deployCommandTextView->autocorrectionType = UITextAutocorrectionType::no;
    deployCommandTextView->autocapitalizationType = UITextAutocapitalizationType::none;
    deployCommandTextView->backgroundColor = UIColor::secondarySystemGroupedBackground();
    deployCommandTextView->cornerRadius = 12;
    deployCommandTextView->borderWidth = 1;
    deployCommandTextView->borderColor = UIColor::separator().withAlphaComponent(0.65);
    deployCommandTextView->textContainerInset = {8, 6, 8, 6};
    // A new delegate is made on each build, holding this view and the current keyboard follower.
    // The member keeps ownership of it.
    commandViewDelegate_ = std::make_shared<CommandViewDelegate>(*this, editing.keyboard);
    deployCommandTextView->delegate = commandViewDelegate_;
    // The command view is not set up through configureTextField, so it gets its Done toolbar here.
    deployCommandTextView->inputAccessoryView = makeKeyboardToolbar(editing.keyboard);
    deployCommandTextView->minimumHeight = 76;
    advancedUploadOptionsStack->addArrangedSubview(deployCommandTextView);

    returnResultLabel->numberOfLines = 0;
    returnResultLabel->font = UIFont::systemFont(13, UIFont::Weight::medium);
    returnResultLabel->text = "Return result";
    // Emptied before the toggle row is added, so a rebuild leaves exactly one row.
    returnResultRow->removeAllArrangedSubviews();
    returnResultRow->axis = UIStackView::Axis::vertical;
    returnResultRow->addArrangedSubview(makeToggleRow(returnResultLabel, returnResultSwitch));
    uploadFieldsStack->addArrangedSubview(advancedUploadOptionsStack);
    contentStack->addArrangedSubview(uploadFieldsStack);

    // ---- Return result: beside the upload fields rather than among them, so that a linked
    // deployment, which hides the upload fields, still shows its switch.
    contentStack->addArrangedSubview(returnResultRow);

    // ---- Open on next launch.
    openOnNextLaunchLabel->text = "Take me there next time I open Tarvo";
    openOnNextLaunchRow->removeAllArrangedSubviews();
    openOnNextLaunchRow->axis = UIStackView::Axis::vertical;
    openOnNextLaunchRow->addArrangedSubview(makeToggleRow(openOnNextLaunchLabel, openOnNextLaunchSwitch));
    contentStack->addArrangedSubview(openOnNextLaunchRow);
}

// Writes the actions into the existing shared object rather than replacing the pointer. Closures
// made earlier that hold actions_ weakly, menus and token buttons included, therefore call the new
// actions too.
void ShareScreenView::connect(Actions actions) {
    *actions_ = std::move(actions);
    // Every pair names this view's actions as its target: connecting a control again leaves one
    // copy of each pair, and what a control calls is always the current action.
    const std::weak_ptr<const void> target = actions_;
    const std::weak_ptr<const Actions> weak = actions_;
    using E = UIControlEvents;
    // The action's closure, looked up when the event comes.
    const auto wire = [&](UIControl& control, std::string name, E events, auto call) {
        // Whatever the control had for these events is removed before the new pair is added, so
        // connecting again does not stack handlers.
        control.removeTarget(nullptr, {}, events);
        control.addTargetAction(target, std::move(name), events, [weak, call](UIControl& sender) {
            if (auto actions = weak.lock()) call(*actions, sender);
        });
    };
    // One helper serves every plain button. The pointer to member picks which std::function of
    // Actions to call, and an empty function is skipped at tap time.
    const auto tap = [&](UIControl& control, std::string name, std::function<void()> Actions::*action) {
        wire(control, std::move(name), E::touchUpInside, [action](const Actions& a, UIControl&) {
            if (a.*action) (a.*action)();
        });
    };
    // All three disclosure buttons report through foldToggled and differ only in the section they
    // pass.
    const auto fold = [&](UIControl& control, std::string name, FoldedSection section) {
        wire(control, std::move(name), E::touchUpInside, [section](const Actions& a, UIControl&) {
            if (a.foldToggled) a.foldToggled(section);
        });
    };
    tap(*cancelButton, "cancelTapped", &Actions::cancel);
    tap(*sendButton, "sendTapped", &Actions::send);
    tap(*makeAutomaticButton, "makeCurrentConfigurationAutomaticTapped", &Actions::makeAutomatic);
    tap(*smartPlanApplyButton, "applySmartSharePlanTapped", &Actions::applyPlan);
    // The fallback button's actions are cleared as well, on top of what wire removes for its
    // events.
    linkedDeploymentFallbackButton->removeAllActions();
    tap(*linkedDeploymentFallbackButton, "useRegularTarvoDeployTapped", &Actions::useRegularDeploy);
    tap(*browseFolderButton, "browseFolderTapped", &Actions::browseFolder);
    fold(*artifactDetailsButton, "toggleArtifactDetails", FoldedSection::artifactDetails);
    fold(*notificationDisclosureButton, "toggleNotificationOptions", FoldedSection::notificationOptions);
    fold(*advancedUploadOptionsButton, "toggleAdvancedUploadOptions", FoldedSection::advancedUploadOptions);
    // The index is read from the control when the event arrives. Example: index 1 sends multi,
    // while index 0 or any other value sends single. The dispatch and lifetime controls follow the
    // same rule with their own pairs of values.
    wire(*serverModeControl, "serverModeChanged", E::valueChanged, [this](const Actions& a, UIControl&) {
        if (a.serverModeChosen)
            a.serverModeChosen(serverModeControl->selectedSegmentIndex == 1 ? ServerMode::multi : ServerMode::single);
    });
    wire(*multiDispatchControl, "multiDispatchModeChanged", E::valueChanged, [this](const Actions& a, UIControl&) {
        if (a.dispatchModeChosen)
            a.dispatchModeChosen(multiDispatchControl->selectedSegmentIndex == 1 ? MultiDispatchMode::oneByOne
                                                                                 : MultiDispatchMode::all);
    });
    wire(*expectedLifetimeControl, "expectedLifetimeChanged", E::valueChanged, [this](const Actions& a, UIControl&) {
        if (a.lifetimeChosen)
            a.lifetimeChosen(expectedLifetimeControl->selectedSegmentIndex == 1 ? ShareExpectedLifetime::persistent
                                                                                : ShareExpectedLifetime::finite);
    });
    // The readiness value is not a bound control. Its raw text goes to readinessValueEdited rather
    // than through boundControlEdited.
    wire(*readinessValueField, "readinessValueChanged", E::editingChanged, [this](const Actions& a, UIControl&) {
        if (a.readinessValueEdited) a.readinessValueEdited(readinessValueField->text);
    });
    wire(*returnResultSwitch, "returnResultChanged", E::valueChanged, [this](const Actions& a, UIControl&) {
        if (a.returnResultSwitched) a.returnResultSwitched(returnResultSwitch->on);
    });
    // Made anew by each build.
    for (const auto& [event, toggle] : notificationSwitches) {
        // Because each build makes these switches anew, connect has to run after each build for
        // the new switches to be wired. The sender is checked to be a UISwitch before its state is
        // read.
        wire(*toggle, "notificationSwitchChanged:", E::valueChanged, [event](const Actions& a, UIControl& sender) {
            const auto* on = dynamic_cast<const UISwitch*>(&sender);
            if (on && a.notificationSwitched) a.notificationSwitched(event, on->on);
        });
    }
    // The bound controls: each edit reads what they hold, the edited one's value among them.
    const auto bound = [this](BoundControl control) {
        return [this, control](const Actions& a, UIControl&) {
            if (a.boundControlEdited) a.boundControlEdited(control, controlValues());
        };
    };
    // Each of the five fields gets two pairs: every change of its text reports a bound edit, and
    // ending editing calls routeFieldEnded. The command view is reported by its delegate instead.
    for (const auto& [field, control] : std::initializer_list<std::pair<UITextField*, BoundControl>>{
             {kindField.get(), BoundControl::kind},
             {replyToField.get(), BoundControl::replyTo},
             {onlyAgentsField.get(), BoundControl::onlyAgents},
             {destFolderField.get(), BoundControl::destFolder},
             {customWorkingDirectoryField.get(), BoundControl::customWorkingDirectory}}) {
        wire(*field, "boundControlEdited:", E::editingChanged, bound(control));
        wire(*field, "routeFieldsDidEndEditing", E::editingDidEnd, [](const Actions& a, UIControl&) {
            if (a.routeFieldEnded) a.routeFieldEnded();
        });
    }
    wire(*actionControl, "shareActionChanged", E::valueChanged, bound(BoundControl::action));
    wire(*openOnNextLaunchSwitch, "boundControlEdited:", E::valueChanged, bound(BoundControl::openOnNextLaunch));
}

void ShareScreenView::followKeyboard(KeyboardFollower& keyboard, std::shared_ptr<UIView> root) {
    keyboard.follow(std::move(root), scrollView);
}

// Maps a view to its bound control by pointer identity. The readiness field, the lifetime control
// and any other view give nullopt.
std::optional<BoundControl> ShareScreenView::boundControl(const UIView& view) const {
    for (const auto& [control, bound] : std::initializer_list<std::pair<const UIView*, BoundControl>>{
             {actionControl.get(), BoundControl::action},
             {kindField.get(), BoundControl::kind},
             {replyToField.get(), BoundControl::replyTo},
             {onlyAgentsField.get(), BoundControl::onlyAgents},
             {destFolderField.get(), BoundControl::destFolder},
             {openOnNextLaunchSwitch.get(), BoundControl::openOnNextLaunch},
             {customWorkingDirectoryField.get(), BoundControl::customWorkingDirectory},
             {deployCommandTextView.get(), BoundControl::deployCommand}}) {
        if (control == &view) return bound;
    }
    return std::nullopt;
}

// Reads the controls as they are, with texts untrimmed. Cleaning is left to whoever receives the
// values.
DraftScreenValues ShareScreenView::controlValues() const {
    DraftScreenValues v;
    v.actionSegment = actionControl->selectedSegmentIndex;
    v.kind = kindField->text;
    v.replyTo = replyToField->text;
    v.onlyAgents = onlyAgentsField->text;
    v.destFolder = destFolderField->text;
    v.openOnNextLaunch = openOnNextLaunchSwitch->on;
    v.customWorkingDirectory = customWorkingDirectoryField->text;
    v.deployCommand = deployCommandTextView->text;
    v.lifetimeSegment = expectedLifetimeControl->selectedSegmentIndex;
    v.readinessValue = readinessValueField->text;
    return v;
}

// The Done button dismisses the keyboard only when a follower is given; without one it is shown
// but wired to nothing. The flexible space pushes Done to the trailing edge.
std::shared_ptr<UIToolbar> ShareScreenView::makeKeyboardToolbar(const std::shared_ptr<KeyboardFollower>& keyboard) {
    auto done = UIBarButtonItem::titled("Done", UIBarButtonItem::Style::done);
    if (keyboard) {
        done->addTarget(keyboard, "dismissKeyboard", &KeyboardFollower::dismissKeyboard,
                        UIControlEvents::touchUpInside);
    }
    auto bar = UIToolbar::make({UIBarButtonItem::flexibleSpace(), done});
    bar->sizeToFit();
    return bar;
}

std::shared_ptr<UIView> ShareScreenView::makeDestinationInlineRow(const Editing& editing) {
    auto label = makeSectionLabel("Destination");

    configureTextField(*destFolderField, "server root, /aa, uploads\u2026", editing.fields,
                       makeKeyboardToolbar(editing.keyboard));
    // The field takes the row's free width and is the first to shrink.
    destFolderField->horizontalCompressionResistance = 250;
    // Example: with equal hugging, 250 for the field against 1000 for the button, any spare width
    // goes to the field.
    destFolderField->horizontalHuggingPriority = 250;

    styleMenuButton(*browseFolderButton);
    if (browseFolderButton->configuration) {
        auto configuration = *browseFolderButton->configuration;
        configuration.title = "Change";
        configuration.image = "folder";
        configuration.imagePadding = 5;
        configuration.contentInsets = UIEdgeInsets{7, 10, 7, 10};
        browseFolderButton->configuration = std::move(configuration);
    }
    // The button keeps its full title and icon.
    browseFolderButton->horizontalHuggingPriority = 1000;

    // Fill alignment gives the field and the button the row's full height.
    auto row = UIStackView::horizontal(8, {destFolderField, browseFolderButton});
    row->alignment = UIStackView::Alignment::fill;
    return UIStackView::vertical(5, {label, row});
}

// Empties and refills the shared progress stack, so a second build does not add the bar and label
// twice.
std::shared_ptr<UIStackView> ShareScreenView::makeUploadProgressStack() {
    uploadProgressStack->removeAllArrangedSubviews();
    uploadProgressStack->axis = UIStackView::Axis::vertical;
    uploadProgressStack->spacing = 6;
    uploadProgressLabel->numberOfLines = 0;
    uploadProgressLabel->font = UIFont::systemFont(12);
    uploadProgressLabel->textColor = UIColor::secondaryLabel();
    uploadProgressStack->addArrangedSubview(uploadProgressView);
    uploadProgressStack->addArrangedSubview(uploadProgressLabel);
    return uploadProgressStack;
}

// Builds the bottom card: the items line, the spinner beside the status, the progress stack, and
// then Cancel and Send at equal widths and at least 48 points tall. The card is kept weakly in
// actionDockCard for applyShareMoodToChrome.
std::shared_ptr<UIStackView> ShareScreenView::makeActionDock() {
    auto dock = UIStackView::vertical(10);
    dock->role = std::string(roles::actionDockCard);
    styleFrameCard(*dock, UIEdgeInsets::all(12));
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

    cancelButton->setTitle("Cancel", UIControlState::normal);
    cancelButton->setTitleColor(UIColor::secondaryLabel(), UIControlState::normal);
    cancelButton->titleFont = UIFont::systemFont(16, UIFont::Weight::semibold);
    cancelButton->backgroundColor = UIColor::tertiarySystemGroupedBackground();
    cancelButton->cornerRadius = 14;

    sendButton->setTitleColor(UIColor::white(), UIControlState::normal);
    // A disabled send keeps a white title at 45% opacity. The blue background is only the start;
    // it is replaced by mood.accent when the drawing lets the send take the mood.
    sendButton->setTitleColor(UIColor::white().withAlphaComponent(0.45), UIControlState::disabled);
    sendButton->titleFont = UIFont::systemFont(17, UIFont::Weight::bold);
    sendButton->backgroundColor = UIColor::systemBlue();
    sendButton->cornerRadius = 14;

    auto buttons = UIStackView::horizontal(10, {cancelButton, sendButton});
    buttons->distribution = UIStackView::Distribution::fillEqually;
    buttons->minimumHeight = 48;
    dock->addArrangedSubview(buttons);
    return dock;
}

// Builds the top card with the title and a monospaced subtitle, each up to two lines. The card is
// kept weakly in heroHeaderCard for the mood tinting.
std::shared_ptr<UIStackView> ShareScreenView::makeHeroHeader() {
    auto card = UIStackView::vertical(5);
    card->role = std::string(roles::heroHeaderCard);
    styleFrameCard(*card, {11, 13, 11, 13});
    heroHeaderCard = card;

    titleLabel->font = UIFont::systemFont(21, UIFont::Weight::bold);
    titleLabel->textColor = UIColor::label();
    titleLabel->numberOfLines = 2;
    heroSubtitleLabel->numberOfLines = 2;
    heroSubtitleLabel->font = UIFont::monospacedSystemFont(12, UIFont::Weight::medium);
    heroSubtitleLabel->textColor = UIColor::secondaryLabel();
    card->addArrangedSubview(titleLabel);
    card->addArrangedSubview(heroSubtitleLabel);
    return card;
}

// Makes one equal-width button per entry of kCommandTokens, each with a role derived from its
// token.
std::shared_ptr<UIView> ShareScreenView::makeCommandTokenRow() {
    auto row = UIStackView::horizontal(6);
    row->distribution = UIStackView::Distribution::fillEqually;
    for (const std::string_view token : kCommandTokens) {
        auto configuration = UIButtonConfiguration::tinted();
        configuration.title = std::string(token);
        configuration.contentInsets = UIEdgeInsets::all(5);
        configuration.baseBackgroundColor = UIColor::tertiarySystemGroupedBackground();
        configuration.baseForegroundColor = UIColor::label();
        // The closure holds the text view weakly and the token by value, so a button that outlives
        // the view does nothing.
        auto button = UIButton::make(
            configuration,
            UIAction::make("", [weak = std::weak_ptr<UITextView>(deployCommandTextView), text = std::string(token)] {
                // The text view reports the insertion as an edit (textViewDidChange), which
                // marks the recipe touched, stores the draft and refreshes the screen.
                if (auto view = weak.lock()) view->insertText(text);
            }));
        button->role = roles::commandToken(token);
        row->addArrangedSubview(button);
    }
    return row;
}

// Puts the sparkles button inside the field's right edge, shown at all times. Priorities of 1000
// keep the button at its own size as the field shrinks. Its menu comes from showSuggestionMenus,
// and a tap opens that menu.
void ShareScreenView::attachSmartButton(UITextField& field, const std::shared_ptr<UIButton>& button) {
    auto configuration = UIButtonConfiguration::plain();
    configuration.image = "sparkles";
    configuration.baseForegroundColor = UIColor::secondaryLabel();
    configuration.contentInsets = UIEdgeInsets{0, 6, 0, 6};
    configuration.buttonSize = UIButtonConfiguration::Size::mini;
    button->configuration = std::move(configuration);
    button->showsMenuAsPrimaryAction = true;
    button->horizontalHuggingPriority = 1000;
    button->horizontalCompressionResistance = 1000;
    button->sizeToFit();
    field.setRightView(button);
    field.rightViewMode = UITextField::ViewMode::always;
}

}  // namespace tarvo::share
