/*
 * Only a folder creation in progress disables Use Here, Add and sort; the load state never does.
 */
#include "TarvoShareExtension/Share/Picker/FolderPickerControls.h"

namespace tarvo::share {

FolderPickerControls folderPickerControls(FolderPickerState state) {
    if (state.creating) return {.useHere = false, .newFolder = false, .sort = false};
    return {.useHere = true, .newFolder = true, .sort = true};
}

}  // namespace tarvo::share
