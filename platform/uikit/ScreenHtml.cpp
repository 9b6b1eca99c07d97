// The HTML page of ScreenRenderer.h.
#include <algorithm>
#include <map>
#include <variant>

#include "platform/render/RenderText.h"
#include "platform/uikit/ScreenRenderer.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UISearchController.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UIStackView.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWindow.h"

namespace platform {
namespace {

using render::escapeHtml;
using render::formatNumber;

// formatNumber writes whole numbers without a fraction, so 12 becomes "12px" and 0.5 becomes
// "0.5px".
std::string px(double v) { return formatNumber(v) + "px"; }

// CSS shorthand takes top, right, bottom, left, which differs from the field order of
// UIEdgeInsets. Insets {top 1, left 2, bottom 3, right 4} become "1px 4px 3px 2px".
std::string box(const UIEdgeInsets& e) { return px(e.top) + " " + px(e.right) + " " + px(e.bottom) + " " + px(e.left); }

// A glyph that stands in for a system symbol; the page keeps the name in data-symbol.
std::string glyph(const std::string& symbol) {
    // Built once, on the first call. A symbol not in the table is drawn with the single fallback
    // glyph below, while callers still write the symbol's own name in data-symbol.
    static const std::map<std::string, std::string> glyphs = {
        {"chevron.down", "⌄"},
        {"chevron.up", "⌃"},
        {"chevron.right", "›"},
        {"checkmark.circle.fill", "✔"},
        {"circle", "○"},
        {"checkmark.seal.fill", "✪"},
        {"folder", "▭"},
        {"arrow.up.left", "↖"},
        {"sparkles", "✦"},
        {"bell", "♪"},
        {"wand.and.stars", "✧"},
        {"slider.horizontal.3", "☰"},
        {"lock.shield.fill", "⛨"},
        {"clock.badge.checkmark", "◷"},
        {"line.3.horizontal.decrease.circle", "≡"},
        {"arrow.up.arrow.down.circle", "⇅"},
        {"textformat.abc", "abc"},
        {"clock.arrow.circlepath", "↻"},
        {"arrow.down.right.and.arrow.up.left", "⤡"},
        {"plus", "+"},
        {"magnifyingglass", "⌕"},
    };
    auto it = glyphs.find(symbol);
    return it == glyphs.end() ? "◆" : it->second;
}

// The platform's medium corner radius: a bordered prominent button's own. The page draws every
// corner style but the capsule with it.
constexpr double kMediumCornerRadius = 8;

// The capsule uses a radius far larger than any button is tall, so its ends are drawn fully round.
// Every other corner style gets the 8 px radius.
std::string cornerRadius(const UIButtonConfiguration& c) {
    if (c.cornerStyle == UIButtonConfiguration::CornerStyle::capsule) return "999px";
    return px(kMediumCornerRadius);
}

// Each of the four weights adds one font-weight. The two design checks compare the same field, so
// a font gets at most one of the monospaced family and the tabular digits.
std::string fontCss(const UIFont& f) {
    std::string s = "font-size:" + px(f.pointSize) + ";";
    switch (f.weight) {
        case UIFont::Weight::regular: s += "font-weight:400;"; break;
        case UIFont::Weight::medium: s += "font-weight:500;"; break;
        case UIFont::Weight::semibold: s += "font-weight:600;"; break;
        case UIFont::Weight::bold: s += "font-weight:700;"; break;
    }
    if (f.design == UIFont::Design::monospaced) s += "font-family:ui-monospace,Menlo,Consolas,monospace;";
    if (f.design == UIFont::Design::monospacedDigit) s += "font-variant-numeric:tabular-nums;";
    return s;
}

// How the parent lays a view out, as passed by the caller. column: margins from edgesInSuperview,
// and filling the remaining height. row and stackRow: growing and shrinking against neighbours.
// stackColumn and layers: common() adds no placement rules.
enum class Parent { column, row, stackColumn, stackRow, layers };

// The contrast a text a person reads keeps on what lies behind it (the platform's dynamic colours
// are raised to it, as its higher-contrast palette does), and a field's edge against its
// surroundings.
constexpr double kLegibleText = 4.5;
// Both are minimum contrast ratios handed to legibleOn: text is raised to 4.5 against its
// backdrop, and an edge is raised to 3.0.
constexpr double kVisibleEdge = 3.0;

// How hard a view holds its width against its row's neighbours: a stack holds it no harder than
// its weakest content, which is what gives way first when the stack is squeezed.
double widthResistance(const UIView& v) {
    // Take a stack of resistance 750 that holds a label of 250 and a fixed-width image. The image
    // is skipped, the label lowers the result to 250, and nested stacks are searched the same way.
    // Hidden children, and children with alpha of 0.01 or less, are skipped too.
    double r = v.horizontalCompressionResistance;
    if (const auto* stack = dynamic_cast<const UIStackView*>(&v)) {
        for (const auto& c : stack->arrangedSubviews()) {
            if (c->hidden || c->alpha <= 0.01 || c->fixedWidth) continue;
            r = std::min(r, widthResistance(*c));
        }
    }
    return r;
}

// A label drawn as bare text, with no box of its own around it.
bool bareText(const UIView& v) {
    // True only for a drawn label with non-empty text, no background, no border and zero text
    // insets. These are the texts that children() separates with a hairline when two stand side by
    // side.
    const auto* l = dynamic_cast<const UILabel*>(&v);
    return l && !v.hidden && v.alpha > 0.01 && !v.backgroundColor && v.borderWidth <= 0 &&
           l->textDrawingInsets().isZero() && !l->text.empty();
}

// Writes one colour scheme's version of the view tree as HTML with inline styles. Its methods are
// const, but they keep traversal state in mutable members: the stack of backdrops, and the weakest
// resistance of the row being drawn. Both are pushed or saved around nested views and restored
// afterwards.
class HtmlWriter {
public:
    explicit HtmlWriter(UIUserInterfaceStyle style) : style_(style) {}

    // Resolves the colour for this writer's light or dark style before writing it as CSS.
    std::string color(const UIColor& c) const { return cssColor(c.resolved(style_)); }
    std::string color(const std::optional<UIColor>& c, const UIColor& fallback) const {
        return color(c ? *c : fallback);
    }
    // A text's colour, dimmed by dim, on the backdrop it is drawn over.
    std::string textColor(const UIColor& c, double dim = 1) const;
    std::string textColor(const std::optional<UIColor>& c, const UIColor& fallback) const {
        return textColor(c ? *c : fallback);
    }
    // An edge that tells a box from its surroundings, drawn in c or darker / lighter.
    std::string edgeColor(const UIColor& c) const;

    // What lies behind the views drawn now, opaque; a view's background is laid over it while its
    // content is drawn.
    class Backdrop {
    public:
        // Scoped: the constructor pushes the colour composited over the current backdrop, so every
        // entry on the stack stays opaque. No colour, a colour that does not resolve, or an alpha
        // of zero or less pushes nothing. pushed_ then keeps the destructor from popping an entry
        // it did not add.
        Backdrop(const HtmlWriter& w, const std::optional<UIColor>& c) : w_(w) {
            if (!c) return;
            const auto r = c->resolved(w.style_);
            if (!r || r->alpha <= 0) return;
            w.backdrops_.push_back(composited(*r, w.backdrop()));
            pushed_ = true;
        }
        Backdrop(const HtmlWriter& w, const UIColor& c) : Backdrop(w, std::optional<UIColor>(c)) {}
        // Backdrops are locals, so they end in the reverse order of their making, and each pops
        // exactly the entry it pushed.
        ~Backdrop() {
            if (pushed_) w_.backdrops_.pop_back();
        }
        Backdrop(const Backdrop&) = delete;
        Backdrop& operator=(const Backdrop&) = delete;

    private:
        const HtmlWriter& w_;
        bool pushed_ = false;
    };
    // Under every pushed backdrop lies the system background, composited over opaque white so that
    // it is opaque even if it resolves translucent. White is also used when it does not resolve at
    // all.
    RGBA backdrop() const {
        if (!backdrops_.empty()) return backdrops_.back();
        return composited(UIColor::systemBackground().resolved(style_).value_or(RGBA{1, 1, 1, 1}), RGBA{1, 1, 1, 1});
    }

    void view(const UIView& v, Parent parent, std::string& out) const;
    void presented(const UIViewController& c, const UIWindow& w, std::string& out) const;
    void menu(const UIMenu& m, std::string& out) const;

private:
    std::string common(const UIView& v, Parent parent) const;
    std::string attrs(const UIView& v, const std::string& cls) const;
    void children(const UIView& v, Parent parent, std::string& out) const;
    void button(const UIButton& b, const std::string& style, std::string& out) const;

    UIUserInterfaceStyle style_;
    // The top entry is what a text or edge drawn now is checked against.
    mutable std::vector<RGBA> backdrops_;
    // While a row's items are drawn: the resistance of the weakest of them. An item that holds its
    // width harder keeps it while a weaker one gives way.
    mutable std::optional<double> rowWeakest_;
};

// Fixed colours, and colours that do not resolve, are written as given and only dimmed. Dynamic
// colours are dimmed, then raised by legibleOn to at least kLegibleText against the backdrop. When
// legibleOn leaves the plain composite and no dimming was asked for, the colour is written as
// resolved rather than as the composite.
std::string HtmlWriter::textColor(const UIColor& c, double dim) const {
    const auto r = c.resolved(style_);
    if (!r || !c.isDynamic()) {
        if (r && dim < 1) return cssColor(RGBA{r->red, r->green, r->blue, r->alpha * dim});
        return color(c);
    }
    const RGBA dimmed{r->red, r->green, r->blue, r->alpha * dim};
    const RGBA shown = legibleOn(dimmed, backdrop(), kLegibleText);
    if (shown == composited(dimmed, backdrop()) && dim == 1) return color(c);
    return cssColor(shown);
}

// Unlike textColor, any resolved colour is adjusted, dynamic or not, and only to the lower edge
// ratio.
std::string HtmlWriter::edgeColor(const UIColor& c) const {
    const auto r = c.resolved(style_);
    if (!r) return color(c);
    return cssColor(legibleOn(*r, backdrop(), kVisibleEdge));
}

// A hidden view, or one with alpha of 0.01 or less, is not drawn at all. children() skips such
// views too when it picks a row's weakest item and when it looks for two bare texts side by side.
bool rendered(const UIView& v) {
    if (v.hidden || v.alpha <= 0.01) return false;
    return true;
}

// Every drawn element carries class "v", its own class and the view's kind name. Role, identifier
// and label are added only when they are non-empty, and are escaped because they sit inside
// double-quoted attributes.
std::string HtmlWriter::attrs(const UIView& v, const std::string& cls) const {
    std::string a = " class=\"v " + cls + "\" data-kind=\"" + std::string(v.kindName()) + "\"";
    if (!v.role.empty()) a += " data-role=\"" + escapeHtml(v.role) + "\"";
    if (!v.accessibilityIdentifier.empty()) a += " data-id=\"" + escapeHtml(v.accessibilityIdentifier) + "\"";
    if (!v.accessibilityLabel.empty()) a += " aria-label=\"" + escapeHtml(v.accessibilityLabel) + "\"";
    return a;
}

// The box of the view itself and how it sits in its parent.
std::string HtmlWriter::common(const UIView& v, Parent parent) const {
    // Returns declarations only. Each branch of view() starts its own style string with them and
    // appends its own.
    std::string s;
    if (v.backgroundColor) s += "background:" + color(*v.backgroundColor) + ";";
    if (v.cornerRadius > 0) s += "border-radius:" + px(v.cornerRadius) + ";";
    if (v.borderWidth > 0) {
        s += "border:" + px(v.borderWidth) + " solid " + color(v.borderColor, UIColor::black()) + ";";
    }
    // A corner radius also clips, so content cannot paint past the rounded corners.
    if (v.clipsToBounds || v.cornerRadius > 0) s += "overflow:hidden;";
    // A negative alpha is clamped to 0. Views with alpha of 0.01 or less never reach this point,
    // because view() returns early for them.
    if (v.alpha < 1) s += "opacity:" + formatNumber(std::max(0.0, v.alpha)) + ";";
    // flex:0 0 auto keeps a fixed width from growing or shrinking in a flex row.
    if (v.fixedWidth) s += "width:" + px(*v.fixedWidth) + ";flex:0 0 auto;";
    if (v.fixedHeight) s += "height:" + px(*v.fixedHeight) + ";";
    if (v.minimumHeight) s += "min-height:" + px(*v.minimumHeight) + ";";
    switch (parent) {
        case Parent::column:
            if (!v.edgesInSuperview.isZero()) s += "margin:" + box(v.edgesInSuperview) + ";";
            // Only a view without a fixed height fills the column. min-height:0 lets it shrink
            // below its content's height instead of overflowing the column.
            if (v.fillsRemainingHeight() && !v.fixedHeight) s += "flex:1 1 0;min-height:0;";
            break;
        case Parent::row:
        case Parent::stackRow:
            if (!v.fixedWidth) {
                // Only a low hugging priority, 250 or less, takes up spare width in the row.
                if (v.horizontalHuggingPriority <= 250) s += "flex-grow:1;";
                const double resistance = widthResistance(v);
                // Take a row with items of resistance 750 and 250, so the weakest is 250. The 750
                // item keeps its width and the 250 item shrinks. When all items are 750, none is
                // stronger than the weakest, so all shrink together. A resistance of 1000 or more
                // always keeps its width.
                const bool holds = resistance >= 1000 || (rowWeakest_ && resistance > *rowWeakest_);
                s += holds ? "flex-shrink:0;" : "flex-shrink:1;min-width:0;";
            }
            break;
        case Parent::stackColumn:
        case Parent::layers: break;
    }
    return s;
}

// A stack draws its arrangedSubviews and any other view its subviews. The weakest resistance is
// worked out only for rows, from the drawn items without a fixed width.
void HtmlWriter::children(const UIView& v, Parent parent, std::string& out) const {
    const auto* stack = dynamic_cast<const UIStackView*>(&v);
    const auto& items = stack ? stack->arrangedSubviews() : v.subviews();
    const bool row = parent == Parent::row || parent == Parent::stackRow;
    std::optional<double> weakest;
    if (row) {
        for (const auto& c : items) {
            if (!rendered(*c) || c->fixedWidth) continue;
            const double r = widthResistance(*c);
            weakest = weakest ? std::min(*weakest, r) : r;
        }
    }
    // Hairlines appear only between the arranged items of a horizontal stack, never among a plain
    // view's subviews.
    const bool divides = stack && row;
    const UIView* previous = nullptr;
    for (const auto& c : items) {
        // Two texts side by side in a row (a line and its run state) would read as one: a hairline
        // sets them apart.
        if (divides && previous && bareText(*previous) && bareText(*c)) {
            // A 1 px, non-shrinking separator, 0.9em tall and centred, coloured with the separator
            // colour raised to edge contrast against the current backdrop. aria-hidden keeps it
            // out of the accessibility tree.
            out +=
                "<span class=\"divider\" aria-hidden=\"true\" style=\"flex:0 0 1px;align-self:center;height:0.9em;"
                "background:" +
                edgeColor(UIColor::separator()) + ";\"></span>";
        }
        // Set only while this child is drawn. view() clears it after common() has read it, and the
        // saved value is restored afterwards, so a nested row's weakest never leaks into this
        // row's later siblings.
        const auto saved = rowWeakest_;
        rowWeakest_ = weakest;
        view(*c, parent, out);
        rowWeakest_ = saved;
        // previous advances only over drawn views, so a hidden view between two bare labels still
        // lets the hairline appear.
        if (rendered(*c)) previous = c.get();
    }
}

// Draws either a configuration-based button (style background, content insets, title and subtitle,
// image) or a plain button (state title colour and fixed padding). Both share the alignment,
// disabled and attribute handling at the end.
void HtmlWriter::button(const UIButton& b, const std::string& base, std::string& out) const {
    // all:unset clears the element's inherited and default styling before the view's own box rules
    // are laid over it.
    std::string s = "all:unset;box-sizing:border-box;" + base + "display:flex;align-items:center;cursor:pointer;";
    std::string fg;
    std::string contentAlign = "center";
    // Leading and fill alignments both put the content at the start; any other alignment centres
    // it.
    if (b.contentHorizontalAlignment == UIControl::ContentHorizontalAlignment::leading ||
        b.contentHorizontalAlignment == UIControl::ContentHorizontalAlignment::fill) {
        contentAlign = "flex-start";
    }
    std::string inner;
    if (b.configuration) {
        const auto& c = *b.configuration;
        const UIColor tint = b.tintColor.value_or(UIColor::systemBlue());
        std::string bg;
        bool prominent = false;
        switch (c.style) {
            case UIButtonConfiguration::Style::plain: bg = ""; break;
            case UIButtonConfiguration::Style::tinted:
                bg = color(c.baseBackgroundColor, tint.withAlphaComponent(0.15));
                break;
            case UIButtonConfiguration::Style::gray:
                bg = color(c.baseBackgroundColor, UIColor::secondarySystemFill());
                break;
            case UIButtonConfiguration::Style::filled:
            case UIButtonConfiguration::Style::borderedProminent:
                bg = color(c.baseBackgroundColor, tint);
                prominent = true;
                break;
        }
        // When the view has a background of its own, that background, already written by common(),
        // is the one shown; the style's background is not written.
        if (!bg.empty() && !b.backgroundColor) s += "background:" + bg + ";";
        // The fill that is actually drawn, as a colour, so that the Backdrop under the title
        // matches it. It stays empty when the view has its own background, because view() has
        // already pushed that one.
        std::optional<UIColor> fill;
        if (!b.backgroundColor) {
            switch (c.style) {
                case UIButtonConfiguration::Style::plain: break;
                case UIButtonConfiguration::Style::tinted:
                    fill = c.baseBackgroundColor.value_or(tint.withAlphaComponent(0.15));
                    break;
                case UIButtonConfiguration::Style::gray:
                    fill = c.baseBackgroundColor.value_or(UIColor::secondarySystemFill());
                    break;
                case UIButtonConfiguration::Style::filled:
                case UIButtonConfiguration::Style::borderedProminent:
                    fill = c.baseBackgroundColor.value_or(tint);
                    break;
            }
        }
        // Lives to the end of the configuration branch, so the title and subtitle colours are
        // checked against the button's fill.
        const Backdrop behind(*this, fill);
        // Filled and bordered-prominent buttons default to white text on their tint; every other
        // style defaults to the tint itself.
        const UIColor foreground = c.baseForegroundColor.value_or(prominent ? UIColor::white() : tint);
        fg = textColor(foreground);
        s += "padding:" + box(c.effectiveContentInsets()) + ";";
        // Written only when the view has no corner radius of its own; otherwise common() has
        // already set it.
        if (b.cornerRadius == 0) s += "border-radius:" + cornerRadius(c) + ";";
        if (c.titleAlignment == UIButtonConfiguration::TitleAlignment::leading) contentAlign = "flex-start";
        // Without a title font: 13 pt for the mini size and 15 pt otherwise, both at medium
        // weight.
        const UIFont font = c.titleFont.value_or(
            UIFont::systemFont(c.buttonSize == UIButtonConfiguration::Size::mini ? 13 : 15, UIFont::Weight::medium));
        std::string text = "<span class=\"titles\" style=\"display:flex;flex-direction:column;min-width:0;" +
                           std::string(contentAlign == "flex-start" ? "text-align:left;" : "text-align:center;") +
                           "\">";
        if (c.title) {
            // A title that may shrink or be cut in its middle says so; the page's script fits it.
            std::string fit;
            // The minimum scale is floored at 0.1, so 0.05 is written as 0.1. A factor of 1 or
            // more writes no attribute, and the page's script leaves that title's size alone.
            if (b.titleMinimumScaleFactor && *b.titleMinimumScaleFactor < 1) {
                fit += " data-min-scale=\"" + formatNumber(std::max(0.1, *b.titleMinimumScaleFactor)) + "\"";
            }
            if (c.titleLineBreakMode == NSLineBreakMode::byTruncatingMiddle) fit += " data-truncate=\"middle\"";
            text += "<span class=\"title\"" + fit + " style=\"" + fontCss(font) +
                    "overflow:hidden;text-overflow:ellipsis;" +
                    (b.titleNumberOfLines == 1 ? std::string("white-space:nowrap;") : std::string()) + "\">" +
                    escapeHtml(*c.title) + "</span>";
        }
        if (c.subtitle) {
            // A little dimmer than the title, and still legible.
            text += "<span class=\"subtitle\" style=\"font-size:12px;color:" + textColor(foreground, 0.8) + ";\">" +
                    escapeHtml(*c.subtitle) + "</span>";
        }
        text += "</span>";
        std::string image;
        if (c.image) {
            image = "<span class=\"symbol\" data-symbol=\"" + escapeHtml(*c.image) + "\" style=\"flex:0 0 auto;" +
                    (c.imageColor ? "color:" + color(*c.imageColor) + ";" : std::string()) + "\">" + glyph(*c.image) +
                    "</span>";
        }
        const std::string gap = "<span style=\"flex:0 0 " + px(c.imagePadding) + ";\"></span>";
        // With a trailing image the order is text, a flexible spacer that pushes the image to the
        // far edge, the gap, then the image. With a leading image it is image, gap, text. When
        // there is only one of the two, no gap is written.
        if (c.image && (c.title || c.subtitle)) {
            if (c.imagePlacement == UIButtonConfiguration::ImagePlacement::trailing) {
                inner = text + "<span style=\"flex:1 1 0;\"></span>" + gap + image;
            } else {
                inner = image + gap + text;
            }
        } else {
            inner = image + text;
        }
    } else {
        // A plain button takes its title colour for the current state, then its tint, then system
        // blue.
        const auto title = b.titleColor(b.currentState());
        fg = textColor(title ? *title : b.tintColor.value_or(UIColor::systemBlue()));
        s += "padding:7px 10px;";
        inner = "<span class=\"title\" style=\"" + fontCss(b.titleFont.value_or(UIFont::systemFont(17))) +
                "overflow:hidden;text-overflow:ellipsis;white-space:nowrap;\">" + escapeHtml(b.displayedTitle()) +
                "</span>";
    }
    s += "color:" + fg + ";justify-content:" + contentAlign + ";";
    // A disabled button is drawn at 45 % opacity. The exception is a plain button whose disabled
    // title colour differs from its normal one, because that colour already shows it is disabled.
    if (!b.enabled && !(b.configuration == std::nullopt &&
                        b.titleColor(UIControlState::disabled) != b.titleColor(UIControlState::normal))) {
        s += "opacity:0.45;";
    }
    // Its own class, so that a page's reader tells it from a filled button of the same colours.
    const bool borderedProminent =
        b.configuration && b.configuration->style == UIButtonConfiguration::Style::borderedProminent;
    // A button with a menu also names the menu's title in data-menu.
    std::string a = attrs(b, borderedProminent ? "button bordered-prominent" : "button");
    if (b.menu) a += " data-menu=\"" + escapeHtml(b.menu->title) + "\"";
    if (!b.enabled) a += " aria-disabled=\"true\"";
    if (b.selected) a += " data-selected=\"true\"";
    out += "<div role=\"button\"" + a + " style=\"" + s + "\">" + inner + "</div>";
}

// Casts are tried in order and the first match draws the view; the last block takes any view that
// no earlier branch took. Each branch builds its own inline style on top of common() and returns.
void HtmlWriter::view(const UIView& v, Parent parent, std::string& out) const {
    if (!rendered(v)) return;
    // A space item becomes a flexible spacer before common() runs, so none of the item's own box
    // styling applies to it.
    if (const auto* item = dynamic_cast<const UIBarButtonItem*>(&v); item && item->isSpace()) {
        out += "<span class=\"space\" style=\"flex:1 1 0;\"></span>";
        return;
    }
    // common() runs before the reset below, so this view's flex-shrink still sees its row's
    // weakest item.
    const std::string base = common(v, parent);
    // The row's weakest item counted for this view only, not for what it holds.
    rowWeakest_.reset();
    // The view's own background lies behind everything drawn for it, and is popped when view()
    // returns.
    const Backdrop behind(*this, v.backgroundColor);

    if (const auto* l = dynamic_cast<const UILabel*>(&v)) {
        std::string s = base + fontCss(l->font) + "color:" + textColor(l->textColor, UIColor::label()) + ";";
        // Insets become padding. align-self:flex-start keeps the padded box from being stretched
        // across its parent.
        if (!l->textDrawingInsets().isZero()) s += "padding:" + box(l->textDrawingInsets()) + ";align-self:flex-start;";
        // One line keeps spaces (pre) and cuts the text with an ellipsis. Zero lines wraps without
        // limit. More than one clamps the text, so 3 lines writes -webkit-line-clamp:3.
        if (l->numberOfLines == 1) {
            s += "white-space:pre;overflow:hidden;text-overflow:ellipsis;";
        } else {
            s += "white-space:pre-wrap;overflow-wrap:anywhere;";
            if (l->numberOfLines > 1) {
                s += "display:-webkit-box;-webkit-box-orient:vertical;overflow:hidden;-webkit-line-clamp:" +
                     std::to_string(l->numberOfLines) + ";";
            }
        }
        if (l->textAlignment == UILabel::TextAlignment::center) s += "text-align:center;";
        if (l->textAlignment == UILabel::TextAlignment::right) s += "text-align:right;";
        out += "<div" + attrs(v, "label") + " style=\"" + s + "\">" + escapeHtml(l->text) + "</div>";
        return;
    }
    if (const auto* b = dynamic_cast<const UIButton*>(&v)) {
        button(*b, base, out);
        return;
    }
    if (const auto* f = dynamic_cast<const UITextField*>(&v)) {
        std::string s = base +
                        "display:flex;align-items:center;box-sizing:border-box;min-height:34px;text-align:left;" +
                        fontCss(f->font);
        std::optional<UIColor> fill;
        // A rounded field gets an 8 px radius. It draws the default separator edge only when it
        // has no border of its own, and the default fill only when it has no background of its
        // own.
        if (f->borderStyle == UITextField::BorderStyle::roundedRect) {
            // A rounded field draws its edge, so that it reads as a field on a background of its
            // own colour too.
            s += "border-radius:8px;padding:0 0 0 8px;";
            if (v.borderWidth <= 0) s += "border:1px solid " + edgeColor(UIColor::separator()) + ";";
            if (!v.backgroundColor) {
                fill = UIColor::secondarySystemGroupedBackground();
                s += "background:" + color(*fill) + ";";
            }
        }
        // For a search bar, these declarations come later in the same style, so its radius,
        // padding and fill replace any set above; fill is also replaced for the Backdrop.
        if (dynamic_cast<const UISearchBar*>(f)) {
            fill = UIColor::secondarySystemFill();
            s += "border-radius:10px;padding:0 0 0 8px;background:" + color(*fill) + ";";
        }
        // The placeholder and the text are checked against the field's own fill, when it has one.
        const Backdrop inside(*this, fill);
        if (f->isEditing()) s += "box-shadow:0 0 0 2px " + color(UIColor::systemBlue()) + ";";
        std::string inner;
        if (dynamic_cast<const UISearchBar*>(f)) inner += "<span class=\"symbol\" style=\"margin-right:6px;\">⌕</span>";
        // The placeholder is shown only while the text is empty; it gets the dimmer tertiary
        // colour, raised to legibility.
        if (f->text.empty()) {
            inner +=
                "<span class=\"placeholder\" style=\"flex:1 1 0;min-width:0;overflow:hidden;white-space:nowrap;"
                "text-overflow:ellipsis;color:" +
                textColor(UIColor::tertiaryLabel()) + ";\">" + escapeHtml(f->placeholder) + "</span>";
        } else {
            inner +=
                "<span class=\"text\" style=\"flex:1 1 0;min-width:0;overflow:hidden;white-space:pre;"
                "text-overflow:ellipsis;color:" +
                textColor(f->textColor, UIColor::label()) + ";\">" + escapeHtml(f->text) + "</span>";
        }
        // The right view is drawn inside the field as a row item, after the text span.
        if (f->showsRightView()) view(*f->rightView(), Parent::row, inner);
        out += "<div" + attrs(v, "field") + (f->enabled ? "" : " aria-disabled=\"true\"") + " style=\"" + s + "\">" +
               inner + "</div>";
        return;
    }
    if (const auto* t = dynamic_cast<const UITextView*>(&v)) {
        std::string s =
            base + fontCss(t->font) + "color:" + textColor(t->textColor, UIColor::label()) +
            ";white-space:pre-wrap;overflow-wrap:anywhere;box-sizing:border-box;padding:" + box(t->textContainerInset) +
            ";";
        if (t->isFirstResponder()) s += "box-shadow:0 0 0 2px " + color(UIColor::systemBlue()) + ";";
        out += "<div" + attrs(v, "textview") + " style=\"" + s + "\">" + escapeHtml(t->text) + "</div>";
        return;
    }
    if (const auto* seg = dynamic_cast<const UISegmentedControl*>(&v)) {
        std::string s = base +
                        "display:flex;padding:2px;gap:2px;border-radius:9px;min-height:32px;box-sizing:border-box;"
                        "background:" +
                        color(UIColor::secondarySystemFill()) + ";";
        if (!seg->enabled) s += "opacity:0.45;";
        std::string inner;
        // Only the segment whose index equals selectedSegmentIndex is chosen, so an index outside
        // 0..n-1 chooses none. Segments that are not enabled are dimmed individually.
        for (std::size_t i = 0; i < seg->numberOfSegments(); ++i) {
            const bool chosen = static_cast<int>(i) == seg->selectedSegmentIndex;
            std::string ss =
                "flex:1 1 0;display:flex;align-items:center;justify-content:center;border-radius:7px;"
                "font-size:13px;font-weight:" +
                std::string(chosen ? "600" : "500") + ";";
            if (chosen) {
                // A chosen segment defaults to white in light mode and dark gray in dark mode.
                // With a selected tint colour it uses that tint and switches its title to white.
                ss += "background:" +
                      color(seg->selectedSegmentTintColor,
                            style_ == UIUserInterfaceStyle::dark ? UIColor::rgba(0.39, 0.39, 0.4) : UIColor::white()) +
                      ";";
                if (seg->selectedSegmentTintColor) ss += "color:" + color(UIColor::white()) + ";";
            }
            if (!seg->isEnabled(i)) ss += "opacity:0.45;";
            inner += "<span class=\"segment\"" + std::string(chosen ? " data-selected=\"true\"" : "") + " style=\"" +
                     ss + "\">" + escapeHtml(seg->titleForSegment(i)) + "</span>";
        }
        out += "<div" + attrs(v, "segmented") + " style=\"" + s + "\">" + inner + "</div>";
        return;
    }
    if (const auto* sw = dynamic_cast<const UISwitch*>(&v)) {
        // The track is the on tint (green by default) when on and the secondary fill when off. The
        // 27 px knob sits 2 px from the left when off and at 22 px when on: 51 − 27 − 2 = 22.
        const std::string track =
            sw->on ? color(sw->onTintColor, UIColor::systemGreen()) : color(UIColor::secondarySystemFill());
        std::string s =
            base + "flex:0 0 auto;width:51px;height:31px;border-radius:16px;position:relative;background:" + track +
            ";";
        if (!sw->enabled) s += "opacity:0.45;";
        out += "<div" + attrs(v, "switch") + " data-on=\"" + (sw->on ? "true" : "false") + "\" style=\"" + s +
               "\"><span style=\"position:absolute;top:2px;left:" + (sw->on ? "22px" : "2px") +
               ";width:27px;height:27px;border-radius:50%;background:#fff;box-shadow:0 1px 3px "
               "rgba(0,0,0,0.3);\"></span></div>";
        return;
    }
    if (const auto* img = dynamic_cast<const UIImageView*>(&v)) {
        // An image view without an image writes nothing, not even an empty box.
        if (!img->image) return;
        std::string s = base + "display:inline-flex;align-items:center;justify-content:center;flex:0 0 auto;color:" +
                        color(v.tintColor, UIColor::systemBlue()) + ";";
        // Each side that has no fixed size defaults to 20 px.
        if (!v.fixedWidth) s += "width:20px;";
        if (!v.fixedHeight) s += "height:20px;";
        out += "<span" + attrs(v, "image") + " data-symbol=\"" + escapeHtml(*img->image) + "\" style=\"" + s + "\">" +
               glyph(*img->image) + "</span>";
        return;
    }
    if (const auto* p = dynamic_cast<const UIProgressView*>(&v)) {
        // The bar's fill width is progress × 100 percent, so a progress of 0.5 gives width:50%.
        out += "<div" + attrs(v, "progress") + " style=\"" + base +
               "height:4px;border-radius:2px;background:" + color(UIColor::secondarySystemFill()) +
               ";\"><div style=\"height:100%;width:" + formatNumber(p->progress() * 100) +
               "%;border-radius:2px;background:" + color(p->progressTintColor, UIColor::systemBlue()) +
               ";\"></div></div>";
        return;
    }
    // A static glyph stands in for the spinner whatever its animation state.
    if (dynamic_cast<const UIActivityIndicatorView*>(&v)) {
        out += "<span" + attrs(v, "spinner") + " style=\"" + base +
               "flex:0 0 auto;width:20px;height:20px;display:inline-flex;"
               "align-items:center;justify-content:center;color:" +
               color(UIColor::secondaryLabel()) + ";\">✻</span>";
        return;
    }
    if (const auto* item = dynamic_cast<const UIBarButtonItem*>(&v)) {
        // An image's glyph comes first, then "+" for the add system item, then the displayed
        // title, escaped.
        std::string text = item->image                                            ? glyph(*item->image)
                           : item->systemItem == UIBarButtonItem::SystemItem::add ? "+"
                                                                                  : escapeHtml(item->displayedTitle());
        std::string s = base + "flex:0 0 auto;padding:0 8px;font-size:17px;cursor:pointer;color:" +
                        color(v.tintColor, UIColor::systemBlue()) + ";";
        if (item->style == UIBarButtonItem::Style::done) s += "font-weight:600;";
        if (!item->enabled) s += "opacity:0.35;";
        out += "<span role=\"button\"" + attrs(v, "baritem") + (item->enabled ? "" : " aria-disabled=\"true\"") +
               (item->image ? " data-symbol=\"" + escapeHtml(*item->image) + "\"" : std::string()) + " style=\"" + s +
               "\">" + text + "</span>";
        return;
    }
    // The title comes from the bar's item, or from the controller's title when the item's is
    // empty. A prompt is drawn above the bar's row, and the search bar is drawn beneath it.
    if (const auto* bar = dynamic_cast<const UINavigationBar*>(&v)) {
        const UINavigationItem* i = bar->item();
        std::string title = i ? i->title : "";
        if (title.empty()) {
            if (auto c = bar->controller()) title = c->title;
        }
        std::string inner;
        if (i && !i->prompt.empty()) {
            inner += "<div class=\"prompt\" style=\"text-align:center;font-size:13px;color:" +
                     textColor(UIColor::secondaryLabel()) + ";padding:6px 0 0;\">" + escapeHtml(i->prompt) + "</div>";
        }
        inner += "<div style=\"display:flex;align-items:center;min-height:44px;padding:0 8px;\">";
        std::string left;
        std::string right;
        for (const auto& s : v.subviews()) {
            // The search bar is one of the bar's subviews but is drawn in its own row below, so it
            // is skipped here.
            if (i && i->searchController() && s == i->searchController()->searchBar()) continue;
            const bool leading = i && std::find(i->leftBarButtonItems().begin(), i->leftBarButtonItems().end(), s) !=
                                          i->leftBarButtonItems().end();
            // Items listed in leftBarButtonItems go to the left group and all other subviews to
            // the right. Parent::layers adds no flex rules from common().
            view(*s, Parent::layers, leading ? left : right);
        }
        // Both side groups may grow but never shrink, and the title between them is the only part
        // that shrinks (min-width:0) and is cut with an ellipsis.
        inner += "<div style=\"flex:1 0 auto;display:flex;\">" + left + "</div>";
        inner +=
            "<div class=\"title\" style=\"flex:0 1 auto;min-width:0;padding:0 6px;font-size:17px;font-weight:600;"
            "white-space:nowrap;overflow:hidden;text-overflow:ellipsis;\">" +
            escapeHtml(title) + "</div>";
        inner += "<div style=\"flex:1 0 auto;display:flex;justify-content:flex-end;\">" + right + "</div></div>";
        if (i && i->searchController()) {
            inner += "<div style=\"display:flex;flex-direction:column;padding:4px 16px 8px;\">";
            view(*i->searchController()->searchBar(), Parent::stackColumn, inner);
            inner += "</div>";
        }
        out += "<div" + attrs(v, "navbar") + " style=\"" + base +
               "display:flex;flex-direction:column;flex:0 0 auto;\">" + inner + "</div>";
        return;
    }
    // Any style other than plain gets a section with a 16 px margin and rounded corners. Only the
    // visible cells are drawn.
    if (const auto* table = dynamic_cast<const UITableView*>(&v)) {
        const bool inset = table->style != UITableView::Style::plain;
        std::string inner;
        if (table->refreshControl() && table->refreshControl()->isRefreshing()) {
            inner += "<div class=\"refreshing\" style=\"text-align:center;padding:8px;color:" +
                     color(UIColor::secondaryLabel()) + ";\">✻</div>";
        }
        inner += "<div class=\"section\" style=\"display:flex;flex-direction:column;" +
                 std::string(inset ? "margin:16px;border-radius:10px;overflow:hidden;" : "") +
                 "background:" + color(UIColor::secondarySystemGroupedBackground()) + ";\">";
        {
            // Scoped so the cells' texts are checked against the section's colour; it is popped
            // before the table's own background is written.
            const Backdrop section(*this, UIColor::secondarySystemGroupedBackground());
            for (const auto& cell : table->visibleCells()) view(*cell, Parent::stackColumn, inner);
        }
        inner += "</div>";
        out += "<div" + attrs(v, "table") + " style=\"" + base +
               "overflow-y:auto;display:flex;flex-direction:column;background:" +
               color(v.backgroundColor, UIColor::systemGroupedBackground()) + ";\">" + inner + "</div>";
        return;
    }
    if (const auto* cell = dynamic_cast<const UITableViewCell*>(&v)) {
        std::string inner;
        // Without a content configuration a cell draws only its disclosure chevron, when it has
        // one.
        if (cell->contentConfiguration) {
            const auto& c = *cell->contentConfiguration;
            if (c.image) {
                inner += "<span class=\"symbol\" data-symbol=\"" + escapeHtml(*c.image) +
                         "\" style=\"width:24px;color:" + color(UIColor::systemBlue()) + ";\">" + glyph(*c.image) +
                         "</span>";
            }
            inner +=
                "<div style=\"flex:1 1 0;min-width:0;display:flex;flex-direction:column;\"><span class=\"text\" "
                "style=\"font-size:17px;\">" +
                escapeHtml(c.text) + "</span>";
            if (c.secondaryText) {
                inner +=
                    "<span class=\"secondary\" style=\"font-size:13px;color:" + textColor(UIColor::secondaryLabel()) +
                    ";\">" + escapeHtml(*c.secondaryText) + "</span>";
            }
            inner += "</div>";
        }
        if (cell->accessoryType == UITableViewCell::AccessoryType::disclosureIndicator) {
            inner += "<span style=\"color:" + color(UIColor::tertiaryLabel()) + ";font-size:20px;\">›</span>";
        }
        std::string s =
            base +
            "display:flex;align-items:center;gap:12px;padding:10px 16px;min-height:24px;border-bottom:0.5px solid " +
            color(UIColor::separator()) + ";";
        if (cell->selected) s += "background:" + color(UIColor::secondarySystemFill()) + ";";
        out += "<div role=\"button\"" + attrs(v, "cell") + " style=\"" + s + "\">" + inner + "</div>";
        return;
    }
    if (const auto* action = dynamic_cast<const UIAlertAction*>(&v)) {
        // A destructive action is red and any other action blue, each raised to legibility against
        // the alert panel's backdrop. The cancel-style action is bold, and a disabled action is
        // dimmed to 35 %.
        std::string s =
            base +
            "flex:1 1 0;text-align:center;padding:11px 8px;font-size:17px;cursor:pointer;border-top:0.5px solid " +
            color(UIColor::separator()) + ";color:" +
            textColor(action->style == UIAlertAction::Style::destructive ? UIColor::systemRed()
                                                                         : UIColor::systemBlue()) +
            ";";
        if (action->style == UIAlertAction::Style::cancel) s += "font-weight:600;";
        if (!action->enabled) s += "opacity:0.35;";
        out += "<div role=\"button\"" + attrs(v, "alert-action") + (action->enabled ? "" : " aria-disabled=\"true\"") +
               " style=\"" + s + "\">" + escapeHtml(action->title) + "</div>";
        return;
    }
    if (const auto* stack = dynamic_cast<const UIStackView*>(&v)) {
        const bool vertical = stack->axis == UIStackView::Axis::vertical;
        std::string s =
            base + "display:flex;flex-direction:" + (vertical ? "column" : "row") + ";gap:" + px(stack->spacing) + ";";
        switch (stack->alignment) {
            case UIStackView::Alignment::fill: s += "align-items:stretch;"; break;
            case UIStackView::Alignment::leading: s += "align-items:flex-start;"; break;
            case UIStackView::Alignment::center: s += "align-items:center;"; break;
            case UIStackView::Alignment::trailing: s += "align-items:flex-end;"; break;
        }
        // Layout margins become padding only when the stack arranges relative to them.
        if (stack->isLayoutMarginsRelativeArrangement) s += "padding:" + box(stack->layoutMargins) + ";";
        std::string inner;
        const Parent childParent = vertical ? Parent::stackColumn : Parent::stackRow;
        // For equal distribution, each drawn child is wrapped in an equal-share box and drawn
        // there as a column item. No hairlines or width resistance apply between these children.
        if (stack->distribution == UIStackView::Distribution::fillEqually) {
            for (const auto& c : stack->arrangedSubviews()) {
                if (!rendered(*c)) continue;
                inner += "<div class=\"equal\" style=\"flex:1 1 0;min-width:0;display:flex;flex-direction:column;\">";
                view(*c, Parent::stackColumn, inner);
                inner += "</div>";
            }
        } else {
            children(v, childParent, inner);
        }
        out += "<div" + attrs(v, vertical ? "vstack" : "hstack") + " style=\"" + s + "\">" + inner + "</div>";
        return;
    }
    // Only the bottom content inset is drawn, as bottom padding; the other insets are not used.
    if (const auto* scroll = dynamic_cast<const UIScrollView*>(&v)) {
        std::string s = base + "display:flex;flex-direction:column;overflow-y:auto;";
        if (scroll->contentInset.bottom > 0) s += "padding-bottom:" + px(scroll->contentInset.bottom) + ";";
        std::string inner;
        children(v, Parent::column, inner);
        out += "<div" + attrs(v, "scroll") + " style=\"" + s + "\">" + inner + "</div>";
        return;
    }
    // A plain view or control: its subviews top to bottom at their edges.
    std::string s = base + "display:flex;flex-direction:column;";
    // Any disabled control is dimmed to 45 %; a plain view never is.
    if (const auto* c = dynamic_cast<const UIControl*>(&v); c && !c->enabled) s += "opacity:0.45;";
    std::string inner;
    children(v, Parent::column, inner);
    const bool control = dynamic_cast<const UIControl*>(&v) != nullptr;
    out += "<div" + std::string(control ? " role=\"button\"" : "") + attrs(v, control ? "control" : "view") +
           " style=\"" + s + "\">" + inner + "</div>";
}

// Writes each action as a row with a check mark column, its title and an optional glyph. Null
// action pointers are skipped. An inline submenu becomes a titled section with its own items,
// written recursively; any other submenu becomes a single row with a chevron.
void HtmlWriter::menu(const UIMenu& m, std::string& out) const {
    for (const auto& e : m.children) {
        if (const auto* a = std::get_if<std::shared_ptr<UIAction>>(&e)) {
            if (!*a) continue;
            const auto& action = **a;
            std::string s = "display:flex;gap:8px;padding:10px 14px;font-size:17px;border-top:0.5px solid " +
                            color(UIColor::separator()) + ";";
            if (action.destructive) s += "color:" + textColor(UIColor::systemRed()) + ";";
            if (action.disabled) s += "opacity:0.35;";
            out += "<div class=\"menu-action\" role=\"menuitem\"" +
                   std::string(action.state == UIAction::State::on ? " aria-checked=\"true\"" : "") +
                   (action.disabled ? " aria-disabled=\"true\"" : "") + " style=\"" + s +
                   "\"><span style=\"width:16px;\">" + (action.state == UIAction::State::on ? "✓" : "") +
                   "</span><span style=\"flex:1 1 0;\">" + escapeHtml(action.title) + "</span>" +
                   (action.image ? "<span>" + glyph(*action.image) + "</span>" : "") + "</div>";
        } else if (const auto& sub = std::get<std::shared_ptr<UIMenu>>(e)) {
            if (sub->displayInline) {
                out +=
                    "<div class=\"menu-section\" style=\"border-top:6px solid " + color(UIColor::separator()) + ";\">";
                if (!sub->title.empty()) {
                    out +=
                        "<div style=\"font-size:13px;padding:6px 14px;color:" + textColor(UIColor::secondaryLabel()) +
                        ";\">" + escapeHtml(sub->title) + "</div>";
                }
                menu(*sub, out);
                out += "</div>";
            } else {
                out +=
                    "<div class=\"menu-submenu\" style=\"display:flex;padding:10px "
                    "14px;font-size:17px;border-top:0.5px solid " +
                    color(UIColor::separator()) + ";\"><span style=\"flex:1 1 0;\">" + escapeHtml(sub->title) +
                    "</span><span>›</span></div>";
            }
        }
    }
}

// The dimming layer is written even when the controller's view is not loaded. For a loaded view,
// the 40 % black dim is pushed as a backdrop, so the panel or sheet composited over it gives the
// colour that text is checked against.
void HtmlWriter::presented(const UIViewController& c, const UIWindow& w, std::string& out) const {
    out += "<div class=\"dim\" style=\"position:absolute;inset:0;background:rgba(0,0,0,0.4);\"></div>";
    const auto& v = c.viewIfLoaded();
    if (!v) return;
    const Backdrop dim(*this, UIColor::black().withAlphaComponent(0.4));
    if (const auto* alert = dynamic_cast<const UIAlertController*>(&c)) {
        const bool light = style_ == UIUserInterfaceStyle::light;
        // The panel is nearly opaque (97 %); composited over the dim, it is the backdrop for the
        // title, message and actions.
        const Backdrop panel(*this, light ? UIColor::rgba(242 / 255.0, 242 / 255.0, 242 / 255.0, 0.97)
                                          : UIColor::rgba(37 / 255.0, 37 / 255.0, 37 / 255.0, 0.97));
        std::string inner =
            "<div style=\"padding:18px 16px 12px;text-align:center;display:flex;flex-direction:column;gap:6px;\">";
        if (!alert->title.empty()) {
            inner += "<div class=\"alert-title\" style=\"font-size:17px;font-weight:600;\">" +
                     escapeHtml(alert->title) + "</div>";
        }
        if (!alert->message.empty()) {
            inner += "<div class=\"alert-message\" style=\"font-size:13px;white-space:pre-wrap;\">" +
                     escapeHtml(alert->message) + "</div>";
        }
        for (const auto& f : alert->textFields()) view(*f, Parent::stackColumn, inner);
        inner += "</div>";
        // Exactly two actions sit side by side; any other count is stacked in a column.
        const bool sideBySide = alert->actions().size() == 2;
        inner += "<div style=\"display:flex;flex-direction:" + std::string(sideBySide ? "row" : "column") + ";\">";
        for (const auto& a : alert->actions()) view(*a, Parent::layers, inner);
        inner += "</div>";
        out +=
            "<div class=\"alert\" data-kind=\"Alert\" "
            "style=\"position:absolute;left:50%;top:50%;transform:translate(-50%,-50%);"
            "width:270px;border-radius:14px;overflow:hidden;background:" +
            std::string(light ? "rgba(242,242,242,0.97)" : "rgba(37,37,37,0.97)") +
            ";color:" + color(UIColor::label()) + ";\">" + inner + "</div>";
        return;
    }
    // A sheet is placed at its view's nominal frame, with only its top corners rounded.
    const CGRect frame = v->nominalFrame();
    std::string s = "position:absolute;left:" + px(frame.minX()) + ";top:" + px(frame.minY()) +
                    ";width:" + px(frame.size.width) + ";height:" + px(frame.size.height) +
                    ";display:flex;flex-direction:column;"
                    "overflow:hidden;border-radius:10px 10px 0 0;background:" +
                    color(v->backgroundColor, UIColor::systemGroupedBackground()) + ";";
    const Backdrop sheet(*this, v->backgroundColor.value_or(UIColor::systemGroupedBackground()));
    std::string inner;
    // A navigation controller draws its bar, then its top controller's loaded view. Any other
    // controller draws its own view's subviews.
    if (const auto* nav = dynamic_cast<const UINavigationController*>(&c)) {
        view(*nav->navigationBar(), Parent::column, inner);
        if (auto top = nav->topViewController(); top && top->viewIfLoaded())
            view(*top->viewIfLoaded(), Parent::column, inner);
    } else {
        children(*v, Parent::column, inner);
    }
    out += "<div class=\"sheet\" data-kind=\"" + escapeHtml(std::string(c.kindName())) + "\" style=\"" + s + "\">" +
           inner + "</div>";
    (void)w;
}

// .v min-width:0 lets every view's box shrink below its content's width inside a flex row, so long
// texts are cut rather than widening the phone.
constexpr const char* kStyle = R"CSS(
body { margin: 0; padding: 24px; background: #d1d1d6;
       font-family: -apple-system, system-ui, "Helvetica Neue", Helvetica, Arial, sans-serif; }
h1 { font-size: 18px; margin: 0 0 16px; }
h2 { font-size: 13px; margin: 0 0 10px; font-weight: 600; }
.schemes { display: flex; flex-wrap: wrap; gap: 32px; align-items: flex-start; }
.phone { position: relative; overflow: hidden; border-radius: 44px; box-shadow: 0 0 0 10px #1c1c1e;
         line-height: 1.25; }
.phone * { box-sizing: border-box; }
.v { min-width: 0; }
@media (max-width: 480px) {
  body { padding: 16px; }
  .schemes { gap: 24px; }
}
)CSS";

// A phone wider than the window (a phone's own, 360 px) is drawn smaller rather than cut or
// scrolled sideways; the room is the window less the margin on each side. A button's title that
// does not fit shrinks as far as its button lets it, then is cut in its middle when its button
// says so, whole characters at a time.
constexpr const char* kScript = R"JS(
(function () {
  function scalePhones() {
    var phones = Array.prototype.slice.call(document.querySelectorAll('.phone'));
    phones.forEach(function (p) { p.style.zoom = ''; });
    if (!phones.length) return;
    var margin = Math.min.apply(null, phones.map(function (p) { return p.getBoundingClientRect().left; }));
    var room = document.documentElement.clientWidth - 2 * margin;
    phones.forEach(function (p) {
      if (room > 0 && p.offsetWidth > room) p.style.zoom = String(room / p.offsetWidth);
    });
  }
  function characters(s) {
    if (window.Intl && Intl.Segmenter) return Array.from(new Intl.Segmenter().segment(s), function (x) { return x.segment; });
    return Array.from(s);
  }
  function overflows(e) { return e.scrollWidth > e.clientWidth + 0.5; }
  var titles = Array.prototype.slice.call(document.querySelectorAll('.phone .title[data-min-scale], .phone .title[data-truncate]'));
  var whole = titles.map(function (e) { return e.textContent; });
  var sizes = titles.map(function (e) { return e.style.fontSize; });
  function fit(e, i) {
    e.textContent = whole[i];
    e.style.fontSize = sizes[i];
    if (!overflows(e)) return;
    var size = parseFloat(getComputedStyle(e).fontSize);
    var least = size * Math.min(1, Number(e.getAttribute('data-min-scale') || 1));
    for (var s = size - 0.25; overflows(e) && s >= least - 0.001; s -= 0.25) e.style.fontSize = s + 'px';
    if (!overflows(e) || e.getAttribute('data-truncate') !== 'middle') return;
    var parts = characters(whole[i]), lo = 0, hi = parts.length - 1;
    function middle(n) {
      var head = Math.ceil(n / 2);
      return parts.slice(0, head).join('') + '…' + parts.slice(parts.length - (n - head)).join('');
    }
    while (lo < hi) {
      var mid = Math.ceil((lo + hi) / 2);
      e.textContent = middle(mid);
      if (overflows(e)) hi = mid - 1; else lo = mid;
    }
    e.textContent = middle(lo);
  }
  function layOut() { scalePhones(); titles.forEach(fit); }
  layOut();
  window.addEventListener('resize', layOut);
})();
)JS";

}  // namespace

// Writes the whole page: a heading and two phones, light then dark, each drawn by its own
// HtmlWriter. Within a phone, the root view's subviews are drawn in a column padded by the safe
// area. Presented controllers, the keyboard with its accessory bar and the open menu follow, in
// that order, so later layers paint over earlier ones.
std::string htmlPage(const UIWindow& window, std::string_view title) {
    const CGRect b = window.bounds();
    const UIEdgeInsets safe = window.safeAreaInsets();
    auto phone = [&](UIUserInterfaceStyle style, const char* name) {
        // A fresh writer per scheme starts with an empty backdrop stack, so nothing from the light
        // phone affects the dark one.
        const HtmlWriter w(style);
        std::string s = "<section class=\"scheme " + std::string(name) + "\"><h2>" + name + "</h2>";
        s += "<div class=\"phone\" data-scheme=\"" + std::string(name) + "\" style=\"width:" + px(b.size.width) +
             ";height:" + px(b.size.height) + ";color:" + w.color(UIColor::label()) +
             ";background:" + w.color(UIColor::systemBackground()) + ";color-scheme:" + name + ";\">";
        if (const auto& root = window.rootViewController(); root && root->viewIfLoaded()) {
            const auto& v = *root->viewIfLoaded();
            // Texts in the root are checked against the root's background, or the system
            // background when it has none.
            const HtmlWriter::Backdrop behind(w, v.backgroundColor.value_or(UIColor::systemBackground()));
            std::string inner;
            for (const auto& c : v.subviews()) w.view(*c, Parent::column, inner);
            s += "<div class=\"root\"" +
                 std::string(v.role.empty() ? "" : " data-role=\"" + escapeHtml(v.role) + "\"") +
                 " style=\"position:absolute;inset:0;display:flex;flex-direction:column;padding:" + box(safe) +
                 ";background:" + w.color(v.backgroundColor, UIColor::systemBackground()) + ";\">" + inner + "</div>";
        }
        // Presented controllers are drawn in the order the window lists them, so each one lies
        // over the ones before it.
        for (const auto& c : window.presentedViewControllers()) w.presented(*c, window, s);
        // The keyboard is drawn only when the window has a keyboard frame with a height above
        // zero.
        if (const auto& k = window.keyboardFrame(); k && k->size.height > 0) {
            s += "<div class=\"keyboard\" style=\"position:absolute;left:" + px(k->minX()) + ";top:" + px(k->minY()) +
                 ";width:" + px(k->size.width) + ";height:" + px(k->size.height) +
                 ";background:" + (style == UIUserInterfaceStyle::light ? "#d1d3d9" : "#2b2b2d") + ";\">";
            if (auto responder = window.firstResponder()) {
                std::shared_ptr<UIView> accessory;
                // Only a text field or text view first responder supplies an accessory view. The
                // accessory is drawn as a 44 px bar just above the keyboard (bottom:100%).
                if (const auto* f = dynamic_cast<const UITextField*>(responder.get()))
                    accessory = f->inputAccessoryView;
                if (const auto* t = dynamic_cast<const UITextView*>(responder.get())) accessory = t->inputAccessoryView;
                if (accessory) {
                    const HtmlWriter::Backdrop bar(w, UIColor::secondarySystemGroupedBackground());
                    std::string row;
                    for (const auto& c : accessory->subviews()) w.view(*c, Parent::layers, row);
                    s += "<div class=\"accessory\" style=\"position:absolute;left:0;right:0;bottom:100%;height:44px;"
                         "display:flex;align-items:center;padding:0 8px;background:" +
                         w.color(UIColor::secondarySystemGroupedBackground()) + ";\">" + row + "</div>";
                }
            }
            s += "</div>";
        }
        // An open menu is drawn last, over the keyboard and sheets. It is checked against its own
        // panel colour and capped at 60 % of the phone's height, scrolling beyond that.
        if (const auto& m = window.openedMenu(); m && m->menu) {
            const HtmlWriter::Backdrop panel(w, UIColor::secondarySystemGroupedBackground());
            std::string items;
            w.menu(*m->menu, items);
            s +=
                "<div class=\"menu\" role=\"menu\" style=\"position:absolute;left:40px;right:40px;bottom:120px;"
                "max-height:60%;overflow-y:auto;border-radius:13px;box-shadow:0 8px 40px rgba(0,0,0,0.35);background:" +
                w.color(UIColor::secondarySystemGroupedBackground()) + ";\">";
            if (!m->menu->title.empty()) {
                s += "<div class=\"menu-title\" style=\"font-size:13px;padding:8px 14px;color:" +
                     w.textColor(UIColor::secondaryLabel()) + ";\">" + escapeHtml(m->menu->title) + "</div>";
            }
            s += items + "</div>";
        }
        s += "</div></section>";
        return s;
    };

    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    // The title is escaped both for the document's title and for the heading.
    out += escapeHtml(title);
    out += "</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<h1>";
    out += escapeHtml(title);
    out += "</h1>\n<div class=\"schemes\">\n";
    out += phone(UIUserInterfaceStyle::light, "light");
    out += "\n";
    out += phone(UIUserInterfaceStyle::dark, "dark");
    out += "\n</div>\n<script>";
    out += kScript;
    out += "</script>\n</body>\n</html>\n";
    return out;
}

}  // namespace platform
