#pragma once
// The choices the screen's menus offer and what a choice does to a draft: the post-upload
// recipe and its run folder, the command tokens, and the suggestions of the route fields.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Model/ShareChoices.h"
#include "TarvoShareExtension/Share/Screen/DraftBinding.h"

namespace tarvo::share {

// The titles of the recipes and run folders, and the folder a recipe runs in (effectiveRunFolder),
// are the model's (ShareChoices.h).
// The run folders a recipe can run in (effectiveRunFolder): uploadFolder, extractedFolder (only
// for a recipe that unzips) and custom.
std::vector<PostUploadWorkingDirectory> offeredRunFolders(PostUploadAction recipe);
// What choosing a recipe or a run folder does to the draft is the drafts' (DraftEdits.h).

// The placeholders the post-upload shell line fills in, in the order of the token row.
inline constexpr std::array<std::string_view, 4> kCommandTokens{"{file}", "{dir}", "{stem}", "{extract}"};

// At most this many suggestions in a route field's menu.
inline constexpr std::size_t kMaxSuggestions = 8;
// The distinct route tokens of a stored text, in the order of their first appearance.
std::vector<std::string> suggestionTokens(std::string_view storedText);
// The field's text after choosing a token: its token list (emptied first when replacing) with
// the trimmed token appended unless present, joined with ", ". Nothing for a blank token.
std::optional<std::string> routeTextWithToken(std::string_view fieldText, std::string_view token, bool replace);
// The screen's values with a token chosen in the route field's menu (routeTextWithToken); nothing
// for a blank token. Clear empties the field.
std::optional<DraftScreenValues> withRouteToken(DraftScreenValues values, RouteField field, std::string_view token,
                                                bool replace);
DraftScreenValues withRouteCleared(DraftScreenValues values, RouteField field);

}  // namespace tarvo::share
