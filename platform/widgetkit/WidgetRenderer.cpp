/*
 * Turns a WidgetNode tree into a plain-text dump, one indented line per node, and into a
 * self-contained HTML page that shows the card in a light and a dark section. Both outputs word
 * relative dates with relativeTimeText, whose calendar sums the page script repeats so the times
 * keep counting in the browser. For the page, wantsWidth and wantsHeight decide which nodes grow,
 * flexItemStyle turns that into CSS for the parent's Axis, and htmlNode recurses, passing each
 * child the axis it sits on. opensFromWidget decides whether the tree's widget URL becomes a link.
 */
#include "platform/widgetkit/WidgetRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "platform/foundation/DateFormatter.h"
#include "platform/render/RenderText.h"

namespace platform {
namespace {

using render::escapeHtml;
using render::quoted;

std::string number(double v) { return render::formatNumber(v); }

// Seconds since 1970 with their milliseconds, for the page's script.
std::string epoch(double v) {
    // Non-finite times become 0, so the data attributes always hold a number the script can parse.
    // 1.5 prints as 1.500.
    if (!std::isfinite(v)) return "0";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// A date that the formatter rejects with std::domain_error still yields a dump line, instead of
// the exception leaving textDump.
std::string isoOrInvalid(double date) {
    try {
        return DateFormatter::formatISO8601(date);
    } catch (const std::domain_error&) {
        return "invalid-date";
    }
}

// Gives the vertical word followed by the capitalised horizontal word, leaving out center. Top
// with leading gives topLeading, center with trailing gives trailing, top with center gives top,
// and both centred give center.
std::string frameAlignmentName(const FrameAlignment& a) {
    const std::string h = a.horizontal == HorizontalAlignment::leading    ? "Leading"
                          : a.horizontal == HorizontalAlignment::trailing ? "Trailing"
                                                                          : "";
    const std::string v = a.vertical == VerticalAlignment::top      ? "top"
                          : a.vertical == VerticalAlignment::bottom ? "bottom"
                                                                    : "";
    if (v.empty() && h.empty()) return "center";
    if (v.empty()) return h == "Leading" ? "leading" : "trailing";
    return v + h;
}

// Writes one line for n, indented two spaces per depth, then recurses into the children one level
// deeper. The kind-specific part comes first, then each set modifier in a fixed order, so equal
// trees dump equal text.
void dumpNode(const WidgetNode& n, int depth, double ref, std::string& out) {
    using K = WidgetNode::Kind;
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    switch (n.kind) {
        case K::group: line += "Group"; break;
        case K::vstack:
            line += "VStack(alignment: " + rawValue(n.horizontalAlignment);
            if (n.spacing) line += ", spacing: " + number(*n.spacing);
            line += ")";
            break;
        case K::hstack:
            line += "HStack(alignment: " + rawValue(n.verticalAlignment);
            if (n.spacing) line += ", spacing: " + number(*n.spacing);
            line += ")";
            break;
        case K::zstack: line += "ZStack"; break;
        case K::spacer:
            line += "Spacer";
            if (n.minLength) line += "(minLength: " + number(*n.minLength) + ")";
            break;
        case K::text:
            // A localized text shows its key, and adds the filled-in text only when it differs, so
            // a key used without an argument prints once.
            if (n.localizationKey) {
                line += "Text(localized: " + quoted(*n.localizationKey) + ")";
                if (*n.localizationKey != n.text) line += " " + quoted(n.text);
            } else {
                line += "Text(" + quoted(n.text) + ")";
            }
            break;
        case K::relativeDate:
            // The ISO form shows the exact moment, and the quoted part shows what the card reads
            // at ref.
            line += "Text(" + isoOrInvalid(n.date) + ", style: relative) " +
                    quoted(WidgetRenderer::relativeTimeText(n.date, ref));
            break;
        case K::circle:
            line += "Circle.strokeBorder(" + rawValue(n.strokeColor.value_or(ColorToken::primary)) +
                    ", lineWidth: " + number(n.strokeWidth) + ")";
            break;
    }
    if (n.textStyle) line += " font=" + rawValue(*n.textStyle);
    if (n.weight) line += " weight=" + rawValue(*n.weight);
    if (n.foreground) line += " foreground=" + rawValue(*n.foreground);
    if (n.maxLines) line += " lineLimit=" + std::to_string(*n.maxLines);
    if (n.identity) line += " id=" + quoted(*n.identity);
    if (n.frame) {
        line += " frame(";
        if (n.frame->maxWidthInfinity) line += "maxWidth: infinity, ";
        if (n.frame->maxHeightInfinity) line += "maxHeight: infinity, ";
        line += "alignment: " + frameAlignmentName(n.frame->alignment) + ")";
    }
    if (n.padded) line += " padding";
    if (n.colorSchemeOverride) line += " colorScheme=" + rawValue(*n.colorSchemeOverride);
    if (n.tapURL) line += " widgetURL=" + quoted(*n.tapURL);
    if (n.background) line += " containerBackground=" + rawValue(*n.background);
    out += line;
    out += '\n';
    for (const auto& c : n.children) dumpNode(c, depth + 1, ref, out);
}

// ---- HTML

// Whether a node grows to fill the width / height its parent offers, the way flexible
// spacers, infinite frames and shapes make a stack grow.
bool wantsWidth(const WidgetNode& n);
bool wantsHeight(const WidgetNode& n);

// Decides whether any child of n makes it grow in one direction. A spacer counts only when n lays
// out along that direction, which is hstack for width and vstack for height, so a Spacer makes a
// VStack tall but not wide. Any other child counts if it wants the direction itself, which
// recurses. An HStack holding a Spacer therefore makes the VStack that contains it want width too.
bool childrenWant(const WidgetNode& n, bool (*want)(const WidgetNode&), WidgetNode::Kind axis) {
    for (const auto& c : n.children) {
        if (c.kind == WidgetNode::Kind::spacer) {
            if (n.kind == axis) return true;
        } else if (want(c)) {
            return true;
        }
    }
    return false;
}

// Infinite frames, circles and spacers always want to grow; any other node wants width only
// through its children.
bool wantsWidth(const WidgetNode& n) {
    if (n.frame && n.frame->maxWidthInfinity) return true;
    if (n.kind == WidgetNode::Kind::circle || n.kind == WidgetNode::Kind::spacer) return true;
    return childrenWant(n, wantsWidth, WidgetNode::Kind::hstack);
}

bool wantsHeight(const WidgetNode& n) {
    if (n.frame && n.frame->maxHeightInfinity) return true;
    if (n.kind == WidgetNode::Kind::circle || n.kind == WidgetNode::Kind::spacer) return true;
    return childrenWant(n, wantsHeight, WidgetNode::Kind::vstack);
}

// ring: the layers over a circle, kept to the square inside it, as a circular card is read.
enum class Axis { column, row, layers, ring };

// Builds the sizing CSS for n as an item of its parent. In a column, a node that wants height gets
// flex:1 1 0 to share the leftover height, and one that wants width stretches across. In a row the
// two roles swap. In layers and rings every child takes grid cell 1/1, so all of them overlap, and
// each stretches on the axes it wants.
std::string flexItemStyle(const WidgetNode& n, Axis parent) {
    const bool w = wantsWidth(n);
    const bool h = wantsHeight(n);
    std::string s;
    switch (parent) {
        case Axis::column:
            if (h) s += "flex:1 1 0;";
            if (w) s += "align-self:stretch;";
            break;
        case Axis::row:
            if (w) s += "flex:1 1 0;";
            if (h) s += "align-self:stretch;";
            break;
        case Axis::layers:
            s += "grid-area:1/1;";
            if (w) s += "justify-self:stretch;";
            if (h) s += "align-self:stretch;";
            break;
        case Axis::ring:
            // The square inside the circle (its side is the diameter over the square root of
            // two): lines that wrap there stay inside the ring, centred as the ring is.
            s += "grid-area:1/1;max-width:70.7%;max-height:70.7%;overflow:hidden;text-align:center;";
            if (w) s += "justify-self:stretch;";
            if (h) s += "align-self:stretch;";
            break;
    }
    return s;
}

std::string cssAlign(HorizontalAlignment a) {
    return a == HorizontalAlignment::leading    ? "flex-start"
           : a == HorizontalAlignment::trailing ? "flex-end"
                                                : "center";
}

std::string cssAlign(VerticalAlignment a) {
    return a == VerticalAlignment::top ? "flex-start" : a == VerticalAlignment::bottom ? "flex-end" : "center";
}

// Semantic tokens become CSS variables, so their value comes from the nearest scheme class. Black
// and clear are fixed in both schemes.
std::string colorVar(ColorToken c) {
    switch (c) {
        case ColorToken::primary: return "var(--primary)";
        case ColorToken::secondary: return "var(--secondary)";
        case ColorToken::quaternary: return "var(--quaternary)";
        case ColorToken::black: return "#000";
        case ColorToken::clear: return "transparent";
    }
    return "var(--primary)";
}

// The font size comes from the style, body by default. An explicit weight is written after it and
// so overrides the 600 a headline carries. A maxLines of zero or less takes the one-line branch.
std::string textStyle(const WidgetNode& n) {
    std::string s;
    switch (n.textStyle.value_or(TextStyle::body)) {
        case TextStyle::body: s += "font-size:17px;"; break;
        case TextStyle::headline: s += "font-size:17px;font-weight:600;"; break;
        case TextStyle::subheadline: s += "font-size:15px;"; break;
        case TextStyle::caption: s += "font-size:12px;"; break;
        case TextStyle::caption2: s += "font-size:11px;"; break;
    }
    if (n.weight) s += n.weight == FontWeight::semibold ? "font-weight:600;" : "font-weight:400;";
    if (n.foreground) s += "color:" + colorVar(*n.foreground) + ";";
    // A text keeps its line breaks and blanks, as it does on the platform and in the text dump.
    if (n.maxLines && *n.maxLines <= 1) {
        // One line: what follows a line break is shortened away like the rest (max-height
        // holds one line, line-height being 1.2 of the font's size).
        s += "white-space:pre;overflow:hidden;text-overflow:ellipsis;max-height:1.2em;";
    } else if (n.maxLines) {
        // A word longer than the line breaks where it must rather than running out of sight.
        s += "white-space:pre-wrap;display:-webkit-box;-webkit-box-orient:vertical;overflow:hidden;"
             "overflow-wrap:anywhere;-webkit-line-clamp:" +
             std::to_string(*n.maxLines) + ";";
    } else {
        s += "white-space:pre-wrap;";
    }
    return s;
}

// Declared ahead because htmlChildren and htmlNode call each other.
void htmlNode(const WidgetNode& n, Axis parent, double ref, std::string& out);

// A group passes its parent's axis here, so its children size themselves as the parent's own
// items.
void htmlChildren(const WidgetNode& n, Axis axis, double ref, std::string& out) {
    for (const auto& c : n.children) htmlNode(c, axis, ref, out);
}

// Emits the element for n. The parent's item style goes on the outermost element: on the frame
// wrapper when there is a frame, where own is then cleared, and otherwise on the node itself.
// Padding and background always go on the node inside the frame, so a padded node with a frame is
// inset within the filled area.
void htmlNode(const WidgetNode& n, Axis parent, double ref, std::string& out) {
    using K = WidgetNode::Kind;
    const std::string item = flexItemStyle(n, parent);
    // An appearance override re-defines the palette for everything inside the node.
    const std::string scheme = n.colorSchemeOverride ? " colorscheme-" + rawValue(*n.colorSchemeOverride) : "";
    // The identity appears only as an escaped data-id attribute.
    std::string attrs;
    if (n.identity) attrs += " data-id=\"" + escapeHtml(*n.identity) + "\"";

    // A filling frame is a box of its own that places the node inside it.
    std::string frameClose;
    std::string own = item;
    if (n.frame) {
        out += "<div class=\"frame\" style=\"" + item + "display:flex;flex-direction:column;" +
               "align-items:" + cssAlign(n.frame->alignment.horizontal) + ";" +
               "justify-content:" + cssAlign(n.frame->alignment.vertical) + ";\">";
        frameClose = "</div>";
        own.clear();
    }
    if (n.padded) own += "padding:16px;";
    if (n.background) own += "background:" + colorVar(*n.background) + ";";

    switch (n.kind) {
        // display:contents removes the group's own box, so its children lay out as direct items of
        // the parent. The item style, padding and background in own are not written for a group.
        case K::group:
            out += "<div class=\"group" + scheme + "\"" + attrs + " style=\"display:contents;\">";
            htmlChildren(n, parent, ref, out);
            out += "</div>";
            break;
        case K::vstack: {
            // The spacing is a gap of its own between the items, which gives way before the items
            // do: a card that holds more rows than its height fits draws them all whole, closer.
            const std::string gap = "<div class=\"gap\" style=\"flex:0 1 " + number(n.spacing.value_or(8)) +
                                    "px;min-height:" + number(std::min(2.0, n.spacing.value_or(8))) + "px;\"></div>";
            out += "<div class=\"vstack" + scheme + "\"" + attrs + " style=\"" + own +
                   "display:flex;flex-direction:column;align-items:" + cssAlign(n.horizontalAlignment) + ";\">";
            // Gaps go only between children, never before the first. With spacing 8 each gap is
            // 8px and can shrink to 2px; with spacing 1 it is 1px and cannot shrink.
            for (std::size_t i = 0; i < n.children.size(); ++i) {
                if (i > 0) out += gap;
                htmlNode(n.children[i], Axis::column, ref, out);
            }
            out += "</div>";
            break;
        }
        case K::hstack:
            out += "<div class=\"hstack" + scheme + "\"" + attrs + " style=\"" + own +
                   "display:flex;flex-direction:row;align-items:" + cssAlign(n.verticalAlignment) +
                   ";gap:" + number(n.spacing.value_or(8)) + "px;\">";
            htmlChildren(n, Axis::row, ref, out);
            out += "</div>";
            break;
        case K::zstack: {
            out += "<div class=\"zstack" + scheme + "\"" + attrs + " style=\"" + own +
                   "display:grid;place-items:center;\">";
            // When a circle is among the layers, every other layer is kept to the ring's inner
            // square, while the circle stays a plain layer that fills the cell.
            const bool ring = std::any_of(n.children.begin(), n.children.end(),
                                          [](const WidgetNode& c) { return c.kind == K::circle; });
            for (const auto& c : n.children) {
                htmlNode(c, ring && c.kind != K::circle ? Axis::ring : Axis::layers, ref, out);
            }
            out += "</div>";
            break;
        }
        // The minimum length, 8 by default, applies only along the parent's direction; as a layer
        // a spacer has no minimum. Its growth comes from flexItemStyle, because spacers always
        // want both directions.
        case K::spacer: {
            const std::string len = number(n.minLength.value_or(8)) + "px";
            std::string dim = parent == Axis::row      ? "min-width:" + len + ";"
                              : parent == Axis::column ? "min-height:" + len + ";"
                                                       : "";
            out += "<div class=\"spacer" + scheme + "\"" + attrs + " style=\"" + own + dim + "\"></div>";
            break;
        }
        case K::text:
            // A text takes its direction from its first strong character (a Hebrew title reads from
            // the right), and the page's script shortens what does not fit at its logical end.
            out += "<span class=\"text" + scheme + "\"" + attrs + " dir=\"auto\" style=\"" + own + textStyle(n) +
                   "\">" + escapeHtml(n.text) + "</span>";
            break;
        // data-date lets the script rewrite the text every second. The first text is worded at
        // ref, so the page reads right before the script runs.
        case K::relativeDate:
            // Short and changing every second: it keeps its width and the neighbours give way.
            out += "<span class=\"text relative" + scheme + "\"" + attrs + " data-date=\"" + epoch(n.date) +
                   "\" style=\"" + own + "flex-shrink:0;" + textStyle(n) + "\">" +
                   escapeHtml(WidgetRenderer::relativeTimeText(n.date, ref)) + "</span>";
            break;
        // With box-sizing border-box the stroke is drawn inside the filled box rather than added
        // to its size, and the 50% radius makes the box round.
        case K::circle:
            out += "<div class=\"circle" + scheme + "\"" + attrs + " style=\"" + own +
                   "box-sizing:border-box;border-radius:50%;border:" + number(n.strokeWidth) + "px solid " +
                   colorVar(n.strokeColor.value_or(ColorToken::primary)) + ";width:100%;height:100%;\"></div>";
            break;
    }
    out += frameClose;
}

// Page stylesheet. The scheme classes define the --primary, --secondary and --quaternary variables
// that colorVar refers to, and a colorscheme-light or colorscheme-dark class set by an override
// redefines them for its subtree. min-width:0 on widget descendants lets flex items shrink below
// their content so the script can shorten texts. VStack children other than gaps, spacers and
// frames do not shrink, so the gaps give way first.
constexpr const char* kStyle = R"CSS(
:root { color-scheme: light dark; }
body { margin: 0; padding: 24px; background: #e5e5ea; color: #1c1c1e;
       font-family: -apple-system, system-ui, "Helvetica Neue", Helvetica, Arial, sans-serif; }
h1 { font-size: 18px; margin: 0 0 16px; }
h2 { font-size: 13px; margin: 0 0 10px; font-weight: 600; }
.schemes { display: flex; flex-wrap: wrap; gap: 24px; align-items: flex-start; }
.scheme { border-radius: 16px; padding: 16px; }
.scheme.light, .colorscheme-light {
  --primary: #000; --secondary: rgba(60,60,67,0.6); --quaternary: rgba(60,60,67,0.18); }
.scheme.dark, .colorscheme-dark {
  --primary: #fff; --secondary: rgba(235,235,245,0.6); --quaternary: rgba(235,235,245,0.16); }
.scheme.light { background: #f2f2f7; color: #000; }
.scheme.dark { background: #1c1c1e; color: #fff; }
.colorscheme-light { color-scheme: light; color: var(--primary); }
.colorscheme-dark { color-scheme: dark; color: var(--primary); }
.scheme.light .stage.accessory { background: linear-gradient(160deg, #dfe7f3, #b7c7de); }
.scheme.dark .stage.accessory { background: linear-gradient(160deg, #2b3a52, #141b26); }
.stage { padding: 16px; border-radius: 12px; display: inline-block; }
.widget { display: flex; flex-direction: column; align-items: center; justify-content: center;
          box-sizing: border-box; overflow: hidden; color: var(--primary); text-decoration: none;
          line-height: 1.2; font-size: 17px; }
.widget * { box-sizing: border-box; min-width: 0; max-width: 100%; }
.widget > * { min-height: 0; }
.widget .vstack > :not(.gap):not(.spacer):not(.frame) { flex-shrink: 0; }
.widget.systemExtraLarge { line-height: 1.1; }
.widget.system { border-radius: 22px; }
.widget.accessoryCircular { border-radius: 50%; }
.widget.accessoryRectangular { border-radius: 10px; }
@media (max-width: 480px) {
  body { padding: 12px; }
  .scheme { padding: 10px; }
  .stage { padding: 8px; }
}
)CSS";

// Keeps relative dates counting from the moment the page was rendered, with the same wording
// as the renderer.
constexpr const char* kScript = R"JS(
(function () {
  var ref = Number(document.body.getAttribute('data-reference'));
  var opened = Date.now();
  function unit(n, one, many) { return n + ' ' + (n === 1 ? one : many); }
  function floorDiv(a, b) { return Math.floor(a / b); }
  function civil(z) {
    z += 719468;
    var era = floorDiv(z, 146097), doe = z - era * 146097;
    var yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
    var doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
    var mp = Math.floor((5 * doy + 2) / 153);
    var m = mp < 10 ? mp + 3 : mp - 9;
    return {y: yoe + era * 400 + (m <= 2 ? 1 : 0), m: m, d: doy - Math.floor((153 * mp + 2) / 5) + 1};
  }
  function daysFrom(y, m, d) {
    y -= m <= 2 ? 1 : 0;
    var era = floorDiv(y, 400), yoe = y - era * 400;
    var doy = Math.floor((153 * (m > 2 ? m - 3 : m + 9) + 2) / 5) + d - 1;
    return era * 146097 + yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy - 719468;
  }
  function monthDays(y, m) {
    var leap = (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
    return m === 2 && leap ? 29 : [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1];
  }
  function addMonths(t, n) {
    var days = floorDiv(t, 86400), tod = t - days * 86400, c = civil(days);
    var total = c.y * 12 + (c.m - 1) + n, y = floorDiv(total, 12), m = total - y * 12 + 1;
    return daysFrom(y, m, Math.min(c.d, monthDays(y, m))) * 86400 + tod;
  }
  function span(d, date, now) {
    if (d < 60) return d + ' sec';
    if (d < 3600) { var m = Math.floor(d / 60), s = d % 60; return m + ' min' + (s ? ', ' + s + ' sec' : ''); }
    if (d < 86400) { var h = Math.floor(d / 3600), mi = Math.floor(d % 3600 / 60); return h + ' hr' + (mi ? ', ' + mi + ' min' : ''); }
    if (d < 604800) { var dy = Math.floor(d / 86400), hr = Math.floor(d % 86400 / 3600); return unit(dy, 'day', 'days') + (hr ? ', ' + hr + ' hr' : ''); }
    var earlier = Math.floor(Math.max(-1e14, Math.min(1e14, Math.min(date, now)))), later = earlier + d;
    var from = civil(floorDiv(earlier, 86400)), to = civil(floorDiv(later, 86400));
    var months = (to.y - from.y) * 12 + (to.m - from.m);
    if (months > 0 && addMonths(earlier, months) > later) months--;
    if (months >= 12) { var mo = months % 12; return Math.floor(months / 12) + ' yr' + (mo ? ', ' + mo + ' mo' : ''); }
    if (months >= 1) { var rest = Math.floor((later - addMonths(earlier, months)) / 86400); return months + ' mo' + (rest ? ', ' + unit(rest, 'day', 'days') : ''); }
    var w = Math.floor(d / 604800), rd = Math.floor(d % 604800 / 86400);
    return w + ' wk' + (rd ? ', ' + unit(rd, 'day', 'days') : '');
  }
  function text(date, now) {
    var d = Math.floor(Math.min(Math.abs(now - date), 1e15));
    return (date > now && d >= 1 ? 'in ' : '') + span(d, date, now);
  }
  // A text that does not fit is cut at its logical end with an ellipsis, whole characters at a
  // time, as the platform truncates: its start stays visible in either direction, where the
  // browser's own ellipsis would cut whatever runs past the right-hand edge.
  function characters(s) {
    if (window.Intl && Intl.Segmenter) return Array.from(new Intl.Segmenter().segment(s), function (x) { return x.segment; });
    return Array.from(s);
  }
  function overflows(e) { return e.scrollWidth > e.clientWidth + 0.5 || e.scrollHeight > e.clientHeight + 0.5; }
  function fit(e) {
    if (!overflows(e)) return;
    var parts = characters(e.textContent), lo = 0, hi = parts.length - 1;
    function shortened(n) { return parts.slice(0, n).join('').replace(/\s+$/, '') + '\u2026'; }
    while (lo < hi) {
      var mid = Math.ceil((lo + hi) / 2);
      e.textContent = shortened(mid);
      if (overflows(e)) hi = mid - 1; else lo = mid;
    }
    e.textContent = shortened(lo);
  }
  // A card wider than the window (a phone's, 360 px) is drawn smaller rather than cut, so that
  // its times at the right stay in view; the room is the window less the margins on each side.
  function scaleCards() {
    var cards = Array.prototype.slice.call(document.querySelectorAll('.widget'));
    cards.forEach(function (w) { w.style.zoom = ''; });
    if (!cards.length) return;
    var margin = Math.min.apply(null, cards.map(function (w) { return w.getBoundingClientRect().left; }));
    var room = document.documentElement.clientWidth - 2 * margin;
    cards.forEach(function (w) {
      if (room > 0 && w.offsetWidth > room) w.style.zoom = String(room / w.offsetWidth);
    });
  }
  // Shortened from their whole text each time: a relative time that grows takes room from them.
  var texts = Array.prototype.slice.call(document.querySelectorAll('.text:not(.relative)'));
  var whole = texts.map(function (e) { return e.textContent; });
  function fitAll() {
    texts.forEach(function (e, i) { e.textContent = whole[i]; });
    texts.forEach(fit);
  }
  scaleCards();
  fitAll();
  window.addEventListener('resize', function () { scaleCards(); fitAll(); });
  setInterval(function () {
    var now = ref + (Date.now() - opened) / 1000;
    document.querySelectorAll('.relative[data-date]').forEach(function (e) {
      e.textContent = text(Number(e.getAttribute('data-date')), now);
    });
    fitAll();
  }, 1000);
})();
)JS";

}  // namespace

namespace {

// Calendar arithmetic on whole seconds since 1970 in UTC, on the proleptic Gregorian calendar
// (the page's script does the same sums).
struct CivilDate {
    std::int64_t year;
    int month;  // 1...12
    int day;    // 1...31
};

// Division that rounds toward negative infinity, where C++ division rounds toward zero.
// floorDiv(-1, 86400) is -1, so one second before 1970 falls on the previous day, while -1 / 86400
// would give 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Converts days since 1970-01-01 to a date by splitting into 400-year eras of 146097 days. The
// year runs from March internally (mp 0 is March), which is why January and February add one to
// the year at the end. civilFromDays(0) is 1970-01-01.
CivilDate civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Inverse of civilFromDays: daysFromCivil(1970, 1, 1) is 0 and (1970, 1, 2) is 1. The month must
// be 1 to 12, and the day is not checked against the month's length.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Gregorian leap rule. m must be 1 to 12, since it indexes the table.
int daysInMonth(std::int64_t y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// t moved on by n calendar months, the day kept where the month has it (31 January and one
// month is the last day of February).
std::int64_t addingMonths(std::int64_t t, std::int64_t n) {
    // Splits t into a day and a time of day, counts months from year zero, and rebuilds the date,
    // keeping the time of day. For example, 31 January 1970 at noon plus 1 month is 28 February at
    // noon, and minus 1 month is 31 December 1969 at noon.
    const std::int64_t days = floorDiv(t, 86400);
    const std::int64_t timeOfDay = t - days * 86400;
    const CivilDate c = civilFromDays(days);
    const std::int64_t total = c.year * 12 + (c.month - 1) + n;
    const std::int64_t year = floorDiv(total, 12);
    const int month = static_cast<int>(total - year * 12 + 1);
    const int day = std::min(c.day, daysInMonth(year, month));
    return daysFromCivil(year, month, day) * 86400 + timeOfDay;
}

}  // namespace

// Describes the distance in whole seconds, floored, with the largest unit that fits plus the next
// smaller unit when that is non-zero. 3725 seconds gives "1 hr, 2 min", and 90 seconds in the
// future gives "in 1 min, 30 sec". Less than a second ahead counts as zero and gets no "in". From
// a week on, months and years are calendar months counted from the earlier moment. The page
// script's text function uses the same wording.
std::string WidgetRenderer::relativeTimeText(double date, double referenceTime) {
    const double diff = std::fabs(referenceTime - date);
    // NaN or an infinity in either time gives a dash instead of a count.
    if (!std::isfinite(diff)) return "—";
    // Beyond about 30 million years the count stops; no real feed reaches it.
    const auto d = static_cast<std::int64_t>(std::floor(std::fmin(diff, 1e15)));
    const std::string ahead = date > referenceTime && d >= 1 ? "in " : "";
    auto days = [](std::int64_t n) { return std::to_string(n) + (n == 1 ? " day" : " days"); };
    if (d < 60) return ahead + std::to_string(d) + " sec";
    if (d < 3600) {
        const auto s = d % 60;
        return ahead + std::to_string(d / 60) + " min" + (s ? ", " + std::to_string(s) + " sec" : "");
    }
    if (d < 86400) {
        const auto m = d % 3600 / 60;
        return ahead + std::to_string(d / 3600) + " hr" + (m ? ", " + std::to_string(m) + " min" : "");
    }
    if (d < 604800) {
        const auto h = d % 86400 / 3600;
        return ahead + days(d / 86400) + (h ? ", " + std::to_string(h) + " hr" : "");
    }
    // Whole calendar months from the earlier moment (kept within a few million years of 1970,
    // where the sums stay exact) to the later one.
    const double earlierDate = std::fmin(date, referenceTime);
    // Clamping to ±1e14, with d capped at 1e15, keeps earlier + d and every day count well inside
    // int64.
    const auto earlier = static_cast<std::int64_t>(std::floor(std::fmax(-1e14, std::fmin(1e14, earlierDate))));
    const std::int64_t later = earlier + d;
    const CivilDate from = civilFromDays(floorDiv(earlier, 86400));
    const CivilDate to = civilFromDays(floorDiv(later, 86400));
    // Counts months from the calendar fields, then takes one off if adding them to earlier
    // overshoots later. For 31 January to 15 February the count is 1, but 31 January plus one
    // month is 28 February, past 15 February, so it drops to 0 and the result is "2 wk, 1 day".
    std::int64_t months = (to.year - from.year) * 12 + (to.month - from.month);
    if (months > 0 && addingMonths(earlier, months) > later) --months;
    if (months >= 12) {
        const auto m = months % 12;
        return ahead + std::to_string(months / 12) + " yr" + (m ? ", " + std::to_string(m) + " mo" : "");
    }
    if (months >= 1) {
        // Whole days left after the whole months. From 10 March 12:00 to 25 April 18:00 this gives
        // 15, so the text is "1 mo, 15 days".
        const auto rest = (later - addingMonths(earlier, months)) / 86400;
        return ahead + std::to_string(months) + " mo" + (rest ? ", " + days(rest) : "");
    }
    // At least a week but under one calendar month: whole weeks, then the leftover days.
    const auto rd = d % 604800 / 86400;
    return ahead + std::to_string(d / 604800) + " wk" + (rd ? ", " + days(rd) : "");
}

// A bare root group is not printed itself. Its children are dumped at depth 0, so a view wrapped
// in group() dumps the same as its children alone. The bare test checks the same fields as
// appendFlattened.
std::string WidgetRenderer::textDump(const WidgetNode& root, double referenceTime) {
    std::string out;
    if (root.kind == WidgetNode::Kind::group && !root.padded && !root.frame && !root.tapURL && !root.background &&
        !root.identity && !root.colorSchemeOverride) {
        for (const auto& c : root.children) dumpNode(c, 0, referenceTime, out);
    } else {
        dumpNode(root, 0, referenceTime, out);
    }
    return out;
}

bool WidgetRenderer::opensFromWidget(std::string_view url, const std::vector<std::string>& appURLSchemes) {
    // The scheme as RFC 3986 spells it, from the first character: a browser ignores blanks and
    // controls around and inside a scheme, so anything of the kind makes it no link at all.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::string scheme;
    std::size_t i = 0;
    for (; i < url.size() && url[i] != ':'; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(other && i > 0)) return false;
        scheme += lower(c);
    }
    if (i == url.size() || scheme.empty()) return false;
    if (scheme == "http" || scheme == "https") return true;
    for (const auto& own : appURLSchemes) {
        std::string ownLower;
        for (char c : own) ownLower += lower(c);
        if (ownLower == scheme) return true;
    }
    return false;
}

// The card markup is built once and placed in both the light and the dark section, whose scheme
// classes set the colour variables. The card is wrapped in a link only when the tree's widget URL
// passes opensFromWidget. A refused non-empty URL is printed as text under the card instead. The
// reference time goes on body for the script.
std::string WidgetRenderer::html(const WidgetNode& root, WidgetFamily family, double referenceTime,
                                 std::string_view title, const std::vector<std::string>& appURLSchemes) {
    const WidgetSize size = displaySize(family);
    const bool accessory = isAccessoryFamily(family);
    const auto url = root.findWidgetURL();
    const bool linked = url && opensFromWidget(*url, appURLSchemes);

    std::string card;
    // The root is rendered as an item of a column, matching the .widget box, which the stylesheet
    // makes a centred flex column.
    htmlNode(root, Axis::column, referenceTime, card);

    auto widget = [&](const char* scheme) {
        std::string s = "<section class=\"scheme " + std::string(scheme) + "\"><h2>" + scheme +
                        "</h2><div class=\"stage" + (accessory ? " accessory" : "") + "\">";
        // Only non-accessory families get the system class, which gives the 22px corner radius;
        // the accessory classes carry their own radii.
        const std::string cls = "widget " + rawValue(family) + (accessory ? "" : " system");
        const std::string style = "width:" + number(size.width) + "px;height:" + number(size.height) + "px;";
        if (linked) {
            s += "<a class=\"" + cls + "\" href=\"" + escapeHtml(*url) + "\" style=\"" + style + "\">" + card + "</a>";
        } else {
            s += "<div class=\"" + cls + "\" style=\"" + style + "\">" + card + "</div>";
        }
        s += "</div>";
        if (url && !url->empty() && !linked) {
            s += "<p class=\"inert-link\" style=\"font-size:12px;margin:10px 0 0;overflow-wrap:anywhere;max-width:" +
                 number(size.width + 32) + "px;\">Widget URL, not linked: <code>" + escapeHtml(*url) + "</code></p>";
        }
        s += "</section>";
        return s;
    };

    std::string out;
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    out += escapeHtml(title);
    out += "</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body data-reference=\"" + epoch(referenceTime) + "\">\n<h1>";
    out += escapeHtml(title);
    out += "</h1>\n<div class=\"schemes\">\n";
    out += widget("light");
    out += "\n";
    out += widget("dark");
    out += "\n</div>\n<script>";
    out += kScript;
    out += "</script>\n</body>\n</html>\n";
    return out;
}

}  // namespace platform
