/*
 * Builds two sample view controllers whose delegate and target-action handlers each append a short
 * line to a `log` vector, so tests can compare the exact sequence of events with expected strings.
 * Both controllers create their views as member initializers and only configure and wire them in
 * `viewDidLoad`, which is where each handler is registered against `self()`. `ScreenTest` puts a
 * `SampleScreen` in a window with a main queue and a `UIDriver` over that window.
 * `presentFolderList` shows the folder list modally over a screen. `driverProblem` turns a thrown
 * `UIDriverError` into its problem text so an expected failure can be checked with a single
 * comparison.
 */
#pragma once
// A small screen built the way the share screen is (a scroll view over a dock, stacks of
// labels, fields and controls wired to the controller with target-action), which records every
// event its controls and delegates send; and a fixture that shows it in a window.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/concurrency/MainQueue.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDriver.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

namespace uikit_test {

using namespace platform;

// A label with inner margins, made the way the platform lets a label subclass make one.
class BadgeLabel : public UILabel {
public:
    // Top 3, left 7, bottom 3, right 7, so a padded label is 14 points wider and 6 taller than a
    // plain one, which is what the geometry test checks.
    UIEdgeInsets insets{3, 7, 3, 7};
    // Returning the same insets used for sizing keeps the drawn text inside the padding that
    // `intrinsicContentSize` adds.
    UIEdgeInsets textDrawingInsets() const override { return insets; }
    CGSize intrinsicContentSize() const override {
        // Starts from the plain label's size for the same text and font, then grows it; for
        // example, a 20 by 14 base becomes 34 by 20.
        const CGSize base = UILabel::intrinsicContentSize();
        return {base.width + insets.left + insets.right, base.height + insets.top + insets.bottom};
    }
};

// Serves as controller, text field delegate and text view delegate at once, so editing events from
// every field end up in the same `log` in the order they happened.
class SampleScreen : public UIViewController, public UITextFieldDelegate, public UITextViewDelegate {
public:
    // Entries name the view by its `role`, for example "changed kindField" or "didEnd
    // deployCommandTextView".
    std::vector<std::string> log;
    // When set, `textFieldShouldChangeCharacters` refuses any replacement whose first character is
    // a digit.
    bool refuseDigits = false;

    // Created when the screen is constructed, before the view loads, so tests can hold these
    // pointers; roles, targets and layout are applied only in `viewDidLoad`.
    std::shared_ptr<UIScrollView> scrollView = UIScrollView::make();
    std::shared_ptr<UIStackView> contentStack = UIStackView::vertical(10);
    std::shared_ptr<UILabel> titleLabel = UILabel::make();
    std::shared_ptr<UISegmentedControl> modeControl = UISegmentedControl::make({"Single", "Multi"});
    std::shared_ptr<UIButton> serverButton = UIButton::make(UIButtonConfiguration::tinted());
    std::shared_ptr<UIControl> serverRow = UIControl::make();
    std::shared_ptr<UITextField> kindField = UITextField::make("e.g. clipboard");
    std::shared_ptr<UITextField> destFolderField = UITextField::make("server root");
    std::shared_ptr<UITextView> commandView = UITextView::make();
    std::shared_ptr<UISwitch> returnResultSwitch = UISwitch::make(true);
    std::shared_ptr<UILabel> hiddenNote = UILabel::make("Only when expanded");
    std::shared_ptr<UIStackView> dock = UIStackView::vertical(10);
    std::shared_ptr<UIActivityIndicatorView> spinner = UIActivityIndicatorView::make();
    std::shared_ptr<UIProgressView> progress = UIProgressView::make();
    std::shared_ptr<UIButton> cancelButton = UIButton::make();
    std::shared_ptr<UIButton> sendButton = UIButton::make();

    // A single handler serves both text fields and tells them apart by `role`, which is set right
    // after the wiring loop and before any event can fire.
    void draftFieldChanged(UIControl& sender) { log.push_back("changed " + sender.role); }
    void fieldEnded(UIControl& sender) { log.push_back("ended " + sender.role); }
    void sendTapped() { log.push_back("send"); }
    void cancelTapped() { log.push_back("cancel"); }
    void rowTapped() { log.push_back("row"); }
    // Reads the index after the change, so switching to the second segment logs "mode 1".
    void modeChanged() { log.push_back("mode " + std::to_string(modeControl->selectedSegmentIndex)); }
    void returnResultChanged() {
        log.push_back(std::string("returnResult ") + (returnResultSwitch->on ? "on" : "off"));
    }
    // "done" is logged before `endEditing` runs, so it comes ahead of any entries that ending the
    // edit produces.
    void dismissKeyboard() {
        log.push_back("done");
        view()->endEditing(true);
    }

    // Always allows editing to begin; the entry only records that the question was asked.
    bool textFieldShouldBeginEditing(UITextField& f) override {
        log.push_back("shouldBegin " + f.role);
        return true;
    }
    void textFieldDidBeginEditing(UITextField& f) override { log.push_back("didBegin " + f.role); }
    bool textFieldShouldEndEditing(UITextField& f) override {
        log.push_back("shouldEnd " + f.role);
        return true;
    }
    void textFieldDidEndEditing(UITextField& f) override { log.push_back("didEnd " + f.role); }
    // The range is logged as location+length; for example, typing "x" at the end of "abc" in the
    // kind field logs `shouldChange kindField 3+0 "x"`.
    bool textFieldShouldChangeCharacters(UITextField& f, NSRange r, const std::string& s) override {
        log.push_back("shouldChange " + f.role + " " + std::to_string(r.location) + "+" + std::to_string(r.length) +
                      " \"" + s + "\"");
        // An empty replacement, such as a deletion, is always allowed, and only the first
        // character is tested, so "a1" passes while "1a" is refused when `refuseDigits` is set.
        return !(refuseDigits && !s.empty() && s[0] >= '0' && s[0] <= '9');
    }
    // Resigns the field itself, so Return closes the keyboard; "return" is logged before any
    // end-of-editing entries.
    bool textFieldShouldReturn(UITextField& f) override {
        log.push_back("return " + f.role);
        f.resignFirstResponder();
        return true;
    }
    void textViewDidBeginEditing(UITextView& t) override { log.push_back("didBegin " + t.role); }
    void textViewDidEndEditing(UITextView& t) override { log.push_back("didEnd " + t.role); }
    // Logs the whole text after each change, not the inserted piece.
    void textViewDidChange(UITextView& t) override { log.push_back("textViewDidChange \"" + t.text + "\""); }

    // Builds a fresh toolbar with its own Done item on each call, so each input view gets its own
    // accessory; the flexible space pushes Done to the trailing edge.
    std::shared_ptr<UIToolbar> makeKeyboardToolbar() {
        auto done = UIBarButtonItem::system(UIBarButtonItem::SystemItem::done);
        done->addTarget(self(), "dismissKeyboard", &SampleScreen::dismissKeyboard, UIControlEvents::touchUpInside);
        auto bar = UIToolbar::make({UIBarButtonItem::flexibleSpace(), done});
        bar->sizeToFit();
        return bar;
    }

    // Works only while the screen is owned by a `shared_ptr`, as `ScreenTest` and `make_shared`
    // ensure; the cast is valid because the object is a `SampleScreen`.
    std::shared_ptr<SampleScreen> self() { return std::static_pointer_cast<SampleScreen>(shared_from_this()); }

protected:
    // Adds the scroll view and dock to the root view first, then the content stack into the scroll
    // view. The later `addArrangedSubview` calls fix the top-to-bottom order that the geometry
    // tests measure.
    void viewDidLoad() override {
        auto root = view();
        root->backgroundColor = UIColor::systemGroupedBackground();
        scrollView->role = "scrollView";
        scrollView->alwaysBounceVertical = true;
        scrollView->keyboardDismissMode = UIScrollView::KeyboardDismissMode::interactive;
        dock->role = "actionDock";
        // The geometry test expects the dock's bottom edge 8 points above the 34-point bottom safe
        // area of the 844-point window.
        dock->edgesInSuperview = {8, 16, 8, 16};
        dock->isLayoutMarginsRelativeArrangement = true;
        dock->layoutMargins = UIEdgeInsets::all(12);
        // A 0.1 blend is 10% blue mixed into the grouped background and stays opaque.
        dock->backgroundColor = UIColor::blend(UIColor::systemBlue(), 0.1, UIColor::secondarySystemGroupedBackground());
        dock->cornerRadius = 18;
        dock->borderWidth = 1;
        dock->borderColor = UIColor::systemBlue().withAlphaComponent(0.28);
        root->addSubview(scrollView);
        root->addSubview(dock);
        contentStack->role = "contentStack";
        // The 16-point side insets give fields an x of 16 and a width of 390 - 32 in the 390-wide
        // window.
        contentStack->edgesInSuperview = {14, 16, 14, 16};
        scrollView->addSubview(contentStack);

        titleLabel->role = "titleLabel";
        titleLabel->text = "site → a";
        titleLabel->font = UIFont::systemFont(21, UIFont::Weight::bold);
        titleLabel->numberOfLines = 2;

        modeControl->role = "serverModeControl";
        modeControl->selectedSegmentIndex = 0;
        modeControl->addTarget(self(), "modeChanged", &SampleScreen::modeChanged, UIControlEvents::valueChanged);

        serverButton->role = "serverButton";
        serverButton->configuration->title = "Server A";
        serverButton->configuration->image = "chevron.down";
        serverButton->configuration->imagePlacement = UIButtonConfiguration::ImagePlacement::trailing;
        serverButton->showsMenuAsPrimaryAction = true;

        // The suffix after the colon matches the accessibility identifier "a".
        serverRow->role = "serverRow:a";
        serverRow->accessibilityIdentifier = "a";
        serverRow->backgroundColor = UIColor::systemBlue().withAlphaComponent(0.10);
        serverRow->cornerRadius = 14;
        auto name = UILabel::make("Server A");
        name->font = UIFont::systemFont(14, UIFont::Weight::semibold);
        auto badge = std::make_shared<BadgeLabel>();
        badge->role = "scriptCountBadge";
        badge->text = "2";
        badge->font = UIFont::systemFont(10, UIFont::Weight::bold);
        badge->textColor = UIColor::systemBlue();
        badge->backgroundColor = UIColor::systemBlue().withAlphaComponent(0.14);
        badge->cornerRadius = 8;
        // Highest hugging keeps the badge at its padded width; the empty view after it in the row
        // takes the spare space.
        badge->horizontalHuggingPriority = 1000;
        auto context = UILabel::make("/uploads · Failed · exit 2");
        context->font = UIFont::monospacedSystemFont(11, UIFont::Weight::regular);
        context->textColor = UIColor::systemRed();
        auto column = UIStackView::vertical(3, {UIStackView::horizontal(6, {name, badge, UIView::make()}), context});
        // Turning off interaction on the labels leaves the tap to the row control itself, which
        // sends `rowTapped`.
        column->userInteractionEnabled = false;
        column->edgesInSuperview = UIEdgeInsets::all(8);
        serverRow->addSubview(column);
        serverRow->addTarget(self(), "rowTapped", &SampleScreen::rowTapped, UIControlEvents::touchUpInside);

        // Raw pointers are enough here because the `shared_ptr` members keep both fields alive;
        // the shared setup is applied before each field gets its role.
        for (auto* f : {kindField.get(), destFolderField.get()}) {
            f->borderStyle = UITextField::BorderStyle::roundedRect;
            f->backgroundColor = UIColor::secondarySystemGroupedBackground();
            f->autocorrectionType = UITextAutocorrectionType::no;
            f->autocapitalizationType = UITextAutocapitalizationType::none;
            f->clearButtonMode = UITextField::ViewMode::whileEditing;
            f->returnKeyType = UIReturnKeyType::done;
            f->delegate = self();
            // Each field needs its own call, since one toolbar object is not shared between two
            // accessory slots.
            f->inputAccessoryView = makeKeyboardToolbar();
            // `editingChanged` and `editingDidEnd` go through target-action, so the end of an edit
            // logs both the delegate's "didEnd" and the target's "ended".
            f->addTarget(self(), "draftFieldChanged", &SampleScreen::draftFieldChanged,
                         UIControlEvents::editingChanged);
            f->addTarget(self(), "fieldEnded", &SampleScreen::fieldEnded, UIControlEvents::editingDidEnd);
        }
        kindField->role = "kindField";
        destFolderField->role = "destFolderField";

        commandView->role = "deployCommandTextView";
        commandView->font = UIFont::monospacedSystemFont(13, UIFont::Weight::regular);
        commandView->textContainerInset = {8, 6, 8, 6};
        commandView->minimumHeight = 76;
        commandView->delegate = self();
        commandView->inputAccessoryView = makeKeyboardToolbar();

        returnResultSwitch->role = "returnResultSwitch";
        returnResultSwitch->addTarget(self(), "returnResultChanged", &SampleScreen::returnResultChanged,
                                      UIControlEvents::valueChanged);
        auto toggleLabel = UILabel::make("Return result");
        // The empty view between label and switch takes the spare width, pushing the switch to the
        // trailing edge.
        auto toggleRow = UIStackView::horizontal(12, {toggleLabel, UIView::make(), returnResultSwitch});
        toggleRow->alignment = UIStackView::Alignment::center;

        hiddenNote->role = "hiddenNote";
        hiddenNote->hidden = true;

        // Arranged order is the vertical order, with 10 points between views, so the destination
        // field starts at the kind field's bottom plus 10.
        contentStack->addArrangedSubview(titleLabel);
        contentStack->addArrangedSubview(modeControl);
        contentStack->addArrangedSubview(serverButton);
        contentStack->addArrangedSubview(serverRow);
        contentStack->addArrangedSubview(kindField);
        contentStack->addArrangedSubview(destFolderField);
        contentStack->addArrangedSubview(commandView);
        contentStack->addArrangedSubview(toggleRow);
        contentStack->addArrangedSubview(hiddenNote);

        spinner->role = "spinner";
        progress->role = "uploadProgressView";
        progress->setProgress(0.25);
        cancelButton->role = "cancelButton";
        cancelButton->setTitle("Cancel", UIControlState::normal);
        cancelButton->addTarget(self(), "cancelTapped", &SampleScreen::cancelTapped, UIControlEvents::touchUpInside);
        sendButton->role = "sendButton";
        sendButton->setTitle("Upload → Server A", UIControlState::normal);
        sendButton->setTitleColor(UIColor::white(), UIControlState::normal);
        sendButton->backgroundColor = UIColor::systemBlue();
        sendButton->addTarget(self(), "sendTapped", &SampleScreen::sendTapped, UIControlEvents::touchUpInside);
        auto buttons = UIStackView::horizontal(10, {cancelButton, sendButton});
        // Gives Cancel and Upload equal widths in the dock's last row.
        buttons->distribution = UIStackView::Distribution::fillEqually;
        buttons->minimumHeight = 48;
        // The dock stacks a status row, the progress bar and the buttons, from top to bottom.
        dock->addArrangedSubview(UIStackView::horizontal(10, {spinner, UILabel::make("Ready")}));
        dock->addArrangedSubview(progress);
        dock->addArrangedSubview(buttons);
    }
};

class ScreenTest : public ::testing::Test {
protected:
    // Makes the screen the window's root, after which its view has the window's 390 by 844 frame.
    void SetUp() override { window.setRootViewController(screen); }

    // Members are built in declaration order: the queue before the window that takes it, and the
    // window before the driver that reads it.
    MainQueue queue;
    UIWindow window{queue};
    std::shared_ptr<SampleScreen> screen = std::make_shared<SampleScreen>();
    UIDriver driver{window};
};

// Runs f and returns the problem of the UIDriverError it throws ("" when it throws none).
template <class F>
std::string driverProblem(F&& f) {
    // Only `UIDriverError` is caught; any other exception propagates to the test.
    try {
        f();
    } catch (const UIDriverError& e) {
        return e.problem();
    }
    return "";
}

}  // namespace uikit_test

#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UISearchController.h"
#include "platform/uikit/UITableView.h"

namespace uikit_test {

// A list of folders with a navigation bar, search and pull to refresh, built the way the folder
// picker is; it records what reaches it.
class FolderList : public UITableViewController, public UISearchResultsUpdating {
public:
    FolderList() : UITableViewController(UITableView::Style::insetGrouped) {}

    // The unfiltered list; `path` appears in the title and in each row's secondary text.
    std::vector<std::string> folders{"apps", "uploads", "Website"};
    std::string path = "uploads";
    std::string searchText;
    std::vector<std::string> log;
    std::shared_ptr<UISearchController> searchController = UISearchController::make();
    std::shared_ptr<UIBarButtonItem> useHere = UIBarButtonItem::titled("Use Here", UIBarButtonItem::Style::done);
    std::shared_ptr<UIBarButtonItem> add = UIBarButtonItem::system(UIBarButtonItem::SystemItem::add);
    std::shared_ptr<UIBarButtonItem> sort = UIBarButtonItem::symbol("arrow.up.arrow.down.circle");

    // A case-insensitive substring filter that is recomputed on every call; for example, "WEB"
    // lowercases to "web" and keeps only "Website", and an empty search keeps all three.
    std::vector<std::string> visible() const {
        std::vector<std::string> out;
        for (const auto& f : folders) {
            if (searchText.empty() || text::lowercased(f).find(text::lowercased(searchText)) != std::string::npos) {
                out.push_back(f);
            }
        }
        return out;
    }

    // One extra row for the ".." entry at index 0, so a search with no matches still shows one
    // row.
    int numberOfRows(UITableView&, int) override { return static_cast<int>(visible().size()) + 1; }
    std::shared_ptr<UITableViewCell> cellForRow(UITableView& table, IndexPath ip) override {
        auto cell = table.dequeueReusableCell("dir", ip);
        auto content = cell->defaultContentConfiguration();
        // Row 0 is always the parent entry, and folder rows index `visible()` at `row - 1`; with
        // no search, row 2 is "uploads" with secondary text "/uploads/uploads".
        if (ip.row == 0) {
            content.image = "arrow.up.left";
            content.text = "..";
            content.secondaryText = "/";
        } else {
            content.image = "folder";
            content.text = visible()[static_cast<std::size_t>(ip.row - 1)];
            content.secondaryText = "/" + path + "/" + content.text;
        }
        cell->contentConfiguration = content;
        cell->accessoryType = UITableViewCell::AccessoryType::disclosureIndicator;
        return cell;
    }
    // Logs the raw row, so tapping ".." logs "select 0".
    void didSelectRow(UITableView& table, IndexPath ip) override {
        table.deselectRow(ip, true);
        log.push_back("select " + std::to_string(ip.row));
    }
    // Stores the text before reloading, so the row count and cells read the new filter.
    void updateSearchResults(UISearchController& c) override {
        searchText = c.searchBar()->text;
        log.push_back("search \"" + searchText + "\"");
        tableView()->reloadData();
    }
    // Ends refreshing at once, so each pull logs a single "refresh".
    void refreshPulled() {
        log.push_back("refresh");
        refreshControl()->endRefreshing();
    }
    void cancelTapped() {
        log.push_back("cancel");
        dismiss(true);
    }
    void useHereTapped() { log.push_back("useHere " + path); }
    // The list is captured strongly, but the alert only weakly: the action's closure is stored in
    // the alert, and a strong capture would make the alert own itself.
    void newFolderTapped() {
        auto alert = UIAlertController::make("New Folder", "/" + path);
        alert->addTextField([](UITextField& f) { f.placeholder = "Folder name"; });
        auto self = std::static_pointer_cast<FolderList>(shared_from_this());
        std::weak_ptr<UIAlertController> weakAlert = alert;
        alert->addAction(UIAlertAction::make("Cancel", UIAlertAction::Style::cancel));
        alert->addAction(
            UIAlertAction::make("Create", UIAlertAction::Style::defaultStyle, [self, weakAlert](UIAlertAction&) {
                // Logs "?" if the alert is already gone, and records whether the alert was still
                // presented when the handler ran.
                auto a = weakAlert.lock();
                self->log.push_back("create \"" + (a ? a->textFields()[0]->text : std::string("?")) + "\" " +
                                    (self->presentedViewController() ? "while presenting" : "after dismissal"));
            }));
        present(alert, true);
    }

protected:
    void viewDidLoad() override {
        auto self = std::static_pointer_cast<FolderList>(shared_from_this());
        // The "dir" identifier must be registered before `cellForRow` dequeues with it.
        tableView()->registerCell("dir");
        auto refresh = UIRefreshControl::make();
        refresh->addTarget(self, "refreshPulled", &FolderList::refreshPulled, UIControlEvents::valueChanged);
        setRefreshControl(refresh);
        // Makes search bar edits call `updateSearchResults` on this list.
        searchController->searchResultsUpdater = self;
        searchController->obscuresBackgroundDuringPresentation = false;
        searchController->searchBar()->placeholder = "Search folders";
        navigationItem().setSearchController(searchController);
        navigationItem().hidesSearchBarWhenScrolling = false;
        definesPresentationContext = true;
        auto cancel = UIBarButtonItem::system(UIBarButtonItem::SystemItem::cancel);
        cancel->addTarget(self, "cancelTapped", &FolderList::cancelTapped, UIControlEvents::touchUpInside);
        useHere->addTarget(self, "useHereTapped", &FolderList::useHereTapped, UIControlEvents::touchUpInside);
        add->addTarget(self, "newFolderTapped", &FolderList::newFolderTapped, UIControlEvents::touchUpInside);
        sort->accessibilityLabel = "Sort folders";
        // The sort menu's handlers do nothing; "Name" starts checked.
        sort->menu = UIMenu::make("Sort folders", {UIAction::make(
                                                       "Name", [] {}, "textformat.abc", UIAction::State::on),
                                                   UIAction::make(
                                                       "Largest", [] {}, "arrow.down.right.and.arrow.up.left")});
        navigationItem().setLeftBarButtonItems({cancel});
        navigationItem().setRightBarButtonItems({useHere, add, sort});
        navigationItem().prompt = "Server A";
        // With the default path this reads "/uploads".
        navigationItem().title = "/" + path;
    }
};

// Presents the folder list in a form sheet over the sample screen.
inline std::shared_ptr<FolderList> presentFolderList(SampleScreen& screen) {
    auto list = std::make_shared<FolderList>();
    // Wrapping the list in a navigation controller gives it the bar that shows its items, prompt
    // and search; the list, not the wrapper, is returned so tests can read its `log`.
    auto nav = UINavigationController::make(list);
    nav->modalPresentationStyle = UIViewController::ModalPresentationStyle::formSheet;
    screen.present(nav, true);
    return list;
}

}  // namespace uikit_test
