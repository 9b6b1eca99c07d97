#include "platform/uikit/AlertChoice.h"

#include <functional>
#include <utility>

#include "platform/concurrency/Continuation.h"

namespace platform {

Async<std::optional<std::string>> presentAlertAndWaitForChoice(UIViewController& presenter,
                                                               std::shared_ptr<UIAlertController> alert,
                                                               MainQueue& queue) {
    // The actions get their replies and the alert is shown from inside the wait, so that an
    // answer given at once is not lost. When the presentation is refused the replies are taken
    // back again; the last copy going ends the wait with ContinuationDroppedError.
    // Set by the first answer: a cancel that comes after it answers nothing again.
    auto answered = std::make_shared<bool>(false);
    std::function<void(Continuation<std::string>)> show = [&presenter, &alert,
                                                           answered](Continuation<std::string> reply) {
        for (const auto& action : alert->actions()) {
            auto own = std::move(action->handler);
            action->handler = [own = std::move(own), reply, answered](UIAlertAction& tapped) {
                if (*answered) return;
                *answered = true;
                if (own) own(tapped);
                reply.resume(tapped.title);
            };
        }
        presenter.present(alert, true);
        if (alert->presentingViewController() == nullptr) {
            for (const auto& action : alert->actions()) action->handler = nullptr;
        }
    };
    // The task waiting is cancelled: nobody is there to read the answer, so the alert is answered
    // as dismissed, with its cancel-style action (whose handler runs, as on a tap), or taken
    // away with its replies, which ends the wait with no answer.
    std::function<void()> dismissed = [weak = std::weak_ptr<UIAlertController>(alert), answered] {
        auto open = weak.lock();
        if (!open || *answered) return;
        for (const auto& action : open->actions()) {
            if (action->style == UIAlertAction::Style::cancel && action->handler) {
                // As a tap does: dismissed first, then the handler (also for a disabled action).
                auto keep = action;
                if (open->presentingViewController()) open->dismiss(false);
                keep->handler(*keep);
                return;
            }
        }
        if (open->presentingViewController()) open->dismiss(false);
        for (const auto& action : open->actions()) action->handler = nullptr;
    };
    MainQueue::PersonWait waiting(queue);
    try {
        // Named, not temporaries: GCC 12 destroys closures made inside a co_await expression twice.
        auto choice = withContinuation<std::string>(std::move(show), std::move(dismissed));
        co_return co_await std::move(choice);
    } catch (const ContinuationDroppedError&) {
        co_return std::nullopt;  // refused, or the alert went away without an answer
    }
}

}  // namespace platform
