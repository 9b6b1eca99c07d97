#pragma once
// An alert whose answer a task waits for: a send that asks before each server or target. The
// task presents the alert and is suspended until a person taps one of its actions; the action's
// own handler runs first, as on the platform, then the task goes on with the action's title.
// While it waits it holds a MainQueue::PersonWait, so MainQueue::runUntilIdle() (and the
// screen driver's `wait`) returns with the alert on screen instead of waiting for an answer no
// program can give. A question nobody waits for any more is not left open: when the waiting task
// is cancelled (its share ended, say), the alert is answered with its cancel-style action, as a
// person dismissing it would (or, without one, taken away unanswered). Check for cancellation
// after the wait.
#include <memory>
#include <optional>
#include <string>

#include "platform/concurrency/Async.h"
#include "platform/concurrency/MainQueue.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIViewController.h"

namespace platform {

// Call on the main queue, from a task of `queue`. Gives the tapped action's title (the
// cancel-style action's once the task is cancelled), or nothing when the presentation was
// refused (the presenter already presents something), or the task was cancelled and the alert
// has no cancel-style action: no answer can come then.
Async<std::optional<std::string>> presentAlertAndWaitForChoice(UIViewController& presenter,
                                                               std::shared_ptr<UIAlertController> alert,
                                                               MainQueue& queue);

}  // namespace platform
