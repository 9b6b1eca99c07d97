/*
 * Implements AsyncCondition's waiting and waking. waitUntil calls park() repeatedly and re-checks
 * the predicate under the mutex after each wake-up. notifyAll and remove each take waiters out of
 * the list under the lock, so a waiter is completed by only one of them.
 */
#include "platform/concurrency/detail/AsyncCondition.h"

#include "platform/concurrency/Cancellation.h"

#include <boost/asio/this_coro.hpp>

#include <mutex>
#include <vector>

namespace platform::detail {

Async<void> AsyncCondition::waitUntil(std::function<bool()> pred, std::function<bool()> onCancelled) {
    auto self = shared_from_this();
    const Executor ex = co_await boost::asio::this_coro::executor;
    auto state = co_await boost::asio::this_coro::cancellation_state;
    bool cancelHandled = false;
    // Sets cancelHandled so onCancelled runs at most once; an empty onCancelled, or one returning
    // true, ends the wait with CancellationError.
    auto handleCancel = [&] {
        cancelHandled = true;
        if (!onCancelled || onCancelled()) throw CancellationError();
    };
    for (;;) {
        // Catches a cancellation that came before parking; once onCancelled has returned false,
        // later passes wait on.
        if (!cancelHandled && state.cancelled() != boost::asio::cancellation_type::none) handleCancel();
        const bool cancelled = co_await park(pred, ex);
        if (!cancelled) {
            // A wake-up only says the state changed; by the time this waiter runs, the change it
            // announced may already have been consumed (or undone), so look again.
            bool holds = false;
            {
                std::lock_guard lock(mutex);
                holds = pred();
            }
            if (holds) co_return;
            continue;
        }
        if (!cancelHandled) handleCancel();
    }
}

void AsyncCondition::notifyAll() {
    std::list<std::shared_ptr<Waiter>> woken;
    {
        std::lock_guard lock(mutex);
        // Completing outside the lock keeps complete()'s context lock from being taken inside this
        // mutex.
        woken.swap(waiters_);
    }
    for (auto& w : woken) w->complete(false);
}

bool AsyncCondition::remove(const std::shared_ptr<Waiter>& w) {
    std::lock_guard lock(mutex);
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
        // A false return means notifyAll already took the waiter, so CancelHandler does not
        // complete it again.
        if (*it == w) {
            waiters_.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace platform::detail
