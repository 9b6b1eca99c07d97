/*
 * Drives the window the way a person would, for tests. Each public action settles pending property
 * updates, runs its Now counterpart, then settles again, so checks and results both see the screen
 * as drawn. Targets are located by find, which searches the layers from the top: keyboard
 * accessory, then presented controllers from the last entry back, then the root screen. Within a
 * layer it matches by role, then accessibility identifier, then visible text. checkTouchable then
 * rejects views that are off screen, hidden, under a view that takes no touches, or disabled
 * controls. Every failure throws UIDriverError with the message and a fresh dump of the screen.
 */
#include "platform/uikit/UIDriver.h"

#include <cmath>

#include "platform/concurrency/MainQueue.h"
#include "platform/foundation/Text.h"
#include "platform/render/RenderText.h"
#include "platform/uikit/ScreenRenderer.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UISearchController.h"
#include "platform/uikit/UISegmentedControl.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWindow.h"

namespace platform {
namespace {

using render::quoted;

// Names a view in error messages as its kind, plus " #role" when it has a role.
std::string describe(const UIView& v) {
    std::string s(v.kindName());
    if (!v.role.empty()) s += " #" + v.role;
    return s;
}

// What a person reads on the view, for matching by text.
std::optional<std::string> visibleText(const UIView& v) {
    if (const auto* l = dynamic_cast<const UILabel*>(&v)) return l->text;
    if (const auto* b = dynamic_cast<const UIButton*>(&v)) return b->displayedTitle();
    // An empty field matches by its placeholder, so a target can name the hint text shown in place
    // of content.
    if (const auto* f = dynamic_cast<const UITextField*>(&v)) return f->text.empty() ? f->placeholder : f->text;
    if (const auto* t = dynamic_cast<const UITextView*>(&v)) return t->text;
    if (const auto* i = dynamic_cast<const UIBarButtonItem*>(&v)) return i->displayedTitle();
    if (const auto* a = dynamic_cast<const UIAlertAction*>(&v)) return a->title;
    // A cell without a content configuration has no text of its own for matching.
    if (const auto* c = dynamic_cast<const UITableViewCell*>(&v)) {
        if (c->contentConfiguration) return c->contentConfiguration->text;
    }
    return std::nullopt;
}

// Hidden itself or through an ancestor, transparent, or a field's right view not shown now.
bool effectivelyHidden(const UIView& v) {
    // Besides the hierarchy check, walks up the ancestors looking for a text field whose right
    // view is on the path and is not shown now.
    if (!v.isVisibleInHierarchy()) return true;
    for (const UIView* cur = &v; cur; cur = cur->superview().get()) {
        auto parent = cur->superview();
        if (const auto* f = dynamic_cast<const UITextField*>(parent.get())) {
            // Compares against cur rather than v, so any view nested inside the right view counts
            // as hidden too.
            if (f->rightView().get() == cur && !f->showsRightView()) return true;
        }
        if (!parent) break;
    }
    return false;
}

// Depth-first with the parent before its children, so matches come out in tree order.
void collect(const std::shared_ptr<UIView>& v, std::vector<std::shared_ptr<UIView>>& out) {
    out.push_back(v);
    for (const auto& s : v->subviews()) collect(s, out);
}

struct Layer {
    std::shared_ptr<UIView> root;
    std::string name;  // for the error when a target lies beneath
    bool blocking;     // views beneath this layer cannot be touched
};

std::shared_ptr<UIView> accessoryOf(const std::shared_ptr<UIView>& responder) {
    if (const auto* f = dynamic_cast<const UITextField*>(responder.get())) return f->inputAccessoryView;
    if (const auto* t = dynamic_cast<const UITextView*>(responder.get())) return t->inputAccessoryView;
    return nullptr;
}

// Ordered top first. The accessory layer is not blocking, so a target under it can still be
// reached. Each presented controller and the root screen block what lies beneath them.
std::vector<Layer> layersOf(const UIWindow& window) {
    std::vector<Layer> layers;
    if (auto accessory = accessoryOf(window.firstResponder()))
        layers.push_back({accessory, "keyboard accessory", false});
    auto presented = window.presentedViewControllers();
    for (auto it = presented.rbegin(); it != presented.rend(); ++it) {
        // A layer's name is the controller's kind, its quoted title if any, and, for a navigation
        // controller, its top controller's kind in parentheses.
        std::string name = std::string((*it)->kindName());
        if (!(*it)->title.empty()) name += " " + quoted((*it)->title);
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(*it); nav && nav->topViewController()) {
            name += " (" + std::string(nav->topViewController()->kindName()) + ")";
        }
        // A controller whose view has not loaded adds no layer, and so blocks nothing.
        if (const auto& v = (*it)->viewIfLoaded()) layers.push_back({v, name, true});
    }
    if (const auto& root = window.rootViewController()) {
        if (const auto& v = root->viewIfLoaded()) layers.push_back({v, "screen", true});
    }
    return layers;
}

// Follows navigation controllers down to their top controller, so a pushed screen's search
// controller is the one found.
std::shared_ptr<UISearchController> searchControllerOf(const std::shared_ptr<UIViewController>& c) {
    if (!c) return nullptr;
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c))
        return searchControllerOf(nav->topViewController());
    return c->navigationItem().searchController();
}

// The view itself is checked before its subviews, and the first scroll view found with a refresh
// control wins.
std::shared_ptr<UIRefreshControl> refreshControlIn(const std::shared_ptr<UIView>& v) {
    if (const auto* s = dynamic_cast<const UIScrollView*>(v.get()); s && s->refreshControl())
        return s->refreshControl();
    for (const auto& sub : v->subviews()) {
        if (auto r = refreshControlIn(sub)) return r;
    }
    return nullptr;
}

// Splits the text into user-perceived characters so that each is typed as one key. If the text
// library yields no grapheme, one byte is taken so the loop still advances. Example: "e" followed
// by a combining accent is one key.
std::vector<std::string> graphemes(std::string_view s) {
    std::vector<std::string> out;
    while (!s.empty()) {
        std::string g = text::prefixGraphemes(s, 1);
        if (g.empty()) g = std::string(s.substr(0, 1));
        s.remove_prefix(std::min(g.size(), s.size()));
        out.push_back(std::move(g));
    }
    return out;
}

}  // namespace

std::string UIDriver::dump() const {
    settle();
    return textDump(window_);
}

// A person sees the screen as the end of the last turn left it: what a change asked to be drawn
// is drawn before the driver looks or acts, and after it acts.
void UIDriver::settle() const { window_.updatePropertiesIfNeeded(); }

void UIDriver::tap(std::string_view target) {
    settle();
    tapNow(target);
    settle();
}

void UIDriver::typeText(std::string_view target, std::string_view text) {
    settle();
    typeTextNow(target, text);
    settle();
}

void UIDriver::replaceText(std::string_view target, std::string_view text) {
    settle();
    replaceTextNow(target, text);
    settle();
}

void UIDriver::endEditing() {
    settle();
    endEditingNow();
    settle();
}

void UIDriver::pressReturn() {
    settle();
    pressReturnNow();
    settle();
}

void UIDriver::chooseSegment(std::string_view target, std::string_view title) {
    settle();
    chooseSegmentNow(target, title);
    settle();
}

void UIDriver::toggle(std::string_view target) {
    settle();
    toggleNow(target);
    settle();
}

void UIDriver::chooseMenuItem(std::string_view target, const std::vector<std::string>& titles) {
    settle();
    chooseMenuItemNow(target, titles);
    settle();
}

void UIDriver::answerAlert(std::string_view button) {
    settle();
    answerAlertNow(button);
    settle();
}

void UIDriver::fillAlertField(std::size_t number, std::string_view text) {
    settle();
    fillAlertFieldNow(number, text);
    settle();
}

void UIDriver::showKeyboard(double topY) {
    settle();
    showKeyboardNow(topY);
    settle();
}

void UIDriver::hideKeyboard() {
    settle();
    hideKeyboardNow();
    settle();
}

void UIDriver::search(std::string_view text) {
    settle();
    searchNow(text);
    settle();
}

void UIDriver::pullToRefresh() {
    settle();
    pullToRefreshNow();
    settle();
}

// Never returns. The dump attached to the error is taken at the moment of failure and settles
// first.
void UIDriver::fail(const std::string& problem) const { throw UIDriverError(problem, dump()); }

// Within one layer, a weaker way of matching is tried only when the stronger found nothing: role,
// then identifier, then text. Only text matches skip hidden views. A hidden view can still match
// by role or identifier, and is rejected later when touched.
std::shared_ptr<UIView> UIDriver::find(std::string_view target) const {
    if (target.empty()) fail("no target given");
    settle();
    const std::string t(target);
    const auto layers = layersOf(window_);
    // Set at the first blocking layer that had no match. A match in any later layer is then an
    // error, because the covering layer would take the touch.
    bool beneath = false;
    std::string coveringName;
    for (const auto& layer : layers) {
        std::vector<std::shared_ptr<UIView>> all;
        collect(layer.root, all);
        std::vector<std::shared_ptr<UIView>> matches;
        const char* how = "";
        for (const auto& v : all) {
            if (v->role == t) matches.push_back(v);
        }
        how = "role";
        if (matches.empty()) {
            for (const auto& v : all) {
                if (v->accessibilityIdentifier == t) matches.push_back(v);
            }
            how = "accessibility identifier";
        }
        if (matches.empty()) {
            for (const auto& v : all) {
                if (auto text = visibleText(*v); text && *text == t && !effectivelyHidden(*v)) matches.push_back(v);
            }
            how = "visible text";
        }
        if (!matches.empty()) {
            if (beneath) {
                fail(quoted(t) + " is beneath the presented " + coveringName + "; a finger cannot reach it");
            }
            // More than one match in the winning layer is an error. Up to five are listed; for 7
            // matches, five are named and then ", ...".
            if (matches.size() > 1) {
                std::string which;
                for (std::size_t i = 0; i < matches.size() && i < 5; ++i)
                    which += (i ? ", " : "") + describe(*matches[i]);
                if (matches.size() > 5) which += ", ...";
                fail(quoted(t) + " is ambiguous: " + std::to_string(matches.size()) + " views match by " + how + " (" +
                     which + ")");
            }
            return matches.front();
        }
        // Only the first blocking layer's name is kept, since that layer covers everything
        // searched after it.
        if (layer.blocking && !beneath) {
            beneath = true;
            coveringName = layer.name;
        }
    }
    // Reached only when every layer came up empty. fail throws, so find never returns without a
    // view.
    fail("no view matches " + quoted(t) + " (by role, accessibility identifier or visible text)");
}

void UIDriver::checkTouchable(const UIView& view, std::string_view target, std::string_view verb) const {
    const std::string name = quoted(target) + " (" + describe(view) + ")";
    const auto accessory = accessoryOf(window_.firstResponder());
    // A view passes when it is in this window, or inside the current first responder's accessory
    // even though its window() is not this one.
    if (view.window() != &window_ && !(accessory && view.isDescendant(*accessory))) fail(name + " is not on screen");
    if (effectivelyHidden(view)) fail("cannot " + std::string(verb) + " " + name + ": it is hidden");
    // Every ancestor up to the root must take touches. One view with userInteractionEnabled off
    // blocks its whole subtree.
    for (const UIView* v = &view; v; v = v->superview().get()) {
        if (!v->userInteractionEnabled) fail("cannot " + std::string(verb) + " " + name + ": it does not take touches");
    }
    if (const auto* c = dynamic_cast<const UIControl*>(&view); c && !c->enabled) {
        fail("cannot " + std::string(verb) + " " + name + ": it is disabled");
    }
}

// The touch goes to the receiver, so a label inside a cell taps the cell and a label inside a
// button taps the button.
void UIDriver::tapNow(std::string_view target) {
    auto found = find(target);
    // The touch lands on the nearest control, cell or text view at or above the view found.
    std::shared_ptr<UIView> receiver;
    for (auto v = found; v; v = v->superview()) {
        if (dynamic_cast<UIControl*>(v.get()) || dynamic_cast<UITableViewCell*>(v.get()) ||
            dynamic_cast<UITextView*>(v.get())) {
            receiver = v;
            break;
        }
    }
    // Hidden is checked on the found view before the receiver, so the message names what the
    // target matched.
    if (effectivelyHidden(*found)) fail("cannot tap " + quoted(target) + " (" + describe(*found) + "): it is hidden");
    if (!receiver) fail("cannot tap " + quoted(target) + " (" + describe(*found) + "): nothing there reacts to a tap");
    checkTouchable(*receiver, target, "tap");
    // Closes any open menu before the touch takes effect, as the other actions do.
    window_.closeMenu();
    // A cell routes the tap to its table's selection. A cell without a table takes the tap and
    // does nothing.
    if (auto* cell = dynamic_cast<UITableViewCell*>(receiver.get())) {
        if (auto table = cell->tableView()) table->selectRowByTap(cell->indexPath());
        return;
    }
    // Tapping a text input starts editing it instead of sending control events.
    if (dynamic_cast<UITextField*>(receiver.get()) || dynamic_cast<UITextView*>(receiver.get())) {
        beginEditing(receiver, target);
        return;
    }
    // Cells and text inputs have returned above, so the receiver is a UIControl here.
    static_cast<UIControl&>(*receiver).tapped();
}

void UIDriver::beginEditing(const std::shared_ptr<UIView>& input, std::string_view target) {
    // Already editing: nothing changes, so a text view's caret keeps its position.
    if (input->isFirstResponder()) return;
    // Puts a text view's caret at the end of its text (a byte offset, length 0) so that typing
    // appends.
    if (auto* t = dynamic_cast<UITextView*>(input.get())) t->selectedRange = {t->text.size(), 0};
    if (!input->becomeFirstResponder()) fail(quoted(target) + " (" + describe(*input) + ") did not start editing");
}

void UIDriver::typeInto(const std::shared_ptr<UIView>& input, std::string_view text, std::string_view target) {
    std::size_t typed = 0;
    // Types one grapheme at a time and settles after each key, so per-keystroke handlers see the
    // screen as the previous key left it. If a key ends editing, the next one fails with the count
    // so far, such as "stopped editing after 3 of 5 characters".
    for (const auto& key : graphemes(text)) {
        if (!input->isFirstResponder()) {
            fail(quoted(target) + " stopped editing after " + std::to_string(typed) + " of " +
                 std::to_string(graphemes(text).size()) + " characters");
        }
        if (auto* f = dynamic_cast<UITextField*>(input.get())) {
            f->typeKey(key);
        } else if (auto* t = dynamic_cast<UITextView*>(input.get())) {
            t->typeKey(key);
        }
        settle();
        ++typed;
    }
}

namespace {

std::shared_ptr<UIView> textInput(const std::shared_ptr<UIView>& v) {
    if (dynamic_cast<UITextField*>(v.get()) || dynamic_cast<UITextView*>(v.get())) return v;
    return nullptr;
}

}  // namespace

void UIDriver::typeTextNow(std::string_view target, std::string_view text) {
    auto input = textInput(find(target));
    // find runs again only to name the view in the message.
    if (!input) fail("cannot type into " + quoted(target) + " (" + describe(*find(target)) + "): it takes no text");
    checkTouchable(*input, target, "type into");
    window_.closeMenu();
    beginEditing(input, target);
    typeInto(input, text, target);
}

void UIDriver::replaceTextNow(std::string_view target, std::string_view text) {
    auto input = textInput(find(target));
    if (!input) fail("cannot type into " + quoted(target) + " (" + describe(*find(target)) + "): it takes no text");
    checkTouchable(*input, target, "type into");
    window_.closeMenu();
    beginEditing(input, target);
    // Replaces the whole text in one step instead of key by key.
    const std::string replacement(text);
    if (auto* f = dynamic_cast<UITextField*>(input.get())) {
        f->replaceAllText(replacement);
    } else if (auto* t = dynamic_cast<UITextView*>(input.get())) {
        t->replaceAllText(replacement);
    }
}

void UIDriver::endEditingNow() {
    auto responder = window_.firstResponder();
    if (!responder) fail("cannot end editing: no field is being edited");
    // A "Done" item on an accessory toolbar ends editing when present. If that item is disabled,
    // this fails rather than falling back to return.
    if (auto* toolbar = dynamic_cast<UIToolbar*>(accessoryOf(responder).get())) {
        for (const auto& item : toolbar->items()) {
            if (item && item->displayedTitle() == "Done") {
                if (!item->enabled) fail("cannot end editing: the accessory row's \"Done\" is disabled");
                item->tapped();
                return;
            }
        }
    }
    // Without such an item, a text field ends editing by pressing return. A text view has no such
    // fallback and fails.
    if (auto* f = dynamic_cast<UITextField*>(responder.get())) {
        f->pressReturn();
        return;
    }
    fail("cannot end editing " + describe(*responder) + ": it has no \"Done\" on its accessory row");
}

void UIDriver::pressReturnNow() {
    auto responder = window_.firstResponder();
    if (!responder) fail("cannot press return: no field is being edited");
    if (auto* f = dynamic_cast<UITextField*>(responder.get())) {
        f->pressReturn();
    } else if (auto* t = dynamic_cast<UITextView*>(responder.get())) {
        // In a text view, return inserts a newline rather than ending editing.
        t->typeKey("\n");
    }
}

void UIDriver::chooseSegmentNow(std::string_view target, std::string_view title) {
    auto v = find(target);
    auto* control = dynamic_cast<UISegmentedControl*>(v.get());
    if (!control) fail(quoted(target) + " (" + describe(*v) + ") is not a segmented control");
    checkTouchable(*v, target, "choose a segment of");
    std::string offered;
    // Segments match by exact title. Titles before a match build up for the error, and when none
    // matches all of them are listed.
    for (std::size_t i = 0; i < control->numberOfSegments(); ++i) {
        if (control->titleForSegment(i) == title) {
            if (!control->isEnabled(i)) fail("segment " + quoted(title) + " of " + quoted(target) + " is disabled");
            window_.closeMenu();
            control->chooseSegment(i);
            return;
        }
        offered += (i ? ", " : "") + quoted(control->titleForSegment(i));
    }
    fail(quoted(target) + " has no segment " + quoted(title) + "; it has " + (offered.empty() ? "none" : offered));
}

void UIDriver::toggleNow(std::string_view target) {
    auto v = find(target);
    auto* sw = dynamic_cast<UISwitch*>(v.get());
    if (!sw) fail(quoted(target) + " (" + describe(*v) + ") is not a switch");
    checkTouchable(*v, target, "toggle");
    window_.closeMenu();
    sw->tapped();
}

void UIDriver::chooseMenuItemNow(std::string_view target, const std::vector<std::string>& titles) {
    auto v = find(target);
    std::shared_ptr<UIMenu> menu;
    if (auto* b = dynamic_cast<UIButton*>(v.get())) menu = b->menu;
    if (auto* i = dynamic_cast<UIBarButtonItem*>(v.get())) menu = i->menu;
    if (!menu) fail(quoted(target) + " (" + describe(*v) + ") has no menu");
    checkTouchable(*v, target, "open the menu of");
    // findMenuAction yields either an action or an error message, which is reported as is.
    const UIMenuLookup found = findMenuAction(*menu, titles);
    if (!found.action) fail(found.error);
    if (found.action->disabled) fail("menu item " + quoted(found.action->title) + " is disabled");
    window_.closeMenu();
    // A local reference keeps the action alive while it performs, even if performing replaces the
    // menu that held it.
    const auto keep = found.action;
    keep->perform();
}

void UIDriver::answerAlertNow(std::string_view button) {
    auto alert = std::dynamic_pointer_cast<UIAlertController>(window_.topViewController());
    // The top controller must be an alert and something must be presented, so an alert used as the
    // root screen does not count.
    if (!alert || !window_.presentedViewControllers().size()) fail("no alert is presented");
    std::vector<std::shared_ptr<UIAlertAction>> matches;
    std::string offered;
    for (const auto& a : alert->actions()) {
        if (a->title == button) matches.push_back(a);
        offered += (offered.empty() ? "" : ", ") + quoted(a->title);
    }
    if (matches.empty())
        fail("the alert has no button " + quoted(button) + "; it has " + (offered.empty() ? "none" : offered));
    // Two buttons with the same title are ambiguous and fail instead of one being picked.
    if (matches.size() > 1) fail("the alert has " + std::to_string(matches.size()) + " buttons " + quoted(button));
    if (!matches.front()->enabled) fail("the alert's button " + quoted(button) + " is disabled");
    matches.front()->tapped();
}

void UIDriver::fillAlertFieldNow(std::size_t number, std::string_view text) {
    auto alert = std::dynamic_pointer_cast<UIAlertController>(window_.topViewController());
    if (!alert || window_.presentedViewControllers().empty()) fail("no alert is presented");
    const auto& fields = alert->textFields();
    // Fields are numbered from 1. Zero or a number beyond the count fails; for example, 3 with two
    // fields reports "has no text field 3; it has 2".
    if (number < 1 || number > fields.size()) {
        fail("the alert has no text field " + std::to_string(number) + "; it has " + std::to_string(fields.size()));
    }
    auto field = fields[number - 1];
    checkTouchable(*field, "alert field " + std::to_string(number), "type into");
    beginEditing(field, "alert field " + std::to_string(number));
    // Existing text is cleared first, so the typed text replaces it while still going key by key.
    if (!field->text.empty()) field->replaceAllText("");
    typeInto(field, text, "alert field " + std::to_string(number));
}

void UIDriver::showKeyboardNow(double topY) {
    const CGRect b = window_.bounds();
    // topY must lie within the window's height. topY equal to the height gives a zero-height
    // keyboard.
    if (!std::isfinite(topY) || topY < 0 || topY > b.size.height) {
        fail("a keyboard top of " + render::formatNumber(topY) + " lies outside the window (0 to " +
             render::formatNumber(b.size.height) + ")");
    }
    // The keyboard spans the full width from topY to the bottom. For example, an 800-point window
    // with topY 500 gives a frame at y 500 with height 300.
    const CGRect frame(0, topY, b.size.width, b.size.height - topY);
    // The frame is stored on the window before posting, so observers that read it see the new
    // value.
    window_.setKeyboardFrame(frame);
    Notification n{UIKeyboard::willChangeFrameNotification, {}};
    n.userInfo[UIKeyboard::animationDurationKey] = 0.25;
    n.userInfo[UIKeyboard::animationCurveKey] = 7.0;
    n.userInfo[UIKeyboard::frameEndKey] = frame;
    window_.notificationCenter().post(n);
}

void UIDriver::hideKeyboardNow() {
    const CGRect b = window_.bounds();
    // The hide notification's end frame sits just below the window with the previous keyboard
    // height, or 0 when none was shown.
    const double height = window_.keyboardFrame() ? window_.keyboardFrame()->size.height : 0;
    window_.setKeyboardFrame(std::nullopt);
    Notification n{UIKeyboard::willHideNotification, {}};
    n.userInfo[UIKeyboard::animationDurationKey] = 0.25;
    n.userInfo[UIKeyboard::animationCurveKey] = 7.0;
    n.userInfo[UIKeyboard::frameEndKey] = CGRect(0, b.size.height, b.size.width, height);
    window_.notificationCenter().post(n);
}

void UIDriver::searchNow(std::string_view text) {
    auto controller = searchControllerOf(window_.topViewController());
    if (!controller) fail("the screen on top has no search field");
    std::shared_ptr<UIView> bar = controller->searchBar();
    checkTouchable(*bar, "search field", "type into");
    window_.closeMenu();
    beginEditing(bar, "search field");
    // The search bar is used as a text field here so its text can be cleared before typing.
    auto* field = static_cast<UITextField*>(bar.get());
    if (!field->text.empty()) field->replaceAllText("");
    typeInto(bar, text, "search field");
}

void UIDriver::pullToRefreshNow() {
    auto top = window_.topViewController();
    std::shared_ptr<UIRefreshControl> control;
    // Only the top controller's loaded view is searched for a refresh control.
    if (top && top->viewIfLoaded()) control = refreshControlIn(top->viewIfLoaded());
    if (!control) fail("the screen on top has no list to pull to refresh");
    if (!control->enabled) fail("pull to refresh is disabled");
    window_.closeMenu();
    control->pull();
}

void UIDriver::runUntilIdle() { runMainQueueUntilIdle(); }

void UIDriver::runMainQueueUntilIdle() {
    // runUntilIdle reports whether the queue went idle within idleLimit_; if it did not, the wait
    // fails.
    if (window_.mainQueue().runUntilIdle(idleLimit_)) return;
    // The limit's count is divided by 1000 and cut to five characters; a count of 2500 prints
    // "2.500".
    fail("wait: the screen was still busy after " + std::to_string(idleLimit_.count() / 1000.0).substr(0, 5) + " s");
}

}  // namespace platform
