/*
 * Runs the folder picker screen. viewDidLoad wires the search bar and buttons and starts the first
 * listing; loadCurrentPath then asks the server for currentPath on the main queue, and a reply
 * becomes listing_ under listedPath_. The table reads listing_ through the search text, the
 * hidden-files setting and the stored sort mode. numberOfRows records the rows it counted in
 * shownRows_ and shownParentRow_, and cellForRow and didSelectRow index into them. A tapped row or
 * a created folder sets currentPath and lists it again, while loading_, creating_ and failedPath_
 * feed state(), which setRightItemsEnabled turns into the trailing buttons' enabled states.
 */
#include "TarvoShareExtension/Share/Picker/RemoteFolderPickerViewController.h"

#include "TarvoShareExtension/Share/Model/FailureText.h"
#include "TarvoShareExtension/Share/Model/FolderPathText.h"
#include "TarvoShareExtension/Share/Model/PostUploadShellLine.h"
#include "TarvoShareExtension/Share/Picker/RemoteFolderPath.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/foundation/ErrorInfo.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIRefreshControl.h"

namespace tarvo {

using namespace platform;
using share::FolderSortMode;

// The picker has to be owned by a shared_ptr: weakSelf and viewDidLoad call shared_from_this,
// which throws std::bad_weak_ptr on an object no shared_ptr owns.
std::shared_ptr<RemoteFolderPickerViewController> RemoteFolderPickerViewController::make(
    RemoteAPI api, std::string initialPath, std::string serverLabel, std::shared_ptr<UserDefaults> defaults,
    std::function<void(std::string)> onPick, World world) {
    return std::make_shared<RemoteFolderPickerViewController>(std::move(api), std::move(initialPath),
                                                              std::move(serverLabel), std::move(defaults),
                                                              std::move(onPick), std::move(world));
}

// listedPath_ starts as the canonical currentPath (members are initialized in declaration order,
// and currentPath is declared first), so before the first listing arrives the parent row and row
// paths already belong to the folder the title names.
RemoteFolderPickerViewController::RemoteFolderPickerViewController(RemoteAPI api, std::string initialPath,
                                                                   std::string serverLabel,
                                                                   std::shared_ptr<UserDefaults> defaults,
                                                                   std::function<void(std::string)> onPick, World world)
    : UITableViewController(UITableView::Style::insetGrouped),
      api(std::move(api)),
      serverLabel(std::move(serverLabel)),
      defaults(std::move(defaults)),
      onPick(std::move(onPick)),
      searchController(UISearchController::make()),
      // Canonical like every other path the picker holds, so a field holding "a//b/" or
      // "./a" opens the folder its listing will name; the field's text is read as typed text
      // (a quoted name is the name exactly).
      currentPath(share::normalizeFolderInput(initialPath)),
      world_(std::move(world)),
      listedPath_(currentPath) {}

// Cancels whichever listing or creation handle is still held; a cancelled task returns at its
// isCancelled check without touching the screen.
RemoteFolderPickerViewController::~RemoteFolderPickerViewController() {
    if (loadTask) loadTask->cancel();
    if (createTask) createTask->cancel();
}

// Same shared-ownership precondition as make; callers capture the weak pointer so buttons, menus
// and alerts never keep the picker alive.
std::weak_ptr<RemoteFolderPickerViewController> RemoteFolderPickerViewController::weakSelf() {
    return std::static_pointer_cast<RemoteFolderPickerViewController>(shared_from_this());
}

// Controls are built here rather than in the constructor because their targets need
// shared_from_this, which cannot work during construction; until this runs useHereButton_ and
// addButton_ are null.
void RemoteFolderPickerViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<RemoteFolderPickerViewController>(shared_from_this());
    auto table = tableView();
    table->registerCell("dir");

    auto refresh = UIRefreshControl::make();
    refresh->addTarget(self, "refreshPulled", &RemoteFolderPickerViewController::refreshPulled,
                       UIControlEvents::valueChanged);
    setRefreshControl(refresh);

    // updateSearchResults is reached through the UISearchResultsUpdating base, so the rows are
    // refiltered as the search text changes.
    searchController->searchResultsUpdater = std::static_pointer_cast<UISearchResultsUpdating>(self);
    searchController->obscuresBackgroundDuringPresentation = false;
    searchController->searchBar()->placeholder = "Search folders";
    searchController->searchBar()->role = std::string(kSearchFieldRole);
    navigationItem().setSearchController(searchController);
    navigationItem().hidesSearchBarWhenScrolling = false;
    definesPresentationContext = true;

    auto cancel = UIBarButtonItem::system(UIBarButtonItem::SystemItem::cancel);
    cancel->role = std::string(kCancelRole);
    cancel->addTarget(self, "cancelTapped", &RemoteFolderPickerViewController::cancelTapped,
                      UIControlEvents::touchUpInside);
    useHereButton_ = UIBarButtonItem::titled("Use Here", UIBarButtonItem::Style::done);
    useHereButton_->role = std::string(kUseHereRole);
    useHereButton_->addTarget(self, "useHereTapped", &RemoteFolderPickerViewController::useHereTapped,
                              UIControlEvents::touchUpInside);
    addButton_ = UIBarButtonItem::system(UIBarButtonItem::SystemItem::add);
    addButton_->role = std::string(kNewFolderRole);
    addButton_->addTarget(self, "newFolderTapped", &RemoteFolderPickerViewController::newFolderTapped,
                          UIControlEvents::touchUpInside);
    navigationItem().setLeftBarButtonItems({cancel});
    // The sort item comes from sortButtonItem, so it exists from here on, with a menu that marks
    // the stored mode.
    navigationItem().setRightBarButtonItems({useHereButton_, addButton_, sortButtonItem()});

    navigationItem().prompt = serverLabel;
    navigationItem().title = share::displayedFolderPath(currentPath);
    loadCurrentPath();
}

// ---- Listing

void RemoteFolderPickerViewController::loadCurrentPath() {
    // Only the newest listing may reach the screen, so the one still running is cancelled first.
    if (loadTask) loadTask->cancel();
    // The prompt reads the loading text until a listing that was not cancelled ends and puts
    // serverLabel back.
    navigationItem().prompt = kLoadingPrompt;
    navigationItem().title = share::displayedFolderPath(currentPath);
    loading_ = true;
    // loading_ is set before the buttons are updated, so state() reports loading at once.
    setRightItemsEnabled();
    replaceTask(loadTask, startTask(world_.mainQueue.executor(), weakSelf(),
                                    [](std::shared_ptr<RemoteFolderPickerViewController> self) -> Async<void> {
                                        // The path is copied before the wait: a tap during the
                                        // wait changes currentPath, and the reply must be recorded
                                        // under the folder actually asked for.
                                        const std::string path = self->currentPath;
                                        std::optional<DirListResponse> reply;
                                        std::string failure;
                                        try {
                                            reply = co_await self->api.list(path);
                                        } catch (const std::exception& e) {
                                            // The exception becomes the alert's message;
                                            // failureText is also given the server's label.
                                            failure = share::failureText(e, self->serverLabel);
                                        }
                                        // A task cancelled while waiting leaves prompt, loading_,
                                        // rows and title to whatever replaced it.
                                        if (co_await isCancelled()) co_return;
                                        if (auto refresh = self->refreshControl()) refresh->endRefreshing();
                                        self->navigationItem().prompt = self->serverLabel;
                                        self->loading_ = false;
                                        // A reply replaces the rows and moves listedPath_ to the
                                        // listed folder; clearing failedPath_ lets state() report
                                        // listed again.
                                        if (reply) {
                                            self->listing_ =
                                                share::FolderListing(share::directoriesOf(std::move(reply->entries)));
                                            self->listedPath_ = path;
                                            self->failedPath_.reset();
                                            self->navigationItem().title = share::displayedFolderPath(path);
                                            self->reloadTable();
                                            self->setRightItemsEnabled();
                                            co_return;
                                        }
                                        // failedPath_ makes state() report failed only while
                                        // currentPath still equals this path.
                                        self->failedPath_ = path;
                                        self->setRightItemsEnabled();
                                        // A refresh or Retry that fails leaves the folder's rows
                                        // as they were. The rows of another folder belong to
                                        // no folder the title names: only the failed folder's
                                        // parent row stays.
                                        if (path != self->listedPath_) {
                                            // Example: a listing of "a/b" fails while the rows are
                                            // those of "a": the rows are dropped and listedPath_
                                            // becomes "a/b", so only the parent row of "a/b" is
                                            // left.
                                            self->listing_ = share::FolderListing();
                                            self->listedPath_ = path;
                                            self->reloadTable();
                                        }
                                        // The alert comes after the state change, so the buttons
                                        // behind it already show the failed state.
                                        self->presentLoadError(failure);
                                    }));
}

// OK only closes the alert; Retry lists whatever currentPath is when tapped, through a weak
// pointer so the alert does not keep the picker alive.
void RemoteFolderPickerViewController::presentLoadError(const std::string& message) {
    auto alert = UIAlertController::make("Folder Load Failed", message);
    alert->addAction(UIAlertAction::make("OK", UIAlertAction::Style::cancel));
    std::weak_ptr<RemoteFolderPickerViewController> weak = weakSelf();
    alert->addAction(UIAlertAction::make("Retry", UIAlertAction::Style::defaultStyle, [weak](UIAlertAction&) {
        if (auto self = weak.lock()) self->loadCurrentPath();
    }));
    present(alert, true);
}

// Without defaults nullopt is passed, so folderSortModeFromStored alone decides the mode;
// otherwise the stored raw value is read on every call.
FolderSortMode RemoteFolderPickerViewController::sortMode() const {
    return share::folderSortModeFromStored(defaults ? defaults->string(share::kFolderSortModeKey) : std::nullopt);
}

// Applies the same filter and sort as numberOfRows but returns copies of the entries and leaves
// shownRows_ untouched.
std::vector<Entry> RemoteFolderPickerViewController::visibleDirs() const {
    const bool showHidden = defaults && defaults->boolValue(kHiddenFilesKey);
    return listing_.visibleEntries(listedPath_, searchText, showHidden, sortMode());
}

// Built once on first call; it holds all five roles the controls are given.
const std::vector<std::string_view>& RemoteFolderPickerViewController::controlRoles() {
    static const std::vector<std::string_view> all{kSearchFieldRole, kCancelRole, kUseHereRole, kNewFolderRole,
                                                   kSortRole};
    return all;
}

// The menu marks the mode stored when it is built; chooseSortMode replaces it so the mark follows
// the choice.
const std::shared_ptr<UIBarButtonItem>& RemoteFolderPickerViewController::sortButtonItem() {
    if (!sortButtonItem_) {
        sortButtonItem_ = UIBarButtonItem::symbol("arrow.up.arrow.down.circle", UIBarButtonItem::Style::plain);
        sortButtonItem_->role = std::string(kSortRole);
        sortButtonItem_->accessibilityLabel = "Sort folders";
        sortButtonItem_->menu = makeSortMenu();
    }
    return sortButtonItem_;
}

// One action per mode in kFolderSortModes, the current one marked on; each captures the picker
// weakly and its own mode.
std::shared_ptr<UIMenu> RemoteFolderPickerViewController::makeSortMenu() {
    const FolderSortMode current = sortMode();
    std::vector<UIMenuElement> children;
    std::weak_ptr<RemoteFolderPickerViewController> weak = weakSelf();
    for (FolderSortMode mode : share::kFolderSortModes) {
        children.emplace_back(UIAction::make(
            std::string(share::menuTitle(mode)),
            [weak, mode] {
                if (auto self = weak.lock()) self->chooseSortMode(mode);
            },
            std::string(share::menuImage(mode)), mode == current ? UIAction::State::on : UIAction::State::off));
    }
    return UIMenu::make("Sort folders", std::move(children));
}

// The stored value is what sortMode reads, so it is written before the menu is rebuilt and the
// table reloaded; without defaults nothing is stored.
void RemoteFolderPickerViewController::chooseSortMode(FolderSortMode mode) {
    if (defaults) defaults->set(share::kFolderSortModeKey, PropertyList(std::string(share::rawValue(mode))));
    sortButtonItem()->menu = makeSortMenu();
    reloadTable();
}

void RemoteFolderPickerViewController::reloadTable() { tableView()->reloadData(); }

// Example: a listing of "a" failed, then a tap set currentPath to "a/b": failedPath_ no longer
// matches, so state() reports loading while "a/b" loads.
share::FolderPickerState RemoteFolderPickerViewController::state() const {
    share::FolderPickerState state;
    if (failedPath_ && *failedPath_ == currentPath) {
        state.folder = share::FolderLoadState::failed;
    } else {
        state.folder = loading_ ? share::FolderLoadState::loading : share::FolderLoadState::listed;
    }
    state.creating = creating_;
    return state;
}

// The two buttons are null until viewDidLoad makes them; the sort item is made on demand instead.
void RemoteFolderPickerViewController::setRightItemsEnabled() {
    const share::FolderPickerControls controls = share::folderPickerControls(state());
    if (useHereButton_) useHereButton_->enabled = controls.useHere;
    if (addButton_) addButton_->enabled = controls.newFolder;
    sortButtonItem()->enabled = controls.sort;
}

// ---- Actions

void RemoteFolderPickerViewController::cancelTapped() { dismiss(true); }

void RemoteFolderPickerViewController::useHereTapped() {
    // Called in code too, where no disabled button stands in the way.
    if (!share::folderPickerControls(state()).useHere) return;
    // currentPath, not listedPath_, is handed back: the folder the title names.
    if (onPick) onPick(currentPath);
    dismiss(true);
}

// Lists currentPath again; a refresh that fails keeps the rows when they already belong to
// currentPath.
void RemoteFolderPickerViewController::refreshPulled() { loadCurrentPath(); }

// The trimmed text is kept so later reloads and visibleDirs filter by it.
void RemoteFolderPickerViewController::updateSearchResults(UISearchController& controller) {
    searchText = text::trimmed(controller.searchBar()->text);
    reloadTable();
}

void RemoteFolderPickerViewController::newFolderTapped() {
    // The message shows the folder the new one will be made in.
    auto alert = UIAlertController::make("New Folder", share::displayedFolderPath(currentPath));
    alert->addTextField([](UITextField& field) {
        field.placeholder = "Folder name";
        field.autocorrectionType = UITextAutocorrectionType::no;
        field.autocapitalizationType = UITextAutocapitalizationType::none;
        field.clearButtonMode = UITextField::ViewMode::whileEditing;
    });
    alert->addAction(UIAlertAction::make("Cancel", UIAlertAction::Style::cancel));
    std::weak_ptr<RemoteFolderPickerViewController> weak = weakSelf();
    // The Create action holds the alert only weakly, so the alert does not keep itself alive
    // through its own action.
    std::weak_ptr<UIAlertController> weakAlert = alert;
    alert->addAction(
        UIAlertAction::make("Create", UIAlertAction::Style::defaultStyle, [weak, weakAlert](UIAlertAction&) {
            auto self = weak.lock();
            if (!self) return;
            std::string name;
            // If the alert or its field is gone the name stays empty and createFolder shows
            // Invalid Folder.
            if (auto a = weakAlert.lock(); a && !a->textFields().empty()) name = a->textFields().front()->text;
            self->createFolder(name);
        }));
    present(alert, true);
}

void RemoteFolderPickerViewController::createFolder(const std::string& name) {
    // The name is read as typed text, like the destination field, so a name that normalizes to
    // empty is refused before any request.
    const std::string n = share::normalizeFolderInput(name);
    if (n.empty()) {
        auto alert = UIAlertController::make("Invalid Folder", "Enter a folder name.");
        alert->addAction(UIAlertAction::make("OK", UIAlertAction::Style::cancel));
        present(alert, true);
        return;
    }
    // Example: currentPath "docs" and name "new" give "docs/new"; at the root (empty currentPath)
    // the target is "new" alone.
    const std::string target = share::childPath(currentPath, n);
    navigationItem().prompt = kCreatingPrompt;
    creating_ = true;
    setRightItemsEnabled();
    // A second Create cancels the creation still running.
    replaceTask(createTask, startTask(world_.mainQueue.executor(), weakSelf(),
                                      [target](std::shared_ptr<RemoteFolderPickerViewController> self) -> Async<void> {
                                          bool created = false;
                                          std::string failure;
                                          try {
                                              co_await self->api.createDirectory(target);
                                              created = true;
                                          } catch (const std::exception& e) {
                                              failure = share::failureText(e, self->serverLabel);
                                          }
                                          // A cancelled creation leaves creating_ and the prompt
                                          // as they were.
                                          if (co_await isCancelled()) co_return;
                                          self->creating_ = false;
                                          self->setRightItemsEnabled();
                                          if (created) {
                                              // On success the picker moves into the new folder
                                              // and lists it; the search is cleared in both
                                              // searchText and the field, else the new folder's
                                              // rows would be filtered by the old search and the
                                              // bar would disagree.
                                              self->currentPath = target;
                                              self->searchText.clear();
                                              self->searchController->searchBar()->text.clear();
                                              self->loadCurrentPath();
                                              co_return;
                                          }
                                          // A failure keeps the picker in currentPath and puts the
                                          // prompt back, since no listing follows to do it.
                                          self->navigationItem().prompt = self->serverLabel;
                                          auto alert = UIAlertController::make("Folder Create Failed", failure);
                                          alert->addAction(UIAlertAction::make("OK", UIAlertAction::Style::cancel));
                                          self->present(alert, true);
                                      }));
}

// ---- Table

int RemoteFolderPickerViewController::numberOfRows(UITableView&, int) {
    // Records the rows it counts, which cellForRow and didSelectRow index into until the next
    // count. A parent row is added whenever listedPath_ is not the root: 3 visible folders under
    // "a" give 4 rows, row 0 being "..".
    const bool showHidden = defaults && defaults->boolValue(kHiddenFilesKey);
    shownRows_ = listing_.visible(listedPath_, searchText, showHidden, sortMode());
    shownParentRow_ = !listedPath_.empty();
    return static_cast<int>(shownRows_.size()) + (shownParentRow_ ? 1 : 0);
}

// Row 0 is the parent row when one was counted; other rows map through shownRows_ into dirs(), and
// a row outside the recorded range gets the cell unconfigured.
std::shared_ptr<UITableViewCell> RemoteFolderPickerViewController::cellForRow(UITableView& table, IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("dir", indexPath);
    auto content = cell->defaultContentConfiguration();
    const int offset = shownParentRow_ ? 1 : 0;
    if (shownParentRow_ && indexPath.row == 0) {
        content.image = "arrow.up.left";
        content.text = "..";
        content.secondaryText = share::displayedFolderPath(share::parentFolder(listedPath_));
    } else {
        const auto at = static_cast<std::size_t>(indexPath.row - offset);
        if (indexPath.row < offset || at >= shownRows_.size()) return cell;
        const Entry& entry = dirs()[shownRows_[at]];
        content.image = "folder";
        // Its text, so that " lead" and "lead" never look the same.
        content.text = share::folderNameText(entry.name);
        // The subtitle gets the row's path under listedPath_ and the clock's current time, from
        // which folderSubtitle can work out ages.
        content.secondaryText = share::folderSubtitle(share::childPath(listedPath_, entry.name), entry,
                                                      world_.clock.now(), world_.writeDate);
    }
    cell->contentConfiguration = std::move(content);
    cell->accessoryType = UITableViewCell::AccessoryType::disclosureIndicator;
    return cell;
}

// Paths are built from listedPath_, the folder whose rows were seen: while "a/b" loads over the
// rows of "a", tapping "c" opens "a/c", and that listing cancels the one for "a/b".
void RemoteFolderPickerViewController::didSelectRow(UITableView& table, IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    const int offset = shownParentRow_ ? 1 : 0;
    if (shownParentRow_ && indexPath.row == 0) {
        currentPath = share::parentFolder(listedPath_);
    } else {
        const auto at = static_cast<std::size_t>(indexPath.row - offset);
        // A row past the recorded range opens nothing.
        if (indexPath.row < offset || at >= shownRows_.size()) return;
        currentPath = share::childPath(listedPath_, dirs()[shownRows_[at]].name);
    }
    // The search stays, so the next folder's rows are filtered by it too.
    loadCurrentPath();
}

}  // namespace tarvo
