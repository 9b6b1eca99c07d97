/*
 * Maps each share choice to the text it is stored under and back, and gives the recipe helpers and
 * titles the screen shows. Reading a text back scans EnumCases<E>::allCases and compares each
 * case's rawValue. The switch statements and the allCases arrays must therefore list the same
 * cases: a case left out of allCases can be written but never read back. The titles and run-folder
 * rules are shared by the draft, the menus and the job a recipe is sent as.
 */
#include "TarvoShareExtension/Share/Model/ShareChoices.h"

namespace tarvo {
namespace share {

std::string_view rawValue(ShareAction action) {
    switch (action) {
        case ShareAction::emit: return "emit";
        case ShareAction::upload: return "upload";
    }
    // Reached only for a value outside the enumerators, such as a cast integer; "" matches no
    // case, so fromRawValue turns it back into nothing.
    return "";
}

std::string_view rawValue(ServerMode mode) {
    switch (mode) {
        case ServerMode::single: return "single";
        case ServerMode::multi: return "multi";
    }
    return "";
}

std::string_view rawValue(MultiDispatchMode mode) {
    switch (mode) {
        case MultiDispatchMode::all: return "all";
        case MultiDispatchMode::oneByOne: return "oneByOne";
    }
    return "";
}

std::string_view rawValue(PostUploadAction action) {
    switch (action) {
        case PostUploadAction::none: return "none";
        case PostUploadAction::unzip: return "unzip";
        case PostUploadAction::run: return "run";
        case PostUploadAction::unzipThenRun: return "unzipThenRun";
    }
    return "";
}

std::string_view rawValue(PostUploadWorkingDirectory directory) {
    switch (directory) {
        case PostUploadWorkingDirectory::uploadFolder: return "uploadFolder";
        case PostUploadWorkingDirectory::extractedFolder: return "extractedFolder";
        case PostUploadWorkingDirectory::custom: return "custom";
    }
    return "";
}

// unzipThenRun counts both here and in runsCommand, so a recipe can unzip and run at once.
bool needsUnzip(PostUploadAction action) {
    return action == PostUploadAction::unzip || action == PostUploadAction::unzipThenRun;
}

bool runsCommand(PostUploadAction action) {
    return action == PostUploadAction::run || action == PostUploadAction::unzipThenRun;
}

// Example: run with extractedFolder gives uploadFolder, because nothing was extracted; unzip with
// extractedFolder stays; custom is returned unchanged even for none.
PostUploadWorkingDirectory effectiveRunFolder(PostUploadAction recipe, PostUploadWorkingDirectory folder) {
    if (folder == PostUploadWorkingDirectory::extractedFolder && !needsUnzip(recipe)) {
        return PostUploadWorkingDirectory::uploadFolder;
    }
    return folder;
}

std::string_view recipeTitle(PostUploadAction recipe) {
    switch (recipe) {
        case PostUploadAction::none: return "None";
        case PostUploadAction::unzip: return "Unzip";
        case PostUploadAction::run: return "Run";
        case PostUploadAction::unzipThenRun: return "Unzip + Run";
    }
    // An out-of-range value gets the first title, the same as none.
    return "None";
}

std::string_view runFolderTitle(PostUploadWorkingDirectory folder) {
    switch (folder) {
        case PostUploadWorkingDirectory::uploadFolder: return "Upload folder";
        case PostUploadWorkingDirectory::extractedFolder: return "Extracted folder";
        case PostUploadWorkingDirectory::custom: return "Custom path";
    }
    // An out-of-range value gets the upload folder's title, the same as the default folder.
    return "Upload folder";
}

}  // namespace share

namespace {

// Linear scan in allCases order with an exact comparison, so "Multi" or " multi" gives nothing
// rather than a near match.
template <class E>
std::optional<E> caseWithRawValue(std::string_view raw) {
    for (E e : allCases<E>()) {
        if (share::rawValue(e) == raw) return e;
    }
    return std::nullopt;
}

}  // namespace

template <>
std::optional<share::ShareAction> fromRawValue<share::ShareAction>(std::string_view raw) {
    return caseWithRawValue<share::ShareAction>(raw);
}
template <>
std::optional<share::ServerMode> fromRawValue<share::ServerMode>(std::string_view raw) {
    return caseWithRawValue<share::ServerMode>(raw);
}
template <>
std::optional<share::MultiDispatchMode> fromRawValue<share::MultiDispatchMode>(std::string_view raw) {
    return caseWithRawValue<share::MultiDispatchMode>(raw);
}
template <>
std::optional<share::PostUploadAction> fromRawValue<share::PostUploadAction>(std::string_view raw) {
    return caseWithRawValue<share::PostUploadAction>(raw);
}
template <>
std::optional<share::PostUploadWorkingDirectory> fromRawValue<share::PostUploadWorkingDirectory>(std::string_view raw) {
    return caseWithRawValue<share::PostUploadWorkingDirectory>(raw);
}

}  // namespace tarvo
