/*
 * Implements colours as immutable token trees. Each UIColor holds a shared pointer to a const Rep.
 * Constructors build a fresh Rep and withAlphaComponent copies one, so a Rep is not changed after
 * creation and blends can share it. resolve walks a Rep recursively to components for one
 * appearance, tokenOf writes the same tree as stable text, and sameRep compares two trees
 * structurally. The free functions that follow work on resolved RGBA: WCAG luminance and contrast,
 * compositing over an opaque backdrop, the search for a legible text colour, and CSS output.
 */
#include "platform/uikit/UIColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

// One struct serves all four kinds, and only the fields of its kind are read: system for named
// colours, components for rgba, tint/base/amount for blend, and pattern for pattern images. The
// alpha override is used by the non-rgba kinds.
struct UIColor::Rep {
    enum class Kind { system, rgba, blend, pattern };
    Kind kind = Kind::system;
    UISystemColor system = UISystemColor::clear;
    RGBA components;
    std::optional<double> alpha;  // replaces the resolved alpha
    // Shared with the colours passed to blend, so a blend keeps its inputs alive.
    std::shared_ptr<const Rep> tint;
    std::shared_ptr<const Rep> base;
    double amount = 0;
    std::string pattern;
};

namespace {

// Channels are given as 0–255 integers and scaled to 0...1; alpha is already in 0...1.
RGBA rgb255(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

// The platform's published values of its system colours in the two appearances.
RGBA systemValue(UISystemColor c, UIUserInterfaceStyle style) {
    const bool dark = style == UIUserInterfaceStyle::dark;
    switch (c) {
        case UISystemColor::systemBackground: return dark ? rgb255(0, 0, 0) : rgb255(255, 255, 255);
        case UISystemColor::systemGroupedBackground: return dark ? rgb255(0, 0, 0) : rgb255(242, 242, 247);
        case UISystemColor::secondarySystemGroupedBackground: return dark ? rgb255(28, 28, 30) : rgb255(255, 255, 255);
        case UISystemColor::tertiarySystemGroupedBackground: return dark ? rgb255(44, 44, 46) : rgb255(242, 242, 247);
        case UISystemColor::label: return dark ? rgb255(255, 255, 255) : rgb255(0, 0, 0);
        case UISystemColor::secondaryLabel: return dark ? rgb255(235, 235, 245, 0.6) : rgb255(60, 60, 67, 0.6);
        case UISystemColor::tertiaryLabel: return dark ? rgb255(235, 235, 245, 0.3) : rgb255(60, 60, 67, 0.3);
        case UISystemColor::separator: return dark ? rgb255(84, 84, 88, 0.6) : rgb255(60, 60, 67, 0.29);
        case UISystemColor::secondarySystemFill:
            return dark ? rgb255(120, 120, 128, 0.32) : rgb255(120, 120, 128, 0.16);
        case UISystemColor::systemBlue: return dark ? rgb255(10, 132, 255) : rgb255(0, 122, 255);
        case UISystemColor::systemIndigo: return dark ? rgb255(94, 92, 230) : rgb255(88, 86, 214);
        case UISystemColor::systemGreen: return dark ? rgb255(48, 209, 88) : rgb255(52, 199, 89);
        case UISystemColor::systemOrange: return dark ? rgb255(255, 159, 10) : rgb255(255, 149, 0);
        case UISystemColor::systemRed: return dark ? rgb255(255, 69, 58) : rgb255(255, 59, 48);
        case UISystemColor::systemTeal: return dark ? rgb255(64, 200, 224) : rgb255(48, 176, 199);
        case UISystemColor::white: return rgb255(255, 255, 255);
        case UISystemColor::black: return rgb255(0, 0, 0);
        // White, black and clear have one value in both appearances, which is why isDynamic leaves
        // them out.
        case UISystemColor::clear: return rgb255(0, 0, 0, 0);
    }
    // Fallback for a value outside the enumerators: transparent black, the same as clear.
    return rgb255(0, 0, 0, 0);
}

double clamp01(double v) {
    // NaN and infinities become 0 rather than reaching the components. For example, rgba(NaN, 1,
    // 2) stores red 0, green 1 and blue 1.
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, 0.0, 1.0);
}

std::string num(double v) {
    char buf[32];
    // %.4g keeps four significant digits and drops trailing zeros: 1.0 prints "1" and 0.123456
    // prints "0.1235". Token text therefore cannot tell apart values that differ only beyond that
    // precision.
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// Recursion depth equals the nesting of blends. A pattern on either side makes a blend fall back
// to its base's result, which is nullopt when the base is itself a pattern.
std::optional<RGBA> resolve(const UIColor::Rep& r, UIUserInterfaceStyle style) {
    std::optional<RGBA> out;
    switch (r.kind) {
        case UIColor::Rep::Kind::system: out = systemValue(r.system, style); break;
        case UIColor::Rep::Kind::rgba: out = r.components; break;
        case UIColor::Rep::Kind::pattern: return std::nullopt;
        case UIColor::Rep::Kind::blend: {
            const auto base = resolve(*r.base, style);
            const auto tint = resolve(*r.tint, style);
            if (!base || !tint) {
                out = base;
                break;
            }
            // Linear interpolation from base toward tint, ignoring both alphas. Example: base
            // black, tint white, amount 0.25 gives (0.25, 0.25, 0.25, 1).
            const double t = r.amount;
            out = RGBA{base->red + (tint->red - base->red) * t, base->green + (tint->green - base->green) * t,
                       base->blue + (tint->blue - base->blue) * t, 1};
            break;
        }
    }
    // The override is applied last. It therefore replaces a blend's alpha of 1 and a system
    // colour's own alpha, such as secondaryLabel's 0.6.
    if (out && r.alpha) out->alpha = *r.alpha;
    return out;
}

// An alpha override is appended as "@value" after the kind's text. A nested blend writes its inner
// token where the tint or base goes.
std::string tokenOf(const UIColor::Rep& r) {
    std::string s;
    switch (r.kind) {
        case UIColor::Rep::Kind::system: s = systemColorName(r.system); break;
        case UIColor::Rep::Kind::rgba:
            s = "rgba(" + num(r.components.red) + "," + num(r.components.green) + "," + num(r.components.blue) + "," +
                num(r.components.alpha) + ")";
            break;
        case UIColor::Rep::Kind::blend:
            s = "blend(" + tokenOf(*r.tint) + "," + num(r.amount) + "," + tokenOf(*r.base) + ")";
            break;
        case UIColor::Rep::Kind::pattern: s = "pattern(" + r.pattern + ")"; break;
    }
    if (r.alpha) s += "@" + num(*r.alpha);
    return s;
}

// Structural equality: two separately built blends are equal when their amount, alpha and both
// subtrees match.
bool sameRep(const UIColor::Rep& a, const UIColor::Rep& b) {
    // std::optional comparison treats two unset alphas as equal, and an unset alpha as unequal to
    // any set one.
    if (a.kind != b.kind || a.alpha != b.alpha) return false;
    switch (a.kind) {
        case UIColor::Rep::Kind::system: return a.system == b.system;
        case UIColor::Rep::Kind::rgba: return a.components == b.components;
        case UIColor::Rep::Kind::pattern: return a.pattern == b.pattern;
        case UIColor::Rep::Kind::blend:
            return a.amount == b.amount && sameRep(*a.tint, *b.tint) && sameRep(*a.base, *b.base);
    }
    return false;
}

}  // namespace

std::string systemColorName(UISystemColor c) {
    switch (c) {
        case UISystemColor::systemBackground: return "systemBackground";
        case UISystemColor::systemGroupedBackground: return "systemGroupedBackground";
        case UISystemColor::secondarySystemGroupedBackground: return "secondarySystemGroupedBackground";
        case UISystemColor::tertiarySystemGroupedBackground: return "tertiarySystemGroupedBackground";
        case UISystemColor::label: return "label";
        case UISystemColor::secondaryLabel: return "secondaryLabel";
        case UISystemColor::tertiaryLabel: return "tertiaryLabel";
        case UISystemColor::separator: return "separator";
        case UISystemColor::secondarySystemFill: return "secondarySystemFill";
        case UISystemColor::systemBlue: return "systemBlue";
        case UISystemColor::systemIndigo: return "systemIndigo";
        case UISystemColor::systemGreen: return "systemGreen";
        case UISystemColor::systemOrange: return "systemOrange";
        case UISystemColor::systemRed: return "systemRed";
        case UISystemColor::systemTeal: return "systemTeal";
        case UISystemColor::white: return "white";
        case UISystemColor::black: return "black";
        case UISystemColor::clear: return "clear";
    }
    return "clear";
}

// The default colour is the named clear token rather than zero components. It therefore compares
// equal to UIColor::clear() and its token reads "clear".
UIColor::UIColor() : UIColor(named(UISystemColor::clear)) {}

UIColor UIColor::named(UISystemColor c) {
    auto r = std::make_shared<Rep>();
    r->kind = Rep::Kind::system;
    r->system = c;
    return UIColor(std::move(r));
}

UIColor UIColor::rgba(double red, double green, double blue, double alpha) {
    auto r = std::make_shared<Rep>();
    r->kind = Rep::Kind::rgba;
    // All four components are clamped, so rgba(2, -1, 0.5) stores (1, 0, 0.5, 1).
    r->components = {clamp01(red), clamp01(green), clamp01(blue), clamp01(alpha)};
    return UIColor(std::move(r));
}

UIColor UIColor::blend(const UIColor& tint, double amount, const UIColor& base) {
    auto r = std::make_shared<Rep>();
    r->kind = Rep::Kind::blend;
    // The blend points at the inputs' own Reps, so both trees are shared with the colours passed
    // in.
    r->tint = tint.rep_;
    r->base = base.rep_;
    // Amount is clamped, so 1.5 acts as 1 and the blend resolves to the tint's channels.
    r->amount = clamp01(amount);
    return UIColor(std::move(r));
}

UIColor UIColor::patternImage(std::string imageName) {
    auto r = std::make_shared<Rep>();
    r->kind = Rep::Kind::pattern;
    r->pattern = std::move(imageName);
    return UIColor(std::move(r));
}

// Works on a copy, so the original colour is unchanged. An rgba colour takes the new alpha into
// its components, so its token gets no "@" suffix. Other kinds keep an override that resolve
// applies after resolving; a copied blend still shares its subtrees.
UIColor UIColor::withAlphaComponent(double alpha) const {
    auto r = std::make_shared<Rep>(*rep_);
    if (r->kind == Rep::Kind::rgba) {
        r->components.alpha = clamp01(alpha);
    } else {
        r->alpha = clamp01(alpha);
    }
    return UIColor(std::move(r));
}

std::optional<RGBA> UIColor::resolved(UIUserInterfaceStyle style) const { return resolve(*rep_, style); }

std::optional<UISystemColor> UIColor::systemColor() const {
    if (rep_->kind != Rep::Kind::system) return std::nullopt;
    return rep_->system;
}

// Decided from the top Rep only. Any blend counts as dynamic whatever its inputs, and a system
// colour keeps counting as dynamic with an alpha override.
bool UIColor::isDynamic() const {
    const UIColor::Rep* r = rep_.get();
    if (r->kind == Rep::Kind::blend) return true;
    if (r->kind != Rep::Kind::system) return false;
    return r->system != UISystemColor::white && r->system != UISystemColor::black && r->system != UISystemColor::clear;
}

std::string UIColor::token() const { return tokenOf(*rep_); }

// Identical pointers short-circuit the check; otherwise the Rep trees are compared.
bool UIColor::operator==(const UIColor& other) const { return rep_ == other.rep_ || sameRep(*rep_, *other.rep_); }

double relativeLuminance(const RGBA& c) {
    auto linear = [](double v) {
        v = clamp01(v);
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrastRatio(const RGBA& a, const RGBA& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The 0.05 offsets keep the ratio finite for black: black against white gives (1 + 0.05) / (0
    // + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

RGBA composited(const RGBA& c, const RGBA& backdrop) {
    // Source-over blending with the colour's own alpha. The backdrop's alpha is ignored and the
    // result is opaque. Example: red at alpha 0.5 over white gives (1, 0.5, 0.5).
    const double a = clamp01(c.alpha);
    auto mix = [a](double top, double under) { return clamp01(top) * a + clamp01(under) * (1 - a); };
    return {mix(c.red, backdrop.red), mix(c.green, backdrop.green), mix(c.blue, backdrop.blue), 1};
}

RGBA legibleOn(const RGBA& c, const RGBA& backdrop, double ratio) {
    // Channels are rounded to whole 1/255 steps before every contrast check. The returned colour
    // therefore meets the ratio as written out, not only before rounding.
    auto step = [](double v) { return std::lround(clamp01(v) * 255) / 255.0; };
    auto quantised = [&](const RGBA& x) { return RGBA{step(x.red), step(x.green), step(x.blue), 1}; };
    const RGBA seen = quantised(composited(c, backdrop));
    if (contrastRatio(seen, backdrop) >= ratio) return seen;
    // Black or white, whichever stands further from the backdrop, always reaches 4.58:1.
    const RGBA black{0, 0, 0, 1};
    const RGBA white{1, 1, 1, 1};
    // A tie goes to black.
    const RGBA target = contrastRatio(black, backdrop) >= contrastRatio(white, backdrop) ? black : white;
    const bool darker = target == black;
    const double backdropLuminance = relativeLuminance(backdrop);
    // Walks from the seen colour toward the target in 256 equal steps and returns the first
    // quantised step that reaches the ratio. The side check rejects a step whose luminance is
    // still on the wrong side of the backdrop's, for example one still lighter than the backdrop
    // while heading to black.
    for (int i = 1; i <= 256; ++i) {
        const double t = i / 256.0;
        const RGBA x = quantised({seen.red + (target.red - seen.red) * t, seen.green + (target.green - seen.green) * t,
                                  seen.blue + (target.blue - seen.blue) * t, 1});
        const bool onItsSide =
            darker ? relativeLuminance(x) < backdropLuminance : relativeLuminance(x) > backdropLuminance;
        if (onItsSide && contrastRatio(x, backdrop) >= ratio) return x;
    }
    // Step 256 already equals the target, so this line is reached only when the target itself
    // fails the side or ratio test.
    return target;
}

// Channels print as 0–255 integers and alpha with up to four significant digits. Example: (0.5,
// 0.25, 0, 0.6) prints "rgba(128, 64, 0, 0.6)".
std::string cssColor(const std::optional<RGBA>& c) {
    if (!c) return "transparent";
    auto channel = [](double v) { return std::to_string(static_cast<int>(std::lround(clamp01(v) * 255))); };
    return "rgba(" + channel(c->red) + ", " + channel(c->green) + ", " + channel(c->blue) + ", " +
           num(clamp01(c->alpha)) + ")";
}

}  // namespace platform
