/*
 * Works out what the share screen's recipe and route menus offer, and applies a chosen route token
 * to the screen's values. offeredRunFolders passes every run folder through effectiveRunFolder.
 * The route helpers split text with SubstrateRoute::tokenize, drop blanks and repeats, and join
 * the result with ", ". withRouteToken writes routeTextWithToken's result back into replyTo or
 * onlyAgents.
 */
#include "TarvoShareExtension/Share/Screen/RecipeMenuRules.h"

#include <algorithm>

#include "Shared/SubstrateRoute.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

std::vector<PostUploadWorkingDirectory> offeredRunFolders(PostUploadAction recipe) {
    std::vector<PostUploadWorkingDirectory> out;
    for (const PostUploadWorkingDirectory folder : allCases<PostUploadWorkingDirectory>()) {
        // A folder is offered only when effectiveRunFolder leaves it unchanged for this recipe; a
        // folder it maps elsewhere is left out of the menu.
        if (effectiveRunFolder(recipe, folder) == folder) out.push_back(folder);
    }
    return out;
}

std::vector<std::string> suggestionTokens(std::string_view storedText) {
    std::vector<std::string> out;
    for (const auto& raw : SubstrateRoute::tokenize(storedText)) {
        std::string token = text::trimmed(raw);
        // Blank tokens and repeats are skipped, so each token's first appearance sets its place.
        // The list is not cut to kMaxSuggestions here.
        if (token.empty() || std::find(out.begin(), out.end(), token) != out.end()) continue;
        out.push_back(std::move(token));
    }
    return out;
}

std::optional<std::string> routeTextWithToken(std::string_view fieldText, std::string_view token, bool replace) {
    const std::string trimmed = text::trimmed(token);
    if (trimmed.empty()) return std::nullopt;
    // Example: if the field tokenizes to a and b, token " c " gives "a, b, c" and token "b" leaves
    // "a, b". With replace set, " c " gives just "c".
    std::vector<std::string> list = replace ? std::vector<std::string>() : SubstrateRoute::tokenize(fieldText);
    if (std::find(list.begin(), list.end(), trimmed) == list.end()) list.push_back(trimmed);
    std::string out;
    for (const auto& t : list) {
        if (!out.empty()) out += ", ";
        out += t;
    }
    return out;
}

std::optional<DraftScreenValues> withRouteToken(DraftScreenValues values, RouteField field, std::string_view token,
                                                bool replace) {
    // target refers into the by-value copy, so assigning to it changes only the values returned.
    // Any field other than replyTo edits onlyAgents.
    std::string& target = field == RouteField::replyTo ? values.replyTo : values.onlyAgents;
    std::optional<std::string> changed = routeTextWithToken(target, token, replace);
    // A blank token yields nothing, so the caller keeps its current values unchanged.
    if (!changed) return std::nullopt;
    target = std::move(*changed);
    return values;
}

DraftScreenValues withRouteCleared(DraftScreenValues values, RouteField field) {
    (field == RouteField::replyTo ? values.replyTo : values.onlyAgents).clear();
    return values;
}

}  // namespace tarvo::share
