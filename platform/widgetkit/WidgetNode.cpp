/*
 * Builds and queries the WidgetNode tree. The static builders each create one kind of node. Stacks
 * and groups pass their children through appendFlattened, so a bare group never survives as a
 * child. Each modifier copies the whole node, children included, and sets one field, so a chain
 * like verbatim(...).font(...).lineLimit(...) makes a new value at every step. The rawValue
 * functions give the names the text dump prints. The find and visibleTexts queries walk the
 * finished tree depth first, each node before its children.
 */
#include "platform/widgetkit/WidgetNode.h"

#include <string_view>

#include "platform/foundation/Text.h"
#include "platform/widgetkit/WidgetRenderer.h"

namespace platform {

// Returns the enumerator's name. The return after the switch is reached only for a value outside
// the listed enumerators, such as one cast from an integer, and it then gives the default. The
// other rawValue overloads follow the same pattern, each with its own fallback.
std::string rawValue(HorizontalAlignment a) {
    switch (a) {
        case HorizontalAlignment::leading: return "leading";
        case HorizontalAlignment::center: return "center";
        case HorizontalAlignment::trailing: return "trailing";
    }
    return "center";
}

std::string rawValue(VerticalAlignment a) {
    switch (a) {
        case VerticalAlignment::top: return "top";
        case VerticalAlignment::center: return "center";
        case VerticalAlignment::bottom: return "bottom";
    }
    return "center";
}

std::string rawValue(TextStyle s) {
    switch (s) {
        case TextStyle::body: return "body";
        case TextStyle::headline: return "headline";
        case TextStyle::subheadline: return "subheadline";
        case TextStyle::caption: return "caption";
        case TextStyle::caption2: return "caption2";
    }
    return "body";
}

std::string rawValue(FontWeight w) {
    switch (w) {
        case FontWeight::regular: return "regular";
        case FontWeight::semibold: return "semibold";
    }
    return "regular";
}

std::string rawValue(ColorToken c) {
    switch (c) {
        case ColorToken::primary: return "primary";
        case ColorToken::secondary: return "secondary";
        case ColorToken::quaternary: return "quaternary";
        case ColorToken::black: return "black";
        case ColorToken::clear: return "clear";
    }
    return "primary";
}

std::string rawValue(ColorScheme s) {
    switch (s) {
        case ColorScheme::light: return "light";
        case ColorScheme::dark: return "dark";
    }
    return "light";
}

namespace {

// Moves each child into out, in order, and consumes children. A bare group is replaced recursively
// by its own children, so group(group(a, b), c) inside a stack yields a, b, c. A group that
// carries an id, padding, a frame, a URL, a background or a scheme stays a node, because
// dissolving it would drop those modifiers.
void appendFlattened(std::vector<WidgetNode>& out, std::vector<WidgetNode>&& children) {
    for (auto& child : children) {
        // A bare group (no modifiers of its own) dissolves into the stack that holds it.
        if (child.kind == WidgetNode::Kind::group && !child.identity && !child.padded && !child.frame &&
            !child.tapURL && !child.background && !child.colorSchemeOverride) {
            appendFlattened(out, std::move(child.children));
        } else {
            out.push_back(std::move(child));
        }
    }
}

// Shared by the three stack builders. It flattens the children and leaves alignment and spacing at
// their defaults for the caller to set.
WidgetNode stack(WidgetNode::Kind kind, std::vector<WidgetNode> children) {
    WidgetNode n;
    n.kind = kind;
    appendFlattened(n.children, std::move(children));
    return n;
}

}  // namespace

// A group flattens its own children too, so it never holds a bare group directly. It may dissolve
// in turn when it is put inside a stack or another group.
WidgetNode WidgetNode::group(std::vector<WidgetNode> children) {
    WidgetNode n;
    n.kind = Kind::group;
    appendFlattened(n.children, std::move(children));
    return n;
}

WidgetNode WidgetNode::vstack(HorizontalAlignment alignment, std::optional<double> spacing,
                              std::vector<WidgetNode> children) {
    WidgetNode n = stack(Kind::vstack, std::move(children));
    n.horizontalAlignment = alignment;
    n.spacing = spacing;
    return n;
}

WidgetNode WidgetNode::hstack(VerticalAlignment alignment, std::optional<double> spacing,
                              std::vector<WidgetNode> children) {
    WidgetNode n = stack(Kind::hstack, std::move(children));
    n.verticalAlignment = alignment;
    n.spacing = spacing;
    return n;
}

WidgetNode WidgetNode::zstack(std::vector<WidgetNode> children) { return stack(Kind::zstack, std::move(children)); }

WidgetNode WidgetNode::spacer(std::optional<double> minLength) {
    WidgetNode n;
    n.kind = Kind::spacer;
    n.minLength = minLength;
    return n;
}

WidgetNode WidgetNode::verbatim(std::string text) {
    WidgetNode n;
    n.kind = Kind::text;
    n.text = std::move(text);
    return n;
}

// The text is computed from key before key is moved into localizationKey; reversing the two lines
// would fill text from a moved-from string. Every "%lld" is replaced, so key "%lld new" with
// argument 3 gives text "3 new" while localizationKey stays "%lld new".
WidgetNode WidgetNode::localized(std::string key, std::optional<long long> argument) {
    WidgetNode n;
    n.kind = Kind::text;
    n.text = argument ? text::replacingOccurrences(key, "%lld", std::to_string(*argument)) : key;
    n.localizationKey = std::move(key);
    return n;
}

WidgetNode WidgetNode::relativeDate(double secondsSince1970) {
    WidgetNode n;
    n.kind = Kind::relativeDate;
    n.date = secondsSince1970;
    return n;
}

WidgetNode WidgetNode::circleStrokeBorder(ColorToken color, double lineWidth) {
    WidgetNode n;
    n.kind = Kind::circle;
    n.strokeColor = color;
    n.strokeWidth = lineWidth;
    return n;
}

// Modifiers copy the node with its whole subtree, so the original value is left unchanged and can
// be styled again differently.
WidgetNode WidgetNode::font(TextStyle style) const {
    WidgetNode n = *this;
    n.textStyle = style;
    return n;
}

WidgetNode WidgetNode::fontWeight(FontWeight w) const {
    WidgetNode n = *this;
    n.weight = w;
    return n;
}

WidgetNode WidgetNode::foregroundStyle(ColorToken color) const {
    WidgetNode n = *this;
    n.foreground = color;
    return n;
}

WidgetNode WidgetNode::lineLimit(int lines) const {
    WidgetNode n = *this;
    n.maxLines = lines;
    return n;
}

WidgetNode WidgetNode::id(std::string identity) const {
    WidgetNode n = *this;
    n.identity = std::move(identity);
    return n;
}

WidgetNode WidgetNode::padding() const {
    WidgetNode n = *this;
    n.padded = true;
    return n;
}

WidgetNode WidgetNode::fillFrame(bool maxWidthInfinity, bool maxHeightInfinity, FrameAlignment alignment) const {
    WidgetNode n = *this;
    n.frame = FillFrame{maxWidthInfinity, maxHeightInfinity, alignment};
    return n;
}

// Only a present URL overwrites, so widgetURL(nullopt) on a node that already has a URL keeps that
// URL.
WidgetNode WidgetNode::widgetURL(std::optional<std::string> url) const {
    WidgetNode n = *this;
    if (url) n.tapURL = std::move(url);
    return n;
}

WidgetNode WidgetNode::containerBackground(ColorToken color) const {
    WidgetNode n = *this;
    n.background = color;
    return n;
}

WidgetNode WidgetNode::colorScheme(ColorScheme scheme) const {
    WidgetNode n = *this;
    n.colorSchemeOverride = scheme;
    return n;
}

// Pre-order search: a node's own URL wins over its children's, and earlier children win over later
// ones. With URLs in two sibling subtrees, the first in reading order is returned.
std::optional<std::string> WidgetNode::findWidgetURL() const {
    if (tapURL) return tapURL;
    for (const auto& c : children) {
        if (auto u = c.findWidgetURL()) return u;
    }
    return std::nullopt;
}

// Uses the same search order as findWidgetURL.
std::optional<ColorToken> WidgetNode::findContainerBackground() const {
    if (background) return background;
    for (const auto& c : children) {
        if (auto b = c.findContainerBackground()) return b;
    }
    return std::nullopt;
}

namespace {
// Pre-order walk, so texts come out in the order their nodes are written. Relative dates are
// worded by WidgetRenderer against referenceTime, as in the dump and the page.
void collectTexts(const WidgetNode& n, double referenceTime, std::vector<std::string>& out) {
    if (n.kind == WidgetNode::Kind::text) out.push_back(n.text);
    if (n.kind == WidgetNode::Kind::relativeDate) {
        out.push_back(WidgetRenderer::relativeTimeText(n.date, referenceTime));
    }
    for (const auto& c : n.children) collectTexts(c, referenceTime, out);
}
}  // namespace

std::vector<std::string> WidgetNode::visibleTexts(double referenceTime) const {
    std::vector<std::string> out;
    collectTexts(*this, referenceTime, out);
    return out;
}

}  // namespace platform
