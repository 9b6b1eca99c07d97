/*
 * Works out the names items get on the server when several go to one folder, and the texts that
 * follow from those names: which items were renamed, the name of the primary item, and whether an
 * unzip recipe may run at its destination and which folder it would replace.
 */
#include "TarvoShareExtension/Share/Dispatch/DestinationNames.h"

#include <unordered_set>

#include "TarvoShareExtension/Intake/PayloadKeys.h"
#include "TarvoShareExtension/Remote/RemoteTransfer.h"
#include "TarvoShareExtension/Share/Model/FolderPathText.h"
#include "TarvoShareExtension/Share/Model/PostUploadJob.h"
#include "TarvoShareExtension/Share/Model/PostUploadShellLine.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"

namespace tarvo::share {

std::vector<std::string> itemDestinationNames(const std::vector<std::string>& filenames) {
    // A new name is never one that another item has as its own, wherever it comes in the list.
    std::unordered_set<std::string> taken;
    // Collects every stored name up front, so a generated name can never take a name that a later
    // item holds.
    for (const auto& filename : filenames) taken.insert(RemoteTransfer::safeFileName(filename));
    std::unordered_set<std::string> given;
    std::vector<std::string> names;
    names.reserve(filenames.size());
    for (const auto& filename : filenames) {
        const std::string stored = RemoteTransfer::safeFileName(filename);
        if (given.insert(stored).second) {
            // The first item with a given stored name keeps its filename as given, not the stored
            // form.
            names.push_back(filename);
            continue;
        }
        const std::string stem = deletingPathExtension(stored);
        const std::string extension = pathExtension(stored);
        // Tries suffixes from 2 upward until one is free. For example, with ["a.zip", "a.zip",
        // "a-2.zip"], the second item skips the taken "a-2.zip" and becomes "a-3.zip", and the
        // third keeps "a-2.zip".
        for (std::size_t n = 2;; ++n) {
            std::string name = stem + "-" + std::to_string(n) + (extension.empty() ? "" : "." + extension);
            // A generated name is added to taken as well, so two later duplicates never receive
            // the same suffix.
            if (taken.insert(name).second) {
                given.insert(name);
                names.push_back(std::move(name));
                break;
            }
        }
    }
    return names;
}

std::vector<RenamedMember> renamedItems(const std::vector<std::string>& filenames,
                                        const std::vector<std::size_t>& ordinals) {
    const std::vector<std::string> names = itemDestinationNames(filenames);
    std::vector<RenamedMember> renamed;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // As the server stores it: blanks around a name are no part of it there.
        std::string arrivesAs = RemoteTransfer::safeFileName(names[i]);
        // An item whose stored name equals its given filename is not reported as renamed.
        if (arrivesAs == filenames[i]) continue;
        // Falls back to the 1-based position when no ordinal is given. For example, for a second
        // "a.zip" with no ordinals, the entry reads "a.zip (item 2)".
        const std::size_t ordinal = i < ordinals.size() ? ordinals[i] : i + 1;
        renamed.push_back({filenames[i] + " (item " + std::to_string(ordinal) + ")", std::move(arrivesAs)});
    }
    return renamed;
}

std::optional<std::string> primaryDestinationName(const std::vector<std::string>& filenames,
                                                  std::optional<std::size_t> primaryIndex) {
    // A single item is always the primary, whatever primaryIndex says. An index that is missing or
    // out of range gives nothing.
    const std::optional<std::size_t> primary = filenames.size() == 1 ? std::optional<std::size_t>(0) : primaryIndex;
    if (!primary || *primary >= filenames.size()) return std::nullopt;
    return itemDestinationNames(filenames)[*primary];
}

std::optional<std::string> unzipRefusal(const Draft& draft, std::string_view destinationName) {
    // Only an upload whose recipe needs an unzip can be refused here.
    if (draft.action != ShareAction::upload || !needsUnzip(draft.postUploadAction)) return std::nullopt;
    const std::string remotePath =
        RemoteTransfer::remotePathFor(destinationFolderFromText(draft.destFolder), destinationName);
    // The refusal is judged against the same remote path the upload will use.
    auto refusal = postUploadRecipeRefusal(draft.postUploadAction, destinationName, remotePath);
    // Only what the place decides: whether the item is a zip at all is the scan's to say.
    if (refusal && *refusal == recipeNeedsZipText(destinationName)) return std::nullopt;
    return refusal;
}

std::optional<std::string> folderUnzipReplaces(const Draft& draft, std::string_view destinationName) {
    if (draft.action != ShareAction::upload || !needsUnzip(draft.postUploadAction)) return std::nullopt;
    // A refused recipe replaces no folder, so no warning is given about one.
    if (unzipRefusal(draft, destinationName)) return std::nullopt;
    // Where the recipe extracts, worked out as the recipe does from the path the upload gives.
    const std::string remotePath =
        RemoteTransfer::remotePathFor(destinationFolderFromText(draft.destFolder), destinationName);
    // The result always starts with "/".
    return "/" + folderPathText(extractPathFor(parentFolder(remotePath), archiveStem(remotePath)));
}

std::string unzipReplacesText(const std::vector<std::pair<std::string, std::string>>& folderOnServer) {
    std::string text;
    for (const auto& [folder, server] : folderOnServer) {
        // For example, [("/a", "S1"), ("/b", "S2")] gives "Unzip replaces any folder /a on S1, /b
        // on S2". An empty list gives an empty text.
        text += text.empty() ? "Unzip replaces any folder " : ", ";
        text += folder + " on " + server;
    }
    return text;
}

}  // namespace tarvo::share
