/*
 * Lays out a stack's arranged subviews in a column or a row and keeps the arranged list in step
 * with the subview tree. Insertion goes through addSubview first, so every listed view is also a
 * subview. Measuring (nominalHeight, nominalWidth) and placing (placeSubviews) both work from the
 * visible arranged views and the padding. In a row both use rowWidths, so the heights measured
 * match the widths given.
 */
#include "platform/uikit/UIStackView.h"

#include <algorithm>

namespace platform {

std::shared_ptr<UIStackView> UIStackView::make(Axis axis, double spacing,
                                               std::vector<std::shared_ptr<UIView>> arranged) {
    auto s = std::make_shared<UIStackView>();
    s->axis = axis;
    s->spacing = spacing;
    for (const auto& v : arranged) s->addArrangedSubview(v);
    return s;
}

void UIStackView::addArrangedSubview(const std::shared_ptr<UIView>& view) {
    insertArrangedSubview(view, arranged_.size());
}

void UIStackView::insertArrangedSubview(const std::shared_ptr<UIView>& view, std::size_t index) {
    if (!view || view.get() == this) return;
    if (view->superview().get() != this) addSubview(view);
    // Checking again after addSubview keeps a view that did not become a subview out of the
    // arranged list.
    if (view->superview().get() != this) return;  // refused (a cycle)
    auto it = std::find(arranged_.begin(), arranged_.end(), view);
    // A view already in the list moves: it is erased first, and the index drops by one if its old
    // slot came before it. Example: with [a,b,c], inserting a at 2 erases a, so the index becomes
    // 1 and the list is [b,a,c].
    if (it != arranged_.end()) {
        const auto old = static_cast<std::size_t>(it - arranged_.begin());
        arranged_.erase(it);
        if (old < index) --index;
    }
    // An index past the end appends, which is how addArrangedSubview's size() index lands last.
    index = std::min(index, arranged_.size());
    arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(index), view);
}

void UIStackView::removeArrangedSubview(const UIView& view) {
    // Views are matched by address, so didRemoveSubview can pass the view it holds by reference;
    // an absent view leaves the list unchanged.
    arranged_.erase(std::remove_if(arranged_.begin(), arranged_.end(),
                                   [&](const std::shared_ptr<UIView>& v) { return v.get() == &view; }),
                    arranged_.end());
}

void UIStackView::removeAllArrangedSubviews() {
    // The loop runs over a copy of an already emptied list, so edits to arranged_ made while views
    // leave the tree (didRemoveSubview removes from it) do not touch it.
    const auto views = arranged_;
    arranged_.clear();
    for (const auto& v : views) v->removeFromSuperview();
}

std::vector<std::shared_ptr<UIView>> UIStackView::visibleArranged() const {
    std::vector<std::shared_ptr<UIView>> out;
    for (const auto& v : arranged_) {
        if (!v->hidden) out.push_back(v);
    }
    return out;
}

namespace {

// Widths of a row's items: their natural widths, the room left going to the item that hugs
// least (the first of equals), or taken from the one that resists compression least.
std::vector<double> rowWidths(const std::vector<std::shared_ptr<UIView>>& items, double available, bool equally) {
    std::vector<double> widths(items.size(), 0);
    if (items.empty()) return widths;
    if (equally) {
        // Equal shares ignore natural widths: 300 points for 3 items gives 100 each, and negative
        // room gives 0.
        std::fill(widths.begin(), widths.end(), std::max(0.0, available / static_cast<double>(items.size())));
        return widths;
    }
    double used = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        widths[i] = items[i]->layoutWidth();
        used += widths[i];
    }
    // A positive rest is room to fill and a negative one is overflow to absorb.
    const double rest = available - used;
    std::size_t pick = 0;
    // The pick starts at item 0. A fixed-width pick is replaced by the first non-fixed item. After
    // that the pick moves only to a strictly lower hugging priority (with room) or compression
    // resistance (with overflow), so among equals the earlier item wins.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i]->fixedWidth) continue;
        const auto& p = items[pick];
        const bool better =
            rest >= 0
                ? (p->fixedWidth || items[i]->horizontalHuggingPriority < p->horizontalHuggingPriority)
                : (p->fixedWidth || items[i]->horizontalCompressionResistance < p->horizontalCompressionResistance);
        if (i != pick && better) pick = i;
    }
    // If every item is fixed, no width changes. Example: natural widths 50 and 80 in 200 points
    // leave a rest of 70, and if item 1 hugs least its width becomes 150. Overflow never takes a
    // width below zero.
    if (!items[pick]->fixedWidth) widths[pick] = std::max(0.0, widths[pick] + rest);
    return widths;
}

}  // namespace

double UIStackView::nominalHeight(double width) const {
    const UIEdgeInsets pad = padding();
    const auto items = visibleArranged();
    const double inner = std::max(0.0, width - pad.left - pad.right);
    double h = 0;
    if (axis == Axis::vertical) {
        // Each column item is measured at the width placeSubviews will give it, so wrapping
        // content is counted at its real width.
        for (const auto& v : items)
            h += v->layoutHeight(alignment == Alignment::fill
                                     ? inner
                                     : std::min(inner, v->layoutWidth() > 0 ? v->layoutWidth() : inner));
        if (items.size() > 1) h += spacing * static_cast<double>(items.size() - 1);
    } else {
        const double gaps = items.size() > 1 ? spacing * static_cast<double>(items.size() - 1) : 0;
        const auto widths = rowWidths(items, std::max(0.0, inner - gaps), distribution == Distribution::fillEqually);
        // A row is as tall as its tallest item, each measured at the width rowWidths gives it.
        for (std::size_t i = 0; i < items.size(); ++i) h = std::max(h, items[i]->layoutHeight(widths[i]));
    }
    return pad.top + h + pad.bottom;
}

double UIStackView::nominalWidth() const {
    const UIEdgeInsets pad = padding();
    const auto items = visibleArranged();
    double w = 0;
    // A column is as wide as its widest item, a row as the sum of its items plus the gaps. Hidden
    // items count for nothing.
    for (const auto& v : items) {
        w = axis == Axis::vertical ? std::max(w, v->layoutWidth()) : w + v->layoutWidth();
    }
    if (axis == Axis::horizontal && items.size() > 1) w += spacing * static_cast<double>(items.size() - 1);
    return pad.left + w + pad.right;
}

void UIStackView::placeSubviews(const CGSize& size) const {
    for (const auto& v : subviews()) {
        // Subviews that are not arranged fill the stack's whole bounds and ignore the padding.
        if (std::find(arranged_.begin(), arranged_.end(), v) == arranged_.end()) {
            v->setNominalFrame(CGRect(0, 0, size.width, size.height));
        }
    }
    const UIEdgeInsets pad = padding();
    const auto items = visibleArranged();
    const double inner = std::max(0.0, size.width - pad.left - pad.right);
    if (axis == Axis::vertical) {
        double y = pad.top;
        for (const auto& v : items) {
            double w = inner;
            // Unless the alignment is fill, a column item keeps its natural width, capped at the
            // inner width; a natural width of 0 stretches it.
            if (alignment != Alignment::fill && v->layoutWidth() > 0) w = std::min(inner, v->layoutWidth());
            double x = pad.left;
            // Example: with an inner width of 300 and an item 100 wide, center puts x at pad.left
            // + 100.
            if (alignment == Alignment::center) x += (inner - w) / 2;
            if (alignment == Alignment::trailing) x += inner - w;
            const double h = v->layoutHeight(w);
            v->setNominalFrame(CGRect(x, y, w, h));
            y += h + spacing;
        }
    } else {
        const double gaps = items.size() > 1 ? spacing * static_cast<double>(items.size() - 1) : 0;
        const auto widths = rowWidths(items, std::max(0.0, inner - gaps), distribution == Distribution::fillEqually);
        const double innerHeight = std::max(0.0, size.height - pad.top - pad.bottom);
        double x = pad.left;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& v = items[i];
            // In a row the alignment works vertically: fill takes the whole inner height, and the
            // others take the item's measured height capped at the inner height.
            double h = alignment == Alignment::fill ? innerHeight : std::min(innerHeight, v->layoutHeight(widths[i]));
            double y = pad.top;
            if (alignment == Alignment::center) y += (innerHeight - h) / 2;
            if (alignment == Alignment::trailing) y += innerHeight - h;
            v->setNominalFrame(CGRect(x, y, widths[i], h));
            x += widths[i] + spacing;
        }
    }
}

}  // namespace platform
