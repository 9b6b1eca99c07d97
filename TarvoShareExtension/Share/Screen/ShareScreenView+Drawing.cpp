// The drawing's steps: each writes the values it is given onto the controls, every one on every
// pass, so that no control keeps what an earlier pass showed. The menus, the chips, the capsules,
// the destination suggestion and a server row's detail are made here with the view's actions.
#include <algorithm>

#include "TarvoShareExtension/Share/Screen/RecipeMenuRules.h"
#include "TarvoShareExtension/Share/Screen/ServerRows.h"
#include "TarvoShareExtension/Share/Screen/SharePresentation.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenRoles.h"
#include "TarvoShareExtension/Share/Screen/ShareScreenView.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/UIMenu.h"

namespace tarvo::share {

using namespace platform;

namespace {

// Builds one line of a server's detail as an 11-point monospaced label in the secondary colour
// that wraps to at most two lines. makeServerDetail stacks one of these for each string in the
// detail's lines.
std::shared_ptr<UILabel> monospacedDetailLine(std::string text) {
    auto label = UILabel::make(std::move(text));
    label->font = UIFont::monospacedSystemFont(11, UIFont::Weight::regular);
    label->textColor = UIColor::secondaryLabel();
    label->numberOfLines = 2;
    return label;
}

}  // namespace

// Writes one drawing pass. Enabled flags, visibility and texts come from the screen model m, while
// the send title, progress, return-result switch and linked-deployment values come from shown.
// Nearly every property is assigned on every call, so calling it twice with the same inputs
// changes nothing. A control that an earlier pass hid comes back as soon as the model says so.
void ShareScreenView::show(const ShareScreenModel& m, const Shown& shown) {
    // These twelve controls all follow the one formEnabled flag, so the form is switched on or off
    // as a whole. The command text view is not a UIControl, so it takes the same flag just below
    // as its editable property.
    for (UIControl* control : std::initializer_list<UIControl*>{
             actionControl.get(), multiDispatchControl.get(), kindField.get(), replyToField.get(),
             onlyAgentsField.get(), destFolderField.get(), postUploadButton.get(), workingDirectoryButton.get(),
             customWorkingDirectoryField.get(), expectedLifetimeControl.get(), returnResultSwitch.get(),
             openOnNextLaunchSwitch.get()}) {
        control->enabled = m.enabled.formEnabled;
    }
    deployCommandTextView->editable = m.enabled.formEnabled;
    // Cancel ignores the model and is enabled on every pass, so the screen can always be left even
    // while everything else is disabled.
    cancelButton->enabled = true;
    linkedDeploymentFallbackButton->enabled = m.enabled.regularDeployEnabled;
    sendButton->enabled = m.enabled.sendEnabled;
    browseFolderButton->enabled = m.enabled.browseEnabled;
    serverModeControl->enabled = m.enabled.serverModeEnabled;
    serverButton->enabled = m.enabled.serverButtonEnabled;
    makeAutomaticButton->enabled = m.enabled.makeAutomaticEnabled;
    // The spinner is told to start or stop on every pass, following the model's flag rather than
    // reading its own current state.
    if (m.enabled.spinnerAnimating) {
        spinner->startAnimating();
    } else {
        spinner->stopAnimating();
    }

    emitFieldsStack->hidden = m.emitFieldsHidden;
    uploadFieldsStack->hidden = m.uploadFieldsHidden;
    sendButton->setTitle(shown.sendTitle, UIControlState::normal);

    advancedUploadOptionsButton->hidden = m.advancedButtonHidden;
    // The configuration is a value: it is copied out, changed and written back. A button that has
    // no configuration gets no title, subtitle or image from the model.
    if (advancedUploadOptionsButton->configuration) {
        auto configuration = *advancedUploadOptionsButton->configuration;
        configuration.title = m.advancedTitle;
        configuration.subtitle = m.advancedSubtitle;
        configuration.image = m.advancedImage;
        advancedUploadOptionsButton->configuration = std::move(configuration);
    }
    advancedUploadOptionsStack->hidden = m.advancedStackHidden;
    // expectedLifetimeSectionLabel is made only by buildConfigureUI, not by the constructor, so
    // before a build it is null and the check skips it.
    for (UIView* view : std::initializer_list<UIView*>{
             workingDirectoryHelpLabel.get(), workingDirectoryButton.get(), deployCommandHelpLabel.get(),
             deployCommandTextView.get(), expectedLifetimeControl.get(), expectedLifetimeSectionLabel.get()}) {
        if (view) view->hidden = m.commandControlsHidden;
    }
    customWorkingDirectoryField->hidden = m.customFolderHidden;
    returnResultRow->hidden = m.returnResultHidden;
    // Compared first so that setOn runs only when the switch differs from shown.returnResult. The
    // label below keeps its earlier text when shown carries none.
    if (returnResultSwitch->on != shown.returnResult) returnResultSwitch->setOn(shown.returnResult);
    if (shown.returnResultLabel) returnResultLabel->text = *shown.returnResultLabel;

    itemsLabel->text = m.itemsLine;
    statusLabel->text = m.status;
    uploadProgressStack->hidden = !shown.progressShown;
    // The fraction is compared exactly, so any difference is written. Traced through the call:
    // busy with fraction 0.4 passes true for the animation flag, while fraction 0 or an idle
    // screen passes false.
    if (uploadProgressView->progress() != shown.progressFraction) {
        // A send under way moves the bar; a new send sets it back at once.
        uploadProgressView->setProgress(shown.progressFraction, shown.busy && shown.progressFraction > 0);
    }
    uploadProgressLabel->text = shown.progressDetail;

    serverModeControl->hidden = m.serverModeHidden;
    // The segment index comes straight from the model. The labels set in the constructor are
    // "Single" at 0 and "Multi" at 1, and connect reads the index back the same way.
    serverModeControl->selectedSegmentIndex = m.serverModeSegment;
    serversSectionLabel->text = m.serversSectionTitle;
    serverButton->hidden = m.serverButtonHidden;
    multiServerStack->hidden = m.serverStackHidden;
    multiDispatchControl->selectedSegmentIndex = m.dispatchSegment;
    multiDispatchControl->hidden = m.dispatchHidden;

    makeAutomaticButton->hidden = m.makeAutomaticHidden;
    if (makeAutomaticButton->configuration) {
        auto configuration = *makeAutomaticButton->configuration;
        configuration.title = m.makeAutomaticTitle;
        configuration.subtitle = m.makeAutomaticSubtitle;
        makeAutomaticButton->configuration = std::move(configuration);
    }

    // ---- Linked deployment: its card in place of the regular send's controls.
    linkedDeploymentCard->hidden = m.linkedCardHidden;
    // With no linked subtitle in shown, neither label is written and both keep what they last
    // showed. The card's visibility is still set from m.linkedCardHidden above.
    if (shown.linkedSubtitle) {
        linkedDeploymentTitleLabel->text = std::string(kLinkedDeploymentTitle);
        linkedDeploymentSubtitleLabel->text = *shown.linkedSubtitle;
    }
    // In a linked deployment the action segments, the Plan section label and the
    // open-on-next-launch row are hidden. The return-result row is not among them.
    actionControl->hidden = shown.linked;
    targetSectionLabel->hidden = shown.linked;
    openOnNextLaunchRow->hidden = shown.linked;
    artifactCard->hidden = m.artifactCardHidden;
}

// Copies the draft into the bound controls. The text controls go through the show helper, while
// the segmented controls and the switch are written directly.
void ShareScreenView::showDraftInControls(const DraftScreenValues& v) {
    // Only the drawing writes the bound controls, from the draft. The control being edited keeps
    // what the person typed (spaces and all) as long as it reads as the draft's value; it shows
    // the draft once that changed under it (another server's, a plan's, a cleaned list).
    auto show = [](const UIView& control, std::string& now, const std::string& shown, auto reads) {
        // Example: kindField holds "photo " while it is being edited and the draft is "photo".
        // trimmed gives "photo", which equals the draft, so the trailing space stays. If the draft
        // becomes "video", the field is overwritten. A control that is not first responder is
        // overwritten whenever its text differs at all.
        if (now == shown || (control.isFirstResponder() && reads(now) == shown)) return;
        now = shown;
    };
    // Each text control is paired with the reader that turns typed text into the draft's form, so
    // the first-responder test compares like with like.
    auto trimmed = [](const std::string& text) { return text::trimmed(text); };
    show(*kindField, kindField->text, v.kind, trimmed);
    show(*replyToField, replyToField->text, v.replyTo, trimmed);
    show(*onlyAgentsField, onlyAgentsField->text, v.onlyAgents, trimmed);
    // The destination uses cleanedDestinationFolder as its reader, the working directory uses
    // normalizeWorkingDirectoryPath and the command uses normalizedCommand. Each reader matches
    // the form in which the draft holds that value.
    show(*destFolderField, destFolderField->text, v.destFolder,
         [](const std::string& text) { return cleanedDestinationFolder(text); });
    show(*customWorkingDirectoryField, customWorkingDirectoryField->text, v.customWorkingDirectory,
         [](const std::string& text) { return normalizeWorkingDirectoryPath(text); });
    show(*deployCommandTextView, deployCommandTextView->text, v.deployCommand,
         [](const std::string& text) { return normalizedCommand(text); });
    show(*readinessValueField, readinessValueField->text, v.readinessValue, trimmed);
    // Segments and the switch hold no half-typed text, so they take the draft directly. The switch
    // is still compared first, so setOn runs only on a change.
    actionControl->selectedSegmentIndex = v.actionSegment;
    if (openOnNextLaunchSwitch->on != v.openOnNextLaunch) openOnNextLaunchSwitch->setOn(v.openOnNextLaunch);
    expectedLifetimeControl->selectedSegmentIndex = v.lifetimeSegment;
}

// The title is written whenever the button has a configuration, but the menu exists only with two
// or more servers. With one server or none, the menu is cleared and tapping no longer opens it.
// With three, serverMenu_ is given the current menu to build or reuse, and a tap shows it.
void ShareScreenView::configureServerButton(const std::vector<ServerProfile>& servers,
                                            const std::string& screenServerID, std::string title) {
    if (serverButton->configuration) {
        auto configuration = *serverButton->configuration;
        configuration.title = std::move(title);
        serverButton->configuration = std::move(configuration);
    }
    if (servers.size() < 2) {
        serverButton->menu = nullptr;
        serverButton->showsMenuAsPrimaryAction = false;
        return;
    }
    // Drawn at every turn: the menu keeps its entries while the servers and the one on the screen
    // stay the same (ServerMenu).
    serverButton->menu = serverMenu_.menu(servers, screenServerID, serverButton->menu,
                                          [weak = std::weak_ptr<const Actions>(actions_)](const ServerProfile& s) {
                                              // The closure holds actions_ weakly. It does nothing
                                              // once the actions are gone or when serverPicked is
                                              // empty.
                                              if (auto a = weak.lock(); a && a->serverPicked) a->serverPicked(s);
                                          });
    serverButton->showsMenuAsPrimaryAction = true;
}

// The root and the scroll view stay on the plain system background. Only the hero and dock cards
// are tinted: mood.tint is blended into the grouped surface by the amounts chromeTint derives from
// mood.strength, and their borders take the tint at its border alpha.
void ShareScreenView::applyShareMoodToChrome(UIView& root, const ShareMood& mood, bool sendTakesMood) {
    const ChromeTint tint = chromeTint(mood.strength);
    root.backgroundColor = UIColor::systemBackground();
    scrollView->backgroundColor = UIColor::systemBackground();
    // heroHeaderCard and actionDockCard are weak handles set by makeHeroHeader and makeActionDock.
    // Before a build, or once a card is gone, lock() fails and that card is skipped.
    if (auto hero = heroHeaderCard.lock()) {
        hero->backgroundColor =
            blendedMoodSurface(mood.tint, tint.surfaceAmount, UIColor::secondarySystemGroupedBackground());
        hero->borderColor = mood.tint.withAlphaComponent(tint.borderAlpha);
    }
    if (auto dock = actionDockCard.lock()) {
        dock->backgroundColor =
            blendedMoodSurface(mood.tint, tint.dockAmount, UIColor::secondarySystemGroupedBackground());
        dock->borderColor = mood.tint.withAlphaComponent(tint.borderAlpha);
    }
    // A busy or disabled send button keeps its colour: the screen model's, not read back off the
    // button, so no step of the drawing has to run before this one.
    if (sendTakesMood) sendButton->backgroundColor = mood.accent;
}

// Rebuilds both menus from scratch on each call. The recipe menu has one action per
// PostUploadAction case, with only the current recipe checked. The run-folder menu is limited to
// offeredRunFolders(recipe), so changing the recipe changes which folders can be picked. Every
// closure shares one weak handle to the actions.
void ShareScreenView::showRecipeMenus(PostUploadAction recipe, PostUploadWorkingDirectory runFolder) {
    const std::weak_ptr<const Actions> weak = actions_;
    if (postUploadButton->configuration) {
        auto configuration = *postUploadButton->configuration;
        configuration.title = std::string(recipeTitle(recipe));
        postUploadButton->configuration = std::move(configuration);
    }
    std::vector<UIMenuElement> recipes;
    for (const PostUploadAction offered : EnumCases<PostUploadAction>::allCases) {
        auto action = UIAction::make(std::string(recipeTitle(offered)), [weak, offered] {
            if (auto a = weak.lock(); a && a->recipeChosen) a->recipeChosen(offered);
        });
        action->state = offered == recipe ? UIAction::State::on : UIAction::State::off;
        recipes.emplace_back(std::move(action));
    }
    postUploadButton->menu = UIMenu::make("After upload recipe", std::move(recipes));
    postUploadButton->showsMenuAsPrimaryAction = true;

    if (workingDirectoryButton->configuration) {
        auto configuration = *workingDirectoryButton->configuration;
        configuration.title = "Run in: " + std::string(runFolderTitle(runFolder));
        workingDirectoryButton->configuration = std::move(configuration);
    }
    std::vector<UIMenuElement> folders;
    for (const PostUploadWorkingDirectory offered : offeredRunFolders(recipe)) {
        auto action = UIAction::make(std::string(runFolderTitle(offered)), [weak, offered] {
            if (auto a = weak.lock(); a && a->runFolderChosen) a->runFolderChosen(offered);
        });
        action->state = offered == runFolder ? UIAction::State::on : UIAction::State::off;
        folders.emplace_back(std::move(action));
    }
    workingDirectoryButton->menu = UIMenu::make("Run command in", std::move(folders));
    workingDirectoryButton->showsMenuAsPrimaryAction = true;
}

// The menu lambda builds one menu per route field from that field's token list. Tokens past
// kMaxSuggestions are left out.
void ShareScreenView::showSuggestionMenus(const std::vector<std::string>& replyTo,
                                          const std::vector<std::string>& onlyAgents) {
    // A menu is a snapshot of the remembered tokens when it is drawn.
    const auto menu = [weak = std::weak_ptr<const Actions>(actions_)](RouteField field,
                                                                      const std::vector<std::string>& tokens) {
        // With no tokens the menu still opens, showing one disabled entry and no Clear.
        if (tokens.empty()) {
            auto none = UIAction::make("No suggestions yet", [] {});
            none->disabled = true;
            return UIMenu::make("Suggestions", {none});
        }
        std::vector<UIMenuElement> replace;
        std::vector<UIMenuElement> add;
        // Each token gets two entries with the same title: one in Replace with replacing set to
        // true, and one in Add with it set to false. Example: three tokens give three entries in
        // each submenu, plus Clear, which is the only entry marked destructive.
        for (std::size_t i = 0; i < tokens.size() && i < kMaxSuggestions; ++i) {
            const std::string& token = tokens[i];
            for (const bool replacing : {true, false}) {
                (replacing ? replace : add).emplace_back(UIAction::make(token, [weak, field, token, replacing] {
                    if (auto a = weak.lock(); a && a->suggestionChosen) a->suggestionChosen(field, token, replacing);
                }));
            }
        }
        auto clear = UIAction::make("Clear", [weak, field] {
            if (auto a = weak.lock(); a && a->suggestionsCleared) a->suggestionsCleared(field);
        });
        clear->destructive = true;
        return UIMenu::make("Suggestions",
                            {UIMenu::make("Replace", std::move(replace), true),
                             UIMenu::make("Add", std::move(add), true), UIMenu::make("", {clear}, true)});
    };
    replyToSmartButton->menu = menu(RouteField::replyTo, replyTo);
    onlyAgentsSmartButton->menu = menu(RouteField::onlyAgents, onlyAgents);
}

// Draws the artifact card from card.insight. Its colours use fixed amounts, 0.09 for the surface
// and 0.22 for the border alpha, rather than chromeTint. The actions stack is emptied first so
// rows never pile up over passes. The details label follows detailsExpanded in both branches.
void ShareScreenView::showArtifactCard(const ArtifactCard& card, const ShareMood& mood) {
    const ArtifactInsight& insight = card.insight;
    artifactCard->backgroundColor = blendedMoodSurface(mood.tint, 0.09, UIColor::secondarySystemGroupedBackground());
    artifactCard->borderColor = mood.tint.withAlphaComponent(0.22);
    artifactActionsStack->removeAllArrangedSubviews();
    artifactTitleLabel->text = artifactCardTitle(insight);
    artifactDetailsLabel->hidden = !card.detailsExpanded;
    if (artifactDetailsButton->configuration) {
        auto configuration = *artifactDetailsButton->configuration;
        configuration.image = card.detailsExpanded ? "chevron.down" : "chevron.right";
        artifactDetailsButton->configuration = std::move(configuration);
    }
    // Any state other than ready shows the title and the state subtitle and hides the details
    // button. Only the failed state adds the manual-command hint; every other state blanks the
    // scripts line.
    if (!insight.state.is(ArtifactInsightState::Case::ready)) {
        artifactTitleLabel->hidden = false;
        artifactSubtitleLabel->hidden = false;
        artifactSubtitleLabel->text = artifactStateSubtitle(insight.state);
        artifactScriptsLabel->text = insight.state.is(ArtifactInsightState::Case::failed)
                                         ? "Type a command manually; no script will be inferred."
                                         : "";
        artifactDetailsButton->hidden = true;
        artifactDetailsLabel->text.clear();
        return;
    }
    artifactTitleLabel->hidden = true;
    artifactSubtitleLabel->hidden = true;
    const std::size_t total = insight.shellCandidates.size();
    // When ready with zero shell candidates, the card shows a disabled row. Otherwise the scripts
    // line is built from the candidate count, the selection and how many entries the rail shows,
    // and the rail is tinted with mood.tint.
    if (total == 0) {
        artifactScriptsLabel->text = "Entry";
        artifactActionsStack->addArrangedSubview(
            makeDisabledCompactRow("No shell entry point", "Upload can continue without a run command."));
    } else {
        artifactScriptsLabel->text = artifactScriptsLine(total, card.selected, card.rail.visible.size());
        artifactActionsStack->addArrangedSubview(makeEntryRail(card.rail, mood.tint));
    }
    artifactDetailsLabel->text = artifactDetailsText(insight);
    artifactDetailsButton->hidden = false;
}

// Shows at most one suggestion button. The stack is emptied on every call and hidden when there is
// no suggestion. A tap sends the suggestion's path, captured by value when drawn, not its title.
void ShareScreenView::showDestinationSuggestion(const std::optional<DestinationSuggestion>& suggestion) {
    destinationSuggestionsStack->removeAllArrangedSubviews();
    destinationSuggestionsStack->hidden = !suggestion;
    if (!suggestion) return;
    auto button = UIButton::make(UIButton::ButtonType::system);
    button->role = std::string(roles::destinationSuggestionButton);
    auto configuration = UIButtonConfiguration::tinted();
    configuration.title = suggestion->title;
    configuration.subtitle = suggestion->evidence;
    configuration.image = "folder.badge.clock";
    configuration.imagePlacement = UIButtonConfiguration::ImagePlacement::leading;
    configuration.imagePadding = 8;
    configuration.titleAlignment = UIButtonConfiguration::TitleAlignment::leading;
    configuration.contentInsets = UIEdgeInsets{6, 10, 6, 10};
    button->configuration = configuration;
    button->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::fill;
    button->addAction(UIAction::make(suggestion->title,
                                     [weak = std::weak_ptr<const Actions>(actions_), path = suggestion->path] {
                                         if (auto a = weak.lock(); a && a->destinationChosen)
                                             a->destinationChosen(path);
                                     }),
                      UIControlEvents::touchUpInside);
    destinationSuggestionsStack->addArrangedSubview(button);
}

void ShareScreenView::showHero(std::string title, std::string subtitle) {
    titleLabel->text = std::move(title);
    heroSubtitleLabel->text = std::move(subtitle);
}

// The rows object fills multiServerStack from the model. showLinkedTargets uses the same stack, so
// whichever draws last decides what it holds.
void ShareScreenView::showServerRows(ServerRows& rows, const ServerRowsModel& model) {
    rows.fill(*multiServerStack, model);
}

// Empties the shared stack and adds one card per target, in the deployment's order. Each card gets
// a capsule worked out from the selected set and the locked flag.
void ShareScreenView::showLinkedTargets(const NVKLinkedDeployment& deployment, const std::set<std::string>& selected,
                                        bool locked) {
    multiServerStack->removeAllArrangedSubviews();
    for (const auto& target : deployment.targets) {
        multiServerStack->addArrangedSubview(
            makeLinkedDeploymentTargetCard(target, linkedTargetCapsule(target, selected, locked)));
    }
}

// Builds a server row's detail as a vertical stack whose role carries the server's ID. The detail
// lines come first, then optionally the entry line and rail, then optionally a Plan button.
std::shared_ptr<UIView> ShareScreenView::makeServerDetail(const std::string& serverID, const ServerDetailShown& detail,
                                                          const EntryRailShown& rail,
                                                          const std::optional<UIColor>& tint, bool listed) const {
    auto stack = UIStackView::vertical(4);
    stack->role = "serverDetail:" + serverID;
    for (const auto& line : detail.lines) stack->addArrangedSubview(monospacedDetailLine(line));
    // Only the screen's server's row, which the rows give the drawing's mood as its Plan tint,
    // shows the entry line and the rail.
    if (tint && detail.entryLine) {
        auto entry = UILabel::make(*detail.entryLine);
        entry->font = UIFont::systemFont(11, UIFont::Weight::bold);
        entry->textColor = UIColor::secondaryLabel();
        entry->numberOfLines = 1;
        stack->addArrangedSubview(entry);
        stack->addArrangedSubview(makeEntryRail(rail, *tint, serverID));
    }
    // A listed server gets a mini tinted Plan button whose tap passes this server's ID to
    // serverPlanOpened. The button's role carries the ID too.
    if (listed) {
        auto plan = UIButtonConfiguration::tinted();
        plan.title = "Plan";
        plan.image = "slider.horizontal.3";
        plan.imagePadding = 6;
        plan.buttonSize = UIButtonConfiguration::Size::mini;
        plan.contentInsets = UIEdgeInsets{6, 8, 6, 8};
        auto button =
            UIButton::make(plan, UIAction::make("", [weak = std::weak_ptr<const Actions>(actions_), serverID] {
                               if (auto a = weak.lock(); a && a->serverPlanOpened) a->serverPlanOpened(serverID);
                           }));
        button->role = roles::serverDetailPlan(serverID);
        button->contentHorizontalAlignment = UIControl::ContentHorizontalAlignment::leading;
        stack->addArrangedSubview(button);
    }
    return stack;
}

}  // namespace tarvo::share
