#pragma once
// Folders on a user's server and the text people read and type for them. A folder is a path
// relative to the server's file root: names joined by "/", none empty, "." or "..", each name
// exactly as the server has it (" lead" and "lead" are two folders). People type paths loosely,
// so typed text is read by a rule that trims every name; a name that rule would change, or that
// would not read back as itself, is written as a JSON string, in double quotes (the name " lead"
// with its blank is written with the quotes around it, and typing that quoted form names it
// exactly). So the text of a folder reads back as that folder, and two different folders never
// have the same text.
#include <string>
#include <string_view>

namespace tarvo::share {

// One name as people read it: plain when the typing rule reads it back unchanged (no blank at
// either end, no control character, no double quote, not "." or ".."), else quoted.
std::string folderNameText(std::string_view name);

// A folder's path as text: its names through folderNameText, joined by "/"; "" for the root.
std::string folderPathText(std::string_view path);

// The folder a person's text names (the typing rule): split at "/" outside double quotes; each
// piece trimmed of blanks; a piece that is one JSON string in double quotes is that string
// (a "/" inside it still separates names); empty or blank, "." and ".." pieces dropped (".."
// never climbs); NULs removed. Text without quotes reads as it always has.
std::string folderPathFromText(std::string_view text);

// The folder a destination typed by a person names: read as folderPathFromText reads it, except
// that ".." goes up one level, as it does in any path ("b/../c" names c; at the root it stays
// there), so the folder used is the one the text reads as, never b/c.
std::string destinationFolderFromText(std::string_view text);

// A path of names as the server wrote them, made canonical without touching a name: empty or
// blank, "." and ".." pieces dropped, NULs removed.
std::string canonicalFolderPath(std::string_view path);

}  // namespace tarvo::share
