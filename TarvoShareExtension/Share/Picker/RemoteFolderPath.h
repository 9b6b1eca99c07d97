#pragma once
// Paths of folders on a user's server, as the folder picker holds them: relative to the
// server's file root, with no leading or trailing "/", names joined by "/", and no empty, "."
// or ".." name (".." never climbs: a typed path can never leave the root). A name the server
// listed is kept as the server wrote it; only what a person types is trimmed (the typing rule
// of FolderPathText.h). The root is the empty string; people see a leading "/".
#include <string>
#include <string_view>

namespace tarvo::share {

// The folder that a person's text (typed, or a setting that holds such text) names.
std::string normalizeFolderInput(std::string_view input);

// The listed or canonical path `name` inside the canonical path `base`; nothing is trimmed.
std::string childPath(std::string_view base, std::string_view name);

// The path as people see it: "/" in front of its text (folderPathText), so the root reads "/"
// and two folders never read the same.
std::string displayedFolderPath(std::string_view path);

}  // namespace tarvo::share
