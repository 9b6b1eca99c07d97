/*
 * Implements the shared recipe text rules. Quoting closes, escapes and reopens single quotes. One
 * line-break unifier serves both command and working-directory normalisation. Trimming repeats
 * until a pass changes nothing. Script paths are de-duplicated by their lowercased form, so the
 * first spelling wins.
 */
#include "TarvoShareExtension/Share/Model/RecipeText.h"

#include <unordered_set>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactPathPieces.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

std::string shellQuoted(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '\'';
    for (char c : value) {
        if (c == '\'') {
            // This closes the quoted run, writes the quote inside double quotes, then reopens, so
            // a'b becomes 'a'"'"'b'.
            out += "'\"'\"'";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

namespace {

std::string unifiedLineBreaks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            // A CR followed by LF yields a single LF, so CR LF, a lone CR and a lone LF each count
            // as exactly one break.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::string normalizedCommand(std::string_view command) { return text::trimmed(unifiedLineBreaks(command)); }

std::string normalizeWorkingDirectoryPath(std::string_view path) {
    std::string withoutNul;
    withoutNul.reserve(path.size());
    for (char c : path) {
        if (c != '\0') withoutNul += c;
    }
    const std::string unified = unifiedLineBreaks(withoutNul);
    const std::vector<std::string> lines = text::splitLines(unified);
    return text::trimmed(lines.empty() ? std::string() : lines.front());
}

std::string trimmedOfBlanksAndSlashes(std::string_view text) {
    // Trimmed once, "p /" would keep its blank; a value normalised once must stay as it is at
    // every later read and save.
    std::string out(text);
    // This loops until a pass changes nothing. For example, " / a / " becomes " a ", then "a", and
    // then stays "a", which ends the loop.
    for (std::string previous; out != previous;) {
        previous = std::move(out);
        out = text::trimmingCharacters(text::trimmed(previous), "/");
    }
    return out;
}

std::vector<std::string> normalizedScriptPathList(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const std::string& raw : paths) {
        std::string slashed = raw;
        for (char& c : slashed) {
            if (c == '\\') c = '/';
        }
        std::string path = trimmedOfBlanksAndSlashes(slashed);
        if (path.empty()) continue;
        // The lowercased key keeps only the first spelling, so "Run.sh" after "run.sh" is dropped
        // while "run.sh" stays as written.
        if (!seen.insert(artifactLowercased(path)).second) continue;
        out.push_back(std::move(path));
    }
    return out;
}

}  // namespace tarvo::share
