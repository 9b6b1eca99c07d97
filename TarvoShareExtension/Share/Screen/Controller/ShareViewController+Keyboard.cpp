// The text fields' delegate: the keyboard follower keeps the one being edited in view; starting
// to edit one of the recipe's two path fields is the person's edit of the recipe, and Return ends
// editing. The command view's delegate is the view's.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Screen/KeyboardFollower.h"

namespace tarvo {

using namespace platform;

void ShareViewController::textFieldDidBeginEditing(UITextField& field) {
    if (const auto control = screen_.boundControl(field); control && share::beginsRecipeEdit(*control)) {
        drafts_.beganRecipeEdit();
        // The server's row says where its recipe came from: "edited" from now on.
        setNeedsUpdateProperties();
    }
    keyboard_->editingBegan(field);
}

void ShareViewController::textFieldDidEndEditing(UITextField& field) { keyboard_->editingEnded(field); }

bool ShareViewController::textFieldShouldReturn(UITextField& field) {
    field.resignFirstResponder();
    return true;
}

}  // namespace tarvo
