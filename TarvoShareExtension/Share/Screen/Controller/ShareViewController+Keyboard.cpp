// The text fields' and text views' delegate: the keyboard follower keeps the one being edited in
// view; starting to edit one of the recipe's two path fields marks the recipe as touched, and
// Return ends editing.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Screen/KeyboardFollower.h"

namespace tarvo {

using namespace platform;

void ShareViewController::textFieldDidBeginEditing(UITextField& field) {
    if (&field == screen_.destFolderField.get() || &field == screen_.customWorkingDirectoryField.get()) {
        drafts_.beganRecipeEdit();
        // The server's row says where its recipe came from: "edited" from now on.
        setNeedsUpdateProperties();
    }
    keyboard_->editingBegan(field);
}

void ShareViewController::textViewDidBeginEditing(UITextView& textView) { keyboard_->editingBegan(textView); }

void ShareViewController::textFieldDidEndEditing(UITextField& field) { keyboard_->editingEnded(field); }

void ShareViewController::textViewDidEndEditing(UITextView& textView) { keyboard_->editingEnded(textView); }

bool ShareViewController::textFieldShouldReturn(UITextField& field) {
    field.resignFirstResponder();
    return true;
}

}  // namespace tarvo
