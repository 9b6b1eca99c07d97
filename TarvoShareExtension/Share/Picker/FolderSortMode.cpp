/*
 * Maps each sort mode to its stored raw value, its menu title and its system symbol name, and
 * turns stored text back into a mode.
 */
#include "TarvoShareExtension/Share/Picker/FolderSortMode.h"

#include "platform/foundation/Text.h"

namespace tarvo::share {

std::string_view rawValue(FolderSortMode mode) {
    switch (mode) {
        case FolderSortMode::name: return "name";
        case FolderSortMode::modifiedNewest: return "modifiedNewest";
        case FolderSortMode::sizeLargest: return "sizeLargest";
    }
    // Reached only for a value outside the three enumerators; it falls back to name's raw value,
    // as the title and image below do.
    return "name";
}

std::string_view menuTitle(FolderSortMode mode) {
    switch (mode) {
        case FolderSortMode::name: return "Name";
        case FolderSortMode::modifiedNewest: return "Latest modified";
        case FolderSortMode::sizeLargest: return "Largest";
    }
    return "Name";
}

std::string_view menuImage(FolderSortMode mode) {
    switch (mode) {
        case FolderSortMode::name: return "textformat.abc";
        case FolderSortMode::modifiedNewest: return "clock.arrow.circlepath";
        case FolderSortMode::sizeLargest: return "arrow.down.right.and.arrow.up.left";
    }
    return "textformat.abc";
}

FolderSortMode folderSortModeFromStored(const std::optional<std::string>& stored) {
    // Nothing stored becomes "", which matches no raw value and so gives name.
    const std::string value = platform::text::trimmed(stored.value_or(""));
    // Comparing against rawValue means any value written from rawValue reads back as the same
    // mode.
    for (FolderSortMode mode : kFolderSortModes) {
        if (value == rawValue(mode)) return mode;
    }
    return FolderSortMode::name;
}

}  // namespace tarvo::share
