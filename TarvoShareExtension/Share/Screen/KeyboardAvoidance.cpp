/*
 * Pure arithmetic for keyboard avoidance, with no view state: it reads the animation out of a
 * notification, works out how far the keyboard covers the root view, and turns that overlap into
 * an inset and focus rectangles.
 */
#include "TarvoShareExtension/Share/Screen/KeyboardAvoidance.h"

#include <algorithm>
#include <cmath>

namespace tarvo::share {

KeyboardAnimation keyboardAnimation(const platform::Notification& notification) {
    KeyboardAnimation a;
    // A NaN or infinite duration keeps the 0.25 default.
    if (auto duration = notification.number(platform::UIKeyboard::animationDurationKey);
        duration && std::isfinite(*duration)) {
        a.duration = *duration;
    }
    if (auto curve = notification.number(platform::UIKeyboard::animationCurveKey);
        curve && std::isfinite(*curve) && std::fabs(*curve) < 1e9) {
        a.curve = static_cast<long>(*curve);
    }
    return a;
}

double keyboardOverlap(double rootMaxY, double keyboardTop, double bottomSafeAreaInset) {
    // For example, rootMaxY 800, keyboardTop 500 and inset 34 give an overlap of 266.
    const double overlap = rootMaxY - keyboardTop - bottomSafeAreaInset;
    // A NaN overlap (from a NaN input) reads as 0, as does a keyboard entirely below the root.
    return std::isfinite(overlap) ? std::max(0.0, overlap) : 0.0;
}

double keyboardOverlapAfter(bool hiding, const std::optional<platform::CGRect>& endFrameInRoot, double rootMaxY,
                            double bottomSafeAreaInset, double previous) {
    if (hiding) return 0;
    if (!endFrameInRoot) return previous;
    return keyboardOverlap(rootMaxY, endFrameInRoot->minY(), bottomSafeAreaInset);
}

// An overlap of 266 gives 290; a zero overlap gets no margin.
double keyboardBottomContentInset(double overlap) { return overlap > 0 ? overlap + kKeyboardInsetMargin : 0; }

platform::CGRect caretFocusRect(const platform::CGRect& caret) { return caret.outsetBy(12, 28); }

platform::CGRect fieldFocusRect(const platform::CGRect& bounds) { return bounds.outsetBy(8, 28); }

}  // namespace tarvo::share
