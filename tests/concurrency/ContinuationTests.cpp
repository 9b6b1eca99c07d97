/*
 * Checks how withContinuation hands a Continuation to a handler and how the task waits until that
 * continuation is resumed from another thread, dropped unused, or answered by a cancellation
 * handler. Each test starts a task on a MainQueue, drives the queue with runUntil or drain until
 * the handler has run, and then acts on the continuation from outside. runTask then collects the
 * result or the thrown error.
 */
#include "ConcurrencyTestSupport.h"

#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

using namespace platform;
using namespace tarvo_test;

TEST(ContinuationTest, ResumedFromAnotherThreadOnceWithAValueOrAnError) {
    MainQueue queue;
    std::thread worker;
    std::promise<void> suspended;  // the worker resumes only once the task waits
    std::atomic<bool> handedOut{false};
    std::atomic<int> secondResumeAccepted{-1};
    const auto mainThread = std::this_thread::get_id();
    auto task = startTask(queue.executor(), [&]() -> Async<std::string> {
        const int v = co_await withContinuation<int>([&](Continuation<int> c) {
            // The worker owns a copy of the continuation and the future. It resumes only after the
            // main thread sets the promise, so the resume always lands on a task that is already
            // suspended.
            worker = std::thread([c, &secondResumeAccepted, waiting = suspended.get_future()]() mutable {
                waiting.wait();
                c.resume(41);
                // A second resume of the same continuation is refused and returns false, so the
                // test expects 0.
                secondResumeAccepted = c.resume(99) ? 1 : 0;
            });
            handedOut = true;
        });
        // The worker resumed the task, yet the code after the await still runs on the queue's
        // thread.
        const bool backOnMain = std::this_thread::get_id() == mainThread;
        try {
            co_await withContinuation<void>(
                [](Continuation<void> c) { c.resumeThrowing(std::runtime_error("denied")); });
        } catch (const std::runtime_error& e) {
            co_return std::to_string(v + 1) + (backOnMain ? " main " : " other ") + e.what();
        }
        co_return "no error";
    });
    // The handler that handed the continuation out has returned: the task is suspended.
    ASSERT_TRUE(queue.runUntil([&] { return handedOut.load(); }, kTestTimeout));
    EXPECT_FALSE(task.isDone());
    suspended.set_value();
    // Traced: v is 41, so v + 1 gives "42". backOnMain is true, which adds " main ". The caught
    // error adds "denied".
    EXPECT_EQ(runTask(queue, task), "42 main denied");
    worker.join();
    EXPECT_EQ(secondResumeAccepted.load(), 0);
}

TEST(ContinuationTest, DroppedWithoutResumeEndsTheWaitInsteadOfHanging) {
    MainQueue queue;
    std::function<void(bool)> stored;
    auto task = startTask(queue.executor(), [&]() -> Async<bool> {
        // Once the handler returns, the stored std::function holds the only copy of the
        // continuation.
        co_return co_await withContinuation<bool>([&](Continuation<bool> c) { stored = [c](bool v) { c.resume(v); }; });
    });
    ASSERT_TRUE(queue.runUntil([&] { return stored != nullptr; }, kTestTimeout));
    EXPECT_FALSE(task.isDone());
    stored = nullptr;  // the last copy goes away unused
    // Dropping the last copy without a resume makes the await throw ContinuationDroppedError.
    EXPECT_THROW(runTask(queue, task), ContinuationDroppedError);
}

// A cancellation handler runs once when the task is cancelled and may give the wait its answer.
TEST(ContinuationTest, ACancellationHandlerMayAnswerTheWait) {
    MainQueue queue;
    std::optional<Continuation<bool>> pending;
    int handled = 0;
    auto task = startTask(queue.executor(), [&]() -> Async<std::string> {
        const bool answer = co_await withContinuation<bool>([&](Continuation<bool> c) { pending = c; },
                                                            [&] {
                                                                ++handled;
                                                                // Resuming with false gives the answer "no".
                                                                // isCancelled() still reports true, so the result is
                                                                // "no cancelled".
                                                                pending->resume(false);
                                                            });
        co_return std::string(answer ? "yes" : "no") + ((co_await isCancelled()) ? " cancelled" : "");
    });
    ASSERT_TRUE(queue.runUntil([&] { return pending.has_value(); }, kTestTimeout));
    task.cancel();
    EXPECT_EQ(runTask(queue, task), "no cancelled");
    EXPECT_EQ(handled, 1);
}

TEST(ContinuationTest, CancellationDoesNotInterruptTheWait) {
    MainQueue queue;
    std::optional<Continuation<bool>> pending;
    auto task = startTask(queue.executor(), [&]() -> Async<std::string> {
        const bool answer = co_await withContinuation<bool>([&](Continuation<bool> c) { pending = c; });
        co_return std::string(answer ? "yes" : "no") + ((co_await isCancelled()) ? " cancelled" : "");
    });
    ASSERT_TRUE(queue.runUntil([&] { return pending.has_value(); }, kTestTimeout));
    task.cancel();
    queue.drain();  // delivers the cancellation and everything it sets off
    // With no cancellation handler, cancel() leaves the task suspended until someone resumes it.
    EXPECT_FALSE(task.isDone());
    pending->resume(true);
    // The wait takes the late answer true, and the cancellation is still seen afterwards, which
    // gives "yes cancelled".
    EXPECT_EQ(runTask(queue, task), "yes cancelled");
}
