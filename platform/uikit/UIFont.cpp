/*
 * Derives text metrics from the point size alone, without any glyphs, and spells weights as
 * lowercase names.
 */
#include "platform/uikit/UIFont.h"

#include <cmath>

namespace platform {

// 17 points gives ceil(20.4) = 21.
double UIFont::lineHeight() const { return std::ceil(pointSize * 1.2); }

// monospacedDigit takes the proportional 0.52.
double UIFont::characterWidth() const { return pointSize * (design == Design::monospaced ? 0.6 : 0.52); }

std::string weightName(UIFont::Weight w) {
    switch (w) {
        case UIFont::Weight::regular: return "regular";
        case UIFont::Weight::medium: return "medium";
        case UIFont::Weight::semibold: return "semibold";
        case UIFont::Weight::bold: return "bold";
    }
    return "regular";
}

}  // namespace platform
