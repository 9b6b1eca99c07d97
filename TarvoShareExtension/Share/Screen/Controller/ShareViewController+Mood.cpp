// The share's mood: the tint the hero card, the dock, the server rows and the artifact card take.
// It is worked out from the share as it reads (ShareReading: the send's targets and their drafts)
// whenever it is needed, never stored; the table that turns counts into colours is ShareMood's.
#include "TarvoShareExtension/Share/Screen/Controller/ShareViewController.h"

#include "TarvoShareExtension/Share/Screen/ShareReading.h"

namespace tarvo {

using namespace platform;

void ShareViewController::applyShareMoodToChrome(const ShareMood& mood, bool sendEnabled) {
    const share::ChromeTint tint = share::chromeTint(mood.strength);
    view()->backgroundColor = UIColor::systemBackground();
    scrollView->backgroundColor = UIColor::systemBackground();
    if (auto hero = heroHeaderCard.lock()) {
        hero->backgroundColor =
            share::blendedMoodSurface(mood.tint, tint.surfaceAmount, UIColor::secondarySystemGroupedBackground());
        hero->borderColor = mood.tint.withAlphaComponent(tint.borderAlpha);
    }
    if (auto dock = actionDockCard.lock()) {
        dock->backgroundColor =
            share::blendedMoodSurface(mood.tint, tint.dockAmount, UIColor::secondarySystemGroupedBackground());
        dock->borderColor = mood.tint.withAlphaComponent(tint.borderAlpha);
    }
    // A busy or disabled send button keeps its colour: the screen model's, not read back off the
    // button, so no step of the drawing has to run before this one.
    if (!isBusy() && sendEnabled) sendButton->backgroundColor = mood.accent;
}

}  // namespace tarvo
