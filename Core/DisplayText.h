#pragma once
// How long a text from a server may be when it reaches a person: an error message, a reply body,
// a failing command's output. Longer ones are cut with "…", so a server cannot make a message
// (or the memory that holds it) as large as it likes.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Text.h"

namespace tarvo {

// Characters (grapheme clusters) of a server's text kept in a message for a person; the same
// length the linked deployment keeps of its reply.
inline constexpr std::size_t kDisplayTextLimit = 500;

// The first kDisplayTextLimit characters and "…" when the text is longer; the text itself
// otherwise.
inline std::string displayText(std::string_view text) { return platform::text::shortened(text, kDisplayTextLimit); }

// A text of which only the first bytes were read, without the character the cut may have split
// (up to three bytes of one that starts at most three from the end).
inline std::string_view withoutSplitLastCharacter(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back) text.remove_suffix(back);
        break;
    }
    return text;
}

}  // namespace tarvo
