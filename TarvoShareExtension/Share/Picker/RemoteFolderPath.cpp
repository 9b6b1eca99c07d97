/*
 * Thin adapters over the FolderPathText helpers: typed text becomes a canonical path, a name joins
 * a base, and a leading "/" is added for display.
 */
#include "TarvoShareExtension/Share/Picker/RemoteFolderPath.h"

#include "TarvoShareExtension/Share/Model/FolderPathText.h"

namespace tarvo::share {

std::string normalizeFolderInput(std::string_view input) { return folderPathFromText(input); }

std::string childPath(std::string_view base, std::string_view name) {
    std::string b = canonicalFolderPath(base);
    std::string n = canonicalFolderPath(name);
    if (n.empty()) return b;
    // Inside the root (empty base) the child is its own path, with no leading "/".
    if (b.empty()) return n;
    return b + "/" + n;
}

std::string displayedFolderPath(std::string_view path) { return "/" + folderPathText(path); }

}  // namespace tarvo::share
