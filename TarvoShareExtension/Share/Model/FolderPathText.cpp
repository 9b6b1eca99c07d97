#include "TarvoShareExtension/Share/Model/FolderPathText.h"

#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

namespace {

bool hasControlCharacter(std::string_view name) {
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

bool readsBackPlain(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('"') == std::string_view::npos &&
           !hasControlCharacter(name) && text::trimmed(name) == name;
}

// The pieces of typed text: split at "/" outside double quotes (a backslash inside quotes
// escapes the next character).
std::vector<std::string> typedPieces(std::string_view input) {
    std::vector<std::string> pieces(1);
    bool quoted = false;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (quoted && c == '\\' && i + 1 < input.size()) {
            pieces.back() += c;
            pieces.back() += input[++i];
            continue;
        }
        if (c == '"') quoted = !quoted;
        if (c == '/' && !quoted) {
            pieces.emplace_back();
            continue;
        }
        pieces.back() += c;
    }
    return pieces;
}

enum class ParentName { dropped, climbs };

// Nothing but blanks is no name, as the command stream reads paths (normalizeCommandPath).
void appendName(std::string& path, std::string name, ParentName parent = ParentName::dropped) {
    std::erase(name, '\0');
    if (name == ".." && parent == ParentName::climbs) {
        // No name holds a "/": the last one begins after the last "/".
        const auto slash = path.rfind('/');
        path.erase(slash == std::string::npos ? 0 : slash);
        return;
    }
    if (text::trimmed(name).empty() || name == "." || name == "..") return;
    if (!path.empty()) path += '/';
    path += name;
}

std::string pathFromText(std::string_view input, ParentName parent) {
    std::string path;
    for (const auto& raw : typedPieces(input)) {
        const std::string piece = text::trimmed(raw);
        if (piece.size() >= 2 && piece.front() == '"' && piece.back() == '"') {
            if (const auto literal = platform::tryParseJson(piece); literal && literal->is_string()) {
                // A name with a "/" in it is two names: a server path has no other reading.
                for (const auto& name : text::components(literal->get<std::string>(), "/")) {
                    appendName(path, name, parent);
                }
                continue;
            }
        }
        // A quote left open holds its "/" as text, yet no name on a server has one: read it as
        // the separator it is, or the path would change each time it is written and read back.
        for (const auto& name : text::components(piece, "/")) appendName(path, name, parent);
    }
    return path;
}

}  // namespace

std::string folderNameText(std::string_view name) {
    if (readsBackPlain(name)) return std::string(name);
    try {
        return platform::encodeCompact(platform::Json(std::string(name)));
    } catch (const std::exception&) {
        // Not UTF-8: no JSON string holds it; shown as it is.
        return std::string(name);
    }
}

std::string folderPathText(std::string_view path) {
    std::string out;
    for (const auto& name : text::components(path, "/")) {
        if (name.empty()) continue;
        if (!out.empty()) out += '/';
        out += folderNameText(name);
    }
    return out;
}

std::string folderPathFromText(std::string_view input) { return pathFromText(input, ParentName::dropped); }

std::string destinationFolderFromText(std::string_view input) { return pathFromText(input, ParentName::climbs); }

std::string canonicalFolderPath(std::string_view path) {
    std::string out;
    for (const auto& name : text::components(path, "/")) appendName(out, name);
    return out;
}

}  // namespace tarvo::share
