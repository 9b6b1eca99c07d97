#pragma once
// Which of the folder picker's navigation buttons a person can use, decided in one place from
// the picker's state, so that no handler enables a button another one disabled. Cancel is
// always usable, and so are the rows (".." among them) and pull to refresh: they are how a
// person gets away from a folder that failed to load.
namespace tarvo::share {

// What is known of the folder the picker shows (the one its title names).
enum class FolderLoadState {
    loading,  // its listing has not answered yet
    listed,   // its last listing arrived
    failed,   // its last listing failed, and none has arrived since (a retry keeps it failed)
};

struct FolderPickerState {
    FolderLoadState folder = FolderLoadState::loading;
    bool creating = false;  // a folder is being created on the server
};

struct FolderPickerControls {
    bool useHere = true;
    bool newFolder = true;
    bool sort = true;
    bool operator==(const FolderPickerControls&) const = default;
};

// "Use Here" picks the folder the title names, listed or not: one whose listing failed may be
// briefly unreachable, one the upload would create, or one too large to list; a folder still
// loading can be chosen, as a folder just created is at once. Add stays usable in a folder that
// failed to load: the server makes the missing folders on the way, and the picker moves into
// the one made. While a folder is being created the trailing buttons wait for it, so no second
// creation starts and nothing is picked from under it.
FolderPickerControls folderPickerControls(FolderPickerState state);

}  // namespace tarvo::share
