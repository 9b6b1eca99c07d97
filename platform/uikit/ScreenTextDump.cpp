// The text dump of ScreenRenderer.h.
#include <algorithm>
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

using render::formatNumber;
using render::quoted;

// These are the backgrounds a plain screen shows anyway, so colour() leaves them out and only
// unusual backgrounds reach the dump. A colour with no system colour is never treated as plain, so
// it is always written.
bool isPlainBackground(const UIColor& c) {
    const auto sys = c.systemColor();
    if (!sys) return false;
    switch (*sys) {
        case UISystemColor::systemBackground:
        case UISystemColor::systemGroupedBackground:
        case UISystemColor::secondarySystemGroupedBackground:
        case UISystemColor::tertiarySystemGroupedBackground:
        case UISystemColor::clear: return true;
        default: return false;
    }
}

// The label, secondary and tertiary label colours count as ordinary text and are left out of the
// dump.
bool isPlainText(const UIColor& c) {
    const auto sys = c.systemColor();
    return sys && (*sys == UISystemColor::label || *sys == UISystemColor::secondaryLabel ||
                   *sys == UISystemColor::tertiaryLabel);
}

// Only the separator colour counts as an ordinary border. Any other border colour is written.
bool isPlainBorder(const UIColor& c) {
    const auto sys = c.systemColor();
    return sys && *sys == UISystemColor::separator;
}

// Appends " name=token" only when the colour is set and the given test finds it unusual. An unset
// optional writes nothing, so a label whose textColor is a non-system colour adds " color="
// followed by that colour's token.
void colour(std::string& line, const char* name, const std::optional<UIColor>& c, bool (*plain)(const UIColor&)) {
    if (c && !plain(*c)) line += std::string(" ") + name + "=" + c->token();
}

// Only the prominent styles are named, so a screen without one dumps as it always did.
std::string styleText(UIButtonConfiguration::Style style) {
    switch (style) {
        case UIButtonConfiguration::Style::filled: return " style=filled";
        case UIButtonConfiguration::Style::borderedProminent: return " style=borderedProminent";
        case UIButtonConfiguration::Style::plain:
        case UIButtonConfiguration::Style::tinted:
        case UIButtonConfiguration::Style::gray: return "";
    }
    // Reached only if style holds a value outside the listed enumerators. Such a value writes
    // nothing.
    return "";
}

// The insets are written in top, left, bottom, right order, with each side given by formatNumber.
std::string insetsText(const UIEdgeInsets& e) {
    return "(" + formatNumber(e.top) + "," + formatNumber(e.left) + "," + formatNumber(e.bottom) + "," +
           formatNumber(e.right) + ")";
}

// Only the on state is marked; off adds nothing to the action's line.
std::string stateText(UIAction::State s) {
    switch (s) {
        case UIAction::State::on: return " on";
        case UIAction::State::off: return "";
    }
    return "";
}

// A view that is hidden, or whose alpha is 0.01 or less, is skipped together with its whole
// subtree, because dumpView stops here. Bar button items that are spaces are skipped as well.
bool shown(const UIView& v) {
    if (v.hidden || v.alpha <= 0.01) return false;
    if (const auto* b = dynamic_cast<const UIBarButtonItem*>(&v)) return !b->isSpace();
    return true;
}

// Builds one line in three stages. First come kind, role and identifier. Next come the fields of
// the first kind in the if/else chain that the view matches, so a subclass must be tested before
// its base. Last come the traits checked outside the chain (scroll, control, accessibility label,
// colours), which add to whatever the kind branch wrote.
void describe(const UIView& v, std::string& line) {
    line += v.kindName();
    if (!v.role.empty()) line += " #" + v.role;
    if (!v.accessibilityIdentifier.empty()) line += " id=" + quoted(v.accessibilityIdentifier);

    if (const auto* l = dynamic_cast<const UILabel*>(&v)) {
        line += " " + quoted(l->text);
        if (!l->textDrawingInsets().isZero()) line += " padded";
        colour(line, "color", l->textColor, isPlainText);
    } else if (const auto* b = dynamic_cast<const UIButton*>(&v)) {
        line += " " + quoted(b->displayedTitle());
        if (b->configuration) line += styleText(b->configuration->style);
        if (b->configuration && b->configuration->subtitle) line += " subtitle=" + quoted(*b->configuration->subtitle);
        if (auto img = b->displayedImage()) line += " image=" + *img;
        if (b->menu) line += " menu=" + quoted(b->menu->title) + (b->showsMenuAsPrimaryAction ? " opens-on-tap" : "");
        if (b->configuration) {
            colour(line, "bg", b->configuration->baseBackgroundColor, isPlainBackground);
            colour(line, "fg", b->configuration->baseForegroundColor, isPlainText);
            colour(line, "imageColor", b->configuration->imageColor, isPlainText);
        }
        // The title colour is read for the state the button is in right now.
        colour(line, "titleColor", b->titleColor(b->currentState()), isPlainText);
    } else if (const auto* f = dynamic_cast<const UITextField*>(&v)) {
        line += " " + quoted(f->text);
        if (!f->placeholder.empty()) line += " placeholder=" + quoted(f->placeholder);
        if (f->isEditing()) line += " editing";
        colour(line, "color", f->textColor, isPlainText);
    } else if (const auto* t = dynamic_cast<const UITextView*>(&v)) {
        line += " " + quoted(t->text);
        if (t->isFirstResponder()) {
            line += " editing";
            // The range passes through clampedRange against the current text before it is printed
            // as location+length.
            const NSRange r = clampedRange(t->text, t->selectedRange);
            line += " selection=" + std::to_string(r.location) + "+" + std::to_string(r.length);
        }
    } else if (const auto* s = dynamic_cast<const UISegmentedControl*>(&v)) {
        for (std::size_t i = 0; i < s->numberOfSegments(); ++i) {
            line += " ";
            // selectedSegmentIndex is compared as an int, so a negative index marks no segment.
            // The selected segment gets a leading *, and a disabled segment gets (disabled) right
            // after its title.
            if (static_cast<int>(i) == s->selectedSegmentIndex) line += "*";
            line += quoted(s->titleForSegment(i));
            if (!s->isEnabled(i)) line += "(disabled)";
        }
    } else if (const auto* sw = dynamic_cast<const UISwitch*>(&v)) {
        line += sw->on ? " on" : " off";
    } else if (const auto* img = dynamic_cast<const UIImageView*>(&v)) {
        if (img->image) line += " symbol=" + *img->image;
    } else if (const auto* p = dynamic_cast<const UIProgressView*>(&v)) {
        line += " " + formatNumber(p->progress());
    } else if (const auto* a = dynamic_cast<const UIActivityIndicatorView*>(&v)) {
        line += a->isAnimating() ? " animating" : " stopped";
    } else if (const auto* item = dynamic_cast<const UIBarButtonItem*>(&v)) {
        line += " " + quoted(item->displayedTitle());
        if (item->image) line += " image=" + *item->image;
        if (item->style == UIBarButtonItem::Style::done) line += " done";
        if (item->menu) line += " menu=" + quoted(item->menu->title);
    } else if (const auto* bar = dynamic_cast<const UINavigationBar*>(&v)) {
        if (const UINavigationItem* i = bar->item()) {
            if (!i->prompt.empty()) line += " prompt=" + quoted(i->prompt);
            std::string title = i->title;
            if (title.empty()) {
                // An empty item title falls back to the controller's title. The line always
                // carries title= whenever the bar has an item, even if both titles are empty.
                if (auto c = bar->controller()) title = c->title;
            }
            line += " title=" + quoted(title);
        }
    } else if (const auto* cell = dynamic_cast<const UITableViewCell*>(&v)) {
        if (cell->contentConfiguration) {
            const auto& c = *cell->contentConfiguration;
            line += " " + quoted(c.text);
            if (c.secondaryText) line += " secondary=" + quoted(*c.secondaryText);
            if (c.image) line += " image=" + *c.image;
        }
        if (cell->accessoryType == UITableViewCell::AccessoryType::disclosureIndicator) line += " disclosure";
        if (cell->accessoryType == UITableViewCell::AccessoryType::checkmark) line += " checkmark";
        if (cell->selected) line += " selected";
    } else if (const auto* action = dynamic_cast<const UIAlertAction*>(&v)) {
        line += " " + quoted(action->title);
        if (action->style == UIAlertAction::Style::cancel) line += " cancel";
        if (action->style == UIAlertAction::Style::destructive) line += " destructive";
    }

    // This block is outside the kind chain, so a table view line gets its cell-style fields as
    // well as its scroll fields. The insets and refreshing are written only when they are non-zero
    // or active.
    if (const auto* scroll = dynamic_cast<const UIScrollView*>(&v)) {
        if (const auto* table = dynamic_cast<const UITableView*>(&v)) {
            if (table->style == UITableView::Style::insetGrouped) line += " insetGrouped";
            if (table->style == UITableView::Style::grouped) line += " grouped";
        }
        if (!scroll->contentInset.isZero()) line += " contentInset=" + insetsText(scroll->contentInset);
        if (!scroll->verticalScrollIndicatorInsets.isZero()) {
            line += " indicatorInsets=" + insetsText(scroll->verticalScrollIndicatorInsets);
        }
        if (scroll->refreshControl() && scroll->refreshControl()->isRefreshing()) line += " refreshing";
    }
    if (const auto* c = dynamic_cast<const UIControl*>(&v)) {
        if (!c->enabled) line += " disabled";
        // A switch never shows selected, because its state is already written above as on or off.
        if (c->selected && !dynamic_cast<const UISwitch*>(c)) line += " selected";
    }
    if (!v.accessibilityLabel.empty()) line += " ax=" + quoted(v.accessibilityLabel);
    colour(line, "bg", v.backgroundColor, isPlainBackground);
    if (v.borderWidth > 0) {
        // A border with positive width but no colour is dumped as black. Black is not the
        // separator colour, so it always appears as border=.
        std::optional<UIColor> border = v.borderColor ? v.borderColor : std::optional<UIColor>(UIColor::black());
        colour(line, "border", border, isPlainBorder);
    }
    colour(line, "tint", v.tintColor, isPlainText);
}

// The order a person reads: stacks by their arrangement, then any other subviews.
std::vector<std::shared_ptr<UIView>> orderedChildren(const UIView& v) {
    // Arranged subviews come first, in arrangement order. Other subviews follow in their own
    // order, and any that are already listed are skipped so that no view appears twice.
    if (const auto* stack = dynamic_cast<const UIStackView*>(&v)) {
        std::vector<std::shared_ptr<UIView>> out = stack->arrangedSubviews();
        for (const auto& s : v.subviews()) {
            if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
        }
        return out;
    }
    if (const auto* field = dynamic_cast<const UITextField*>(&v)) {
        std::vector<std::shared_ptr<UIView>> out;
        for (const auto& s : v.subviews()) {
            // The right view is dumped only while the field shows it. The field's other subviews
            // are always included.
            if (s != field->rightView() || field->showsRightView()) out.push_back(s);
        }
        return out;
    }
    return v.subviews();
}

// Each level indents two spaces more than its parent. A view that is not shown ends the walk for
// its whole subtree.
void dumpView(const UIView& v, int depth, std::string& out) {
    if (!shown(v)) return;
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    describe(v, line);
    out += line;
    out += '\n';
    for (const auto& c : orderedChildren(v)) dumpView(*c, depth + 1, out);
}

void dumpMenu(const UIMenu& m, int depth, std::string& out) {
    for (const auto& e : m.children) {
        const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
        // Each menu element holds either an action or a submenu. Null pointers of either kind are
        // skipped.
        if (const auto* a = std::get_if<std::shared_ptr<UIAction>>(&e)) {
            if (!*a) continue;
            std::string line = pad + "Action " + quoted((*a)->title);
            if ((*a)->image) line += " image=" + *(*a)->image;
            line += stateText((*a)->state);
            if ((*a)->disabled) line += " disabled";
            if ((*a)->destructive) line += " destructive";
            out += line + "\n";
        } else if (const auto& sub = std::get<std::shared_ptr<UIMenu>>(e)) {
            // An inline menu prints as Section and any other as Submenu. Their children are listed
            // one level deeper.
            out += pad + (sub->displayInline ? "Section " : "Submenu ") + quoted(sub->title) + "\n";
            dumpMenu(*sub, depth + 1, out);
        }
    }
}

// Heads a controller's block with its kind, its title when set, and markers for an alert's message
// and style and for a form-sheet presentation.
std::string controllerLine(const UIViewController& c) {
    std::string line(c.kindName());
    if (!c.title.empty()) line += " " + quoted(c.title);
    if (const auto* alert = dynamic_cast<const UIAlertController*>(&c)) {
        if (!alert->message.empty()) line += " message=" + quoted(alert->message);
        if (alert->preferredStyle == UIAlertController::Style::actionSheet) line += " actionSheet";
    }
    if (c.modalPresentationStyle == UIViewController::ModalPresentationStyle::formSheet) line += " formSheet";
    return line;
}

// Names a view by its kind and role only, for the short references in the menu and accessory
// headings.
std::string sourceName(const UIView& v) {
    std::string s(v.kindName());
    if (!v.role.empty()) s += " #" + v.role;
    return s;
}

}  // namespace

std::string textDump(const UIView& view) {
    std::string out;
    dumpView(view, 0, out);
    return out;
}

// Writes the window size, plus the keyboard's top edge when the keyboard has a positive height.
// Then come the root controller, the presented controllers in the order the window returns them,
// any open menu, and the first responder's input accessory. Headings sit two spaces in, and their
// contents start at depth 2.
std::string textDump(const UIWindow& window) {
    std::string out =
        "Window " + formatNumber(window.bounds().size.width) + "x" + formatNumber(window.bounds().size.height);
    if (const auto& k = window.keyboardFrame(); k && k->size.height > 0)
        out += " keyboard.top=" + formatNumber(k->minY());
    out += "\n";
    auto dumpController = [&](const UIViewController& c, const char* prefix) {
        out += std::string("  ") + prefix + controllerLine(c) + "\n";
        // When viewIfLoaded gives no view, only the controller's heading line is written.
        if (const auto& v = c.viewIfLoaded()) dumpView(*v, 2, out);
    };
    if (const auto& root = window.rootViewController()) dumpController(*root, "");
    for (const auto& c : window.presentedViewControllers()) dumpController(*c, "presented ");
    if (const auto& m = window.openedMenu(); m && m->menu) {
        std::string line = "  menu " + quoted(m->menu->title);
        // The menu's source is held weakly. If it is gone, the heading simply leaves out "from".
        if (auto source = m->source.lock()) line += " from " + sourceName(*source);
        out += line + "\n";
        dumpMenu(*m->menu, 2, out);
    }
    // Only text fields and text views supply an accessory here. For any other responder, or an
    // unset accessory, no accessory section is written.
    if (auto responder = window.firstResponder()) {
        std::shared_ptr<UIView> accessory;
        if (const auto* f = dynamic_cast<const UITextField*>(responder.get())) accessory = f->inputAccessoryView;
        if (const auto* t = dynamic_cast<const UITextView*>(responder.get())) accessory = t->inputAccessoryView;
        if (accessory) {
            out += "  keyboard accessory of " + sourceName(*responder) + "\n";
            dumpView(*accessory, 2, out);
        }
    }
    return out;
}

}  // namespace platform
