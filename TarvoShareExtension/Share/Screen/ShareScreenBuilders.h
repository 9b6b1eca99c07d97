#pragma once
// The small builders that fix the look of the share screen's recurring elements: section labels,
// toggle rows, greyed-out rows, menu buttons and text fields, and the server button's menu. They
// make or style views and set no value the share's state decides: the drawing sets those.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Shared/ServerProfile.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIMenu.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIView.h"

namespace tarvo::share {

// A section's heading: small, bold and secondary.
std::shared_ptr<platform::UILabel> makeSectionLabel(std::string text);
// The heading's look, for a heading the screen keeps (its text or visibility drawn).
void styleSectionLabel(platform::UILabel& label);
// A label beside a switch in a rounded row, the label styled as the row's title.
std::shared_ptr<platform::UIView> makeToggleRow(const std::shared_ptr<platform::UILabel>& label,
                                                const std::shared_ptr<platform::UISwitch>& control);
// A greyed-out row of a title and a subtitle: something that cannot be chosen, said in place.
std::shared_ptr<platform::UIView> makeDisabledCompactRow(std::string title, std::string subtitle);
// A button that opens a menu: its title kept, a chevron after it, in a rounded frame.
void styleMenuButton(platform::UIButton& button);
// Every single-line field looks and behaves the same: the placeholder, the rounded look, no
// correction, Done for return, the delegate and the accessory row given.
void configureTextField(platform::UITextField& field, std::string placeholder,
                        std::weak_ptr<platform::UITextFieldDelegate> delegate,
                        std::shared_ptr<platform::UIView> accessoryRow);

// The server button's menu: one action per server titled with its label, the one on the screen
// checked. With 200 servers it is a good part of a drawing, so it keeps the menu it made and
// makes it anew only when the servers (their ids and labels) or the one on the screen changed.
// A view-side memo: it holds menus, never the share's state.
class ServerMenu {
public:
    using Pick = std::function<void(const ServerProfile&)>;
    // The menu for the servers with `currentID` checked; a tap on an entry calls `pick` with a
    // copy of its server. The kept menu is handed back only while the button still shows it
    // (`shown`): a button that lost its menu gets a new one.
    std::shared_ptr<platform::UIMenu> menu(const std::vector<ServerProfile>& servers, const std::string& currentID,
                                           const std::shared_ptr<platform::UIMenu>& shown, const Pick& pick);

private:
    std::string key_;
    std::shared_ptr<platform::UIMenu> menu_;
};

}  // namespace tarvo::share
