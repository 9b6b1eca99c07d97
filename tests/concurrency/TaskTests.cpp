/*
 * Tests of the task layer: startTask schedules a coroutine body on a queue's executor and returns
 * a handle whose value, error, cancellation state and completion can be checked or awaited. Each
 * test builds its own MainQueue and turns it with runTask, runUntil or runUntilIdle, so bodies
 * only run while the test drives the queue. Many tests first wait for a flag the body sets just
 * before a pending operation, so the cancel lands on that operation rather than before the body
 * starts. Elapsed-time checks against kPromptly show that cancellation does not wait out the sleep
 * or read.
 */
#include "ConcurrencyTestSupport.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>

using namespace platform;
using namespace tarvo_test;

namespace {

// Object held weakly by owner-bound tasks; its destructor sets the shared flag so a test can see
// when the last strong reference went away, and steps counts how often a body used it.
struct Owner {
    explicit Owner(std::atomic<bool>& destroyedFlag) : destroyed(destroyedFlag) {}
    ~Owner() { destroyed = true; }
    std::atomic<bool>& destroyed;
    int steps = 0;
};

// Sleeps "forever" and reports how the sleep ended; `sleeping` is set as the sleep begins.
Async<std::string> sleepAndReport(bool* sleeping = nullptr) {
    try {
        if (sleeping) *sleeping = true;
        // With kForever only a cancellation can end this wait within a test; the catch turns the
        // CancellationError into a value instead of failing the task.
        co_await sleepFor(kForever);
        co_return "woke";
    } catch (const CancellationError&) {
        co_return "cancelled";
    }
}

}  // namespace

// startTask only schedules the body, so nothing has run before the queue turns, and result() on an
// unfinished task throws logic_error.
TEST(TaskTest, StartsFromTheQueueNotInsideStartTaskAndDeliversItsValue) {
    MainQueue queue;
    bool ran = false;
    auto task = startTask(queue.executor(), [&]() -> Async<int> {
        ran = true;
        co_return 42;
    });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(task.isDone());
    EXPECT_THROW(task.result(), std::logic_error);
    // runTask turns the queue until the task ends and returns its value, 42 here.
    EXPECT_EQ(runTask(queue, task), 42);
    EXPECT_TRUE(ran);
}

TEST(TaskTest, ErrorsPropagateToResultAndToAwaitingTasks) {
    MainQueue queue;
    auto failing = startTask(queue.executor(), []() -> Async<int> {
        // The sleep makes the throw happen after the failing task has suspended once, so the error
        // is delivered to a handle that is still pending when the waiter awaits it.
        co_await sleepFor(1ms);
        throw std::runtime_error("boom");
    });
    auto waiter = startTask(queue.executor(), [failing]() -> Async<std::string> {
        try {
            // value() gives an awaitable for the other task's outcome; its exception is rethrown
            // here, so the waiter returns the message "boom".
            co_await failing.value();
            co_return "no error";
        } catch (const std::runtime_error& e) {
            co_return e.what();
        }
    });
    EXPECT_EQ(runTask(queue, waiter), "boom");
    // The failed task keeps its error: result() rethrows it even after the waiter has consumed it
    // through value().
    EXPECT_THROW(failing.result(), std::runtime_error);
    // A body that throws before returning its awaitable fails the task the same way.
    auto early = startTask(queue.executor(), []() -> Async<> { throw std::invalid_argument("early"); });
    EXPECT_THROW(runTask(queue, early), std::invalid_argument);
}

TEST(TaskTest, CancelInterruptsAPendingSleepPromptly) {
    MainQueue queue;
    // The lambda returns sleepAndReport's Async directly instead of being a coroutine itself.
    auto sleeper = startTask(queue.executor(), [] { return sleepAndReport(); });
    // Cancelled from the main queue while the sleep is pending.
    auto canceller = startTask(queue.executor(), [sleeper]() -> Async<> {
        // The 20 ms delay lets the sleeper reach its pending sleep before cancel() is called.
        co_await sleepFor(20ms);
        sleeper.cancel();
    });
    const auto start = Clock::now();
    EXPECT_EQ(runTask(queue, sleeper), "cancelled");
    EXPECT_LT(elapsedSince(start), kPromptly);
    // The canceller is run to its end as well before the queue goes away.
    runTask(queue, canceller);
}

TEST(TaskTest, CancelFromAnotherThreadReachesTheTask) {
    MainQueue queue;
    bool sleeping = false;
    auto sleeper = startTask(queue.executor(), [&]() -> Async<> {
        sleeping = true;
        co_await sleepFor(kForever);
    });
    // Turns the queue until the body has begun its sleep; ASSERT stops the test if that does not
    // happen within kTestTimeout.
    ASSERT_TRUE(queue.runUntil([&] { return sleeping; }, kTestTimeout));
    const auto start = Clock::now();
    // cancel() is called on a separate thread that is joined before the queue runs again, so the
    // request has to reach the queue-bound sleep across threads.
    std::thread([sleeper] { sleeper.cancel(); }).join();
    try {
        runTask(queue, sleeper);
        ADD_FAILURE() << "the sleep was not interrupted";
    } catch (const CancellationError& e) {
        // The error's message, domain and code are fixed values, and describeError gives just the
        // message for it.
        EXPECT_STREQ(e.what(), "Cancelled.");
        EXPECT_EQ(e.domain(), "platform.cancellation");
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(describeError(e), e.what());
    }
    EXPECT_LT(elapsedSince(start), kPromptly);
}

TEST(TaskTest, TaskCancelledBeforeItStartsRunsItsBodySeeingTheCancellation) {
    MainQueue queue;
    std::vector<std::string> log;
    auto task = startTask(queue.executor(), [&]() -> Async<> {
        // Cancelled before the queue ran, the body still starts: isCancelled reports it, the sleep
        // throws without waiting, and checkCancellation throws so "not reached" is never logged.
        log.push_back((co_await isCancelled()) ? "cancelled" : "running");
        try {
            co_await sleepFor(kForever);
        } catch (const CancellationError&) {
            log.push_back("sleep threw at once");
        }
        co_await checkCancellation();
        log.push_back("not reached");
    });
    // Cancelled before runTask turns the queue even once.
    task.cancel();
    // The CancellationError from checkCancellation escapes the body and becomes the task's
    // outcome.
    EXPECT_THROW(runTask(queue, task), CancellationError);
    EXPECT_EQ(log, (std::vector<std::string>{"cancelled", "sleep threw at once"}));
}

TEST(TaskTest, CancelledTaskCanStillAwaitItsCleanUp) {
    // Cancellation is cooperative: after noticing it, a task may still await other work
    // (a summary, a close), which a throw-on-every-await policy would forbid.
    MainQueue queue;
    auto helper = [](int v) -> Async<int> { co_return v * 2; };
    bool sleeping = false;
    auto task = startTask(queue.executor(), [&]() -> Async<int> {
        try {
            sleeping = true;
            co_await sleepFor(kForever);
        } catch (const CancellationError&) {}
        const bool cancelled = co_await isCancelled();
        // An await made after the cancellation was noticed still completes with 21 * 2 = 42, so
        // the task returns 42 rather than -1.
        const int cleanedUp = co_await helper(21);
        co_return cancelled ? cleanedUp : -1;
    });
    ASSERT_TRUE(queue.runUntil([&] { return sleeping; }, kTestTimeout));
    task.cancel();
    EXPECT_EQ(runTask(queue, task), 42);
}

TEST(TaskTest, AsioOperationAbortedByCancelEndsTheTaskWithCancellationError) {
    MainQueue queue;
    bool waiting = false;
    auto task = startTask(queue.executor(), [&]() -> Async<> {
        // A raw Asio timer on the task's own executor rather than sleepFor; cancel() aborts its
        // wait, and the task's error is expected to be CancellationError rather than the Asio
        // system error.
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, kForever);
        waiting = true;
        co_await timer.async_wait(boost::asio::use_awaitable);  // throws operation_aborted
    });
    ASSERT_TRUE(queue.runUntil([&] { return waiting; }, kTestTimeout));
    task.cancel();
    EXPECT_THROW(runTask(queue, task), CancellationError);
}

TEST(TaskTest, ReplacingTheTaskInAFieldCancelsTheOldOne) {
    MainQueue queue;
    std::optional<TaskHandle<std::string>> field;
    bool sleeping = false;
    // The field starts empty; this first call installs the sleeping task.
    replaceTask(field, startTask(queue.executor(), [&] { return sleepAndReport(&sleeping); }));
    // A copy of the handle keeps the first task observable after the field is overwritten.
    auto first = *field;
    ASSERT_TRUE(queue.runUntil([&] { return sleeping; }, kTestTimeout));
    // Replacing it while the first task sleeps is expected to cancel that task, which then reports
    // "cancelled" through sleepAndReport.
    replaceTask(field, startTask(queue.executor(), []() -> Async<std::string> { co_return "second"; }));
    EXPECT_EQ(runTask(queue, first), "cancelled");
    EXPECT_EQ(runTask(queue, *field), "second");
    // The new task in the field is not cancelled by the replacement itself.
    EXPECT_FALSE(field->isCancelled());
    // cancelAndClear empties the optional, here for a task that has already finished.
    cancelAndClear(field);
    EXPECT_FALSE(field.has_value());
}

TEST(TaskTest, DroppingTheHandleDoesNotCancel) {
    MainQueue queue;
    bool finished = false;
    // The returned handle is discarded at once; the body still runs to its end.
    startTask(queue.executor(), [&]() -> Async<> {
        co_await sleepFor(10ms);
        finished = true;
    });
    EXPECT_TRUE(queue.runUntil([&] { return finished; }, kTestTimeout));
}

TEST(TaskTest, DetachedTasksRunAndTheirErrorsAreDropped) {
    MainQueue queue;
    int ran = 0;
    // detach gives no handle; the first body throws and the second sleeps, and the queue is
    // expected to run both to their ends with the error discarded.
    detach(queue.executor(), [&]() -> Async<> {
        ++ran;
        throw std::runtime_error("nobody listens");
    });
    detach(queue.executor(), [&]() -> Async<> {
        co_await sleepFor(1ms);
        ++ran;
    });
    // runUntilIdle turns the queue until no work remains, which covers the 1 ms sleep of the
    // second body.
    EXPECT_TRUE(queue.runUntilIdle(kTestTimeout));
    EXPECT_EQ(ran, 2);
}

TEST(TaskTest, WeakOwnerGoneBeforeStartMeansTheBodyNeverRuns) {
    MainQueue queue;
    std::atomic<bool> destroyed{false};
    auto owner = std::make_shared<Owner>(destroyed);
    bool ran = false;
    // The weak overload takes the owner as a weak_ptr, so the pending task holds no strong
    // reference; the body is given a locked shared_ptr only if the owner still exists when it is
    // due to start.
    auto task = startTask(queue.executor(), std::weak_ptr<Owner>(owner), [&](std::shared_ptr<Owner>) -> Async<> {
        ran = true;
        co_return;
    });
    auto valued = startTask(queue.executor(), std::weak_ptr<Owner>(owner),
                            [](std::shared_ptr<Owner>) -> Async<int> { co_return 7; });
    // Dropping the only strong reference before the queue runs destroys Owner immediately.
    owner.reset();
    EXPECT_TRUE(destroyed);  // the pending task did not keep it alive
    runTask(queue, task);
    EXPECT_FALSE(ran);
    // For a valued body the weak overload's result is an optional, empty here because the owner
    // was gone.
    EXPECT_EQ(runTask(queue, valued), std::nullopt);
}

TEST(TaskTest, WeakOwnerAliveRunsTheBodyWithTheOwner) {
    MainQueue queue;
    std::atomic<bool> destroyed{false};
    auto owner = std::make_shared<Owner>(destroyed);
    auto task = startTask(queue.executor(), std::weak_ptr<Owner>(owner), [](std::shared_ptr<Owner> self) -> Async<int> {
        co_await sleepFor(1ms);
        co_return ++self->steps;
    });
    // With the owner alive the body receives a shared_ptr and its value arrives wrapped in an
    // optional; steps goes from 0 to 1.
    EXPECT_EQ(runTask(queue, task), std::optional<int>(1));
}

TEST(TaskTest, WeakOwnerReleasedWhileSuspendedStopsAWeakBody) {
    MainQueue queue;
    std::atomic<bool> destroyed{false};
    auto owner = std::make_shared<Owner>(destroyed);
    std::vector<std::string> log;
    // This body takes the weak_ptr itself and locks it on each pass, so it holds the owner only
    // between lock() and reset().
    auto task = startTask(queue.executor(), std::weak_ptr<Owner>(owner), [&](std::weak_ptr<Owner> weak) -> Async<> {
        for (int i = 0; i < 100; ++i) {
            auto self = weak.lock();
            if (!self) {
                log.push_back("owner gone");
                co_return;
            }
            ++self->steps;
            log.push_back("step");
            // Releasing the strong reference before the sleep is what lets the owner die while the
            // task is suspended.
            self.reset();
            co_await sleepFor(5ms);
        }
    });
    // Two logged steps show the loop is running and suspending on its sleep before the owner is
    // dropped.
    EXPECT_TRUE(queue.runUntil([&] { return log.size() >= 2; }, kTestTimeout));
    owner.reset();
    EXPECT_TRUE(destroyed);  // released at once although the task is suspended
    runTask(queue, task);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "owner gone");
    // At 5 ms per pass the loop must stop soon after the owner goes, far short of its 100 passes;
    // fewer than 10 log entries shows it did.
    EXPECT_LT(log.size(), 10u);
}

TEST(TaskTest, RunOnMovesWorkToTheBackgroundAndComesBack) {
    MainQueue queue;
    BackgroundQueue background(2);
    const auto mainThread = std::this_thread::get_id();
    auto task = startTask(queue.executor(), [&]() -> Async<bool> {
        // runOn runs the child body on a background worker and resumes this body on the main
        // queue, which the two thread id checks confirm.
        const auto workerThread = co_await runOn(
            background.executor(), []() -> Async<std::thread::id> { co_return std::this_thread::get_id(); });
        co_return workerThread != mainThread&& std::this_thread::get_id() == mainThread;
    });
    EXPECT_TRUE(runTask(queue, task));
}

TEST(TaskTest, CancellingTheCallerCancelsItsRunOnChild) {
    MainQueue queue;
    BackgroundQueue background(2);
    // Atomics because the child body writes them on a background thread while the main thread
    // reads them.
    std::atomic<bool> childCancelled{false};
    std::atomic<bool> childSleeping{false};
    auto task = startTask(queue.executor(), [&]() -> Async<> {
        co_await runOn(background.executor(), [&]() -> Async<> {
            try {
                childSleeping = true;
                co_await sleepFor(kForever);
            } catch (const CancellationError&) {
                childCancelled = true;
                throw;
            }
        });
    });
    ASSERT_TRUE(queue.runUntil([&] { return childSleeping.load(); }, kTestTimeout));
    const auto start = Clock::now();
    // Cancelling the main-queue task is expected to cancel its child on the background pool; the
    // child rethrows, so the error reaches the caller and ends it.
    task.cancel();
    EXPECT_THROW(runTask(queue, task), CancellationError);
    EXPECT_TRUE(childCancelled);
    EXPECT_LT(elapsedSince(start), kPromptly);
}

// Work that blocks its thread cannot be interrupted: cancelling its caller asks it to stop
// through its token, and the caller waits until it has (here it returns how it ended).
TEST(TaskTest, CancellingTheCallerAsksItsBlockingWorkToStopAndWaitsForIt) {
    MainQueue queue;
    BackgroundQueue background(2);
    std::atomic<bool> working{false};
    auto task = startTask(queue.executor(), [&]() -> Async<std::string> {
        // The blocking work takes a stop_token; wait_for with that token returns when a stop is
        // requested or after kTestTimeout, and the always-false predicate keeps spurious wake-ups
        // from ending the wait early.
        auto work = [&working](std::stop_token stop) -> std::string {
            std::mutex mutex;
            std::condition_variable_any woken;
            std::unique_lock lock(mutex);
            working = true;
            woken.wait_for(lock, stop, kTestTimeout, [] { return false; });
            return stop.stop_requested() ? "stopped" : "never asked";
        };
        // runBlockingOn hands the function to a background thread along with a stop_token that
        // cancelling this task is expected to trigger.
        Async<std::string> running = runBlockingOn(background.executor(), std::move(work));
        co_return co_await std::move(running);
    });
    ASSERT_TRUE(queue.runUntil([&] { return working.load(); }, kTestTimeout));
    task.cancel();
    // The caller waited for the work and returns its value, so the cancelled task ends with
    // "stopped" rather than a CancellationError.
    EXPECT_EQ(runTask(queue, task), "stopped");
}

TEST(TaskTest, CancellingAWaiterLeavesTheAwaitedTaskRunning) {
    MainQueue queue;
    auto slow = startTask(queue.executor(), []() -> Async<int> {
        co_await sleepFor(50ms);
        co_return 5;
    });
    bool waiting = false;
    auto waiter = startTask(queue.executor(), [slow, &waiting]() -> Async<int> {
        waiting = true;
        // The waiter suspends on slow's outcome; cancelling the waiter must not reach slow.
        co_return co_await slow.value();
    });
    ASSERT_TRUE(queue.runUntil([&] { return waiting; }, kTestTimeout));
    waiter.cancel();
    EXPECT_THROW(runTask(queue, waiter), CancellationError);
    EXPECT_FALSE(slow.isCancelled());
    // slow still finishes its 50 ms sleep and delivers 5.
    EXPECT_EQ(runTask(queue, slow), 5);
}

TEST(TaskTest, ManyTasksCancelledFromAnotherThreadAllEnd) {
    // Cancellation racing the task's own progress on the background pool: each batch of
    // cancels waits until the tasks have taken a few more steps, so the cancels land before,
    // between and after the steps of different tasks.
    MainQueue queue;
    BackgroundQueue background(4);
    std::atomic<int> steps{0};
    std::vector<TaskHandle<int>> tasks;
    // 200 tasks on a four-thread pool, each taking three steps around two sleeps of varying
    // length, (i * 37) % 3000 and (i * 53) % 2000 microseconds; task 100, for example, sleeps 700
    // then 1300 microseconds.
    for (int i = 0; i < 200; ++i) {
        tasks.push_back(startTask(background.executor(), [i, &steps]() -> Async<int> {
            ++steps;
            co_await sleepFor(std::chrono::microseconds((i * 37) % 3000));
            ++steps;
            co_await sleepFor(std::chrono::microseconds((i * 53) % 2000));
            ++steps;
            co_return i;
        }));
    }
    std::thread canceller([&] {
        // Only even indices are cancelled; every tenth cancel (i % 20 == 0) waits for 30 more
        // steps, or until every task is done, so the wait cannot hang once the tasks have
        // finished.
        for (int i = 0; i < 200; i += 2) {
            tasks[i].cancel();
            if (i % 20 == 0) {
                const int reached = steps.load() + 30;
                while (steps.load() < reached &&
                       !std::all_of(tasks.begin(), tasks.end(), [](auto& t) { return t.isDone(); }))
                    std::this_thread::yield();
            }
        }
    });
    canceller.join();
    // The main queue is turned only to wait here; the tasks themselves run on the background pool.
    EXPECT_TRUE(queue.runUntil(
        [&] { return std::all_of(tasks.begin(), tasks.end(), [](auto& t) { return t.isDone(); }); }, kTestTimeout));
    // Odd tasks must return their index; an even task may finish or end cancelled, depending on
    // when its cancel landed.
    for (int i = 0; i < 200; ++i) {
        try {
            EXPECT_EQ(tasks[i].result(), i);
        } catch (const CancellationError&) {
            EXPECT_EQ(i % 2, 0) << "task " << i << " was never cancelled";
        }
    }
}

TEST(TaskTest, CancelInterruptsAPendingSocketReadPromptly) {
    // A loopback connection whose peer never writes: only cancellation can end the read.
    MainQueue queue;
    namespace ip = boost::asio::ip;
    // Port 0 lets the system pick a free loopback port, read back through local_endpoint().
    ip::tcp::acceptor acceptor(queue.context(), ip::tcp::endpoint(ip::address_v4::loopback(), 0));
    ip::tcp::socket server(queue.context());
    ip::tcp::socket client(queue.context());
    // The accept completes on the queue; the blocking connect reaches the listening socket first,
    // and runUntil below turns the queue until the accept has opened server.
    acceptor.async_accept(server, [](const boost::system::error_code&) {});
    client.connect(acceptor.local_endpoint());
    queue.runUntil([&] { return server.is_open(); }, kTestTimeout);
    bool reading = false;
    auto reader = startTask(queue.executor(), [&]() -> Async<std::string> {
        char buffer[16];
        try {
            reading = true;
            // Nothing is ever written towards client, so only cancel() can end this read, with
            // operation_aborted.
            co_await client.async_read_some(boost::asio::buffer(buffer), boost::asio::use_awaitable);
            co_return "data";
        } catch (const boost::system::system_error& e) {
            co_return e.code() == boost::asio::error::operation_aborted ? "aborted" : e.what();
        }
    });
    // The same read raced against a short time-out loses, and the socket stays usable.
    bool readingAgain = false;
    auto raced = startTask(queue.executor(), [&]() -> Async<std::string> {
        char buffer[16];
        // race yields a variant indexed by the awaitable that finished first; index 1 is the 20 ms
        // sleep, and the losing read must leave server usable for the read after it.
        auto winner = co_await race(server.async_read_some(boost::asio::buffer(buffer), boost::asio::use_awaitable),
                                    sleepFor(20ms));
        if (winner.index() != 1) co_return "read won";
        readingAgain = true;
        std::size_t n = co_await server.async_read_some(boost::asio::buffer(buffer), boost::asio::use_awaitable);
        co_return std::string(buffer, n);
    });
    ASSERT_TRUE(queue.runUntil([&] { return reading; }, kTestTimeout));
    const auto start = Clock::now();
    reader.cancel();
    EXPECT_EQ(runTask(queue, reader), "aborted");
    EXPECT_LT(elapsedSince(start), kPromptly);
    // Waits until the race has been lost, or the task has ended early, before writing, so the
    // bytes go to the second read.
    ASSERT_TRUE(queue.runUntil([&] { return readingAgain || raced.isDone(); }, kTestTimeout));
    // Writes two bytes from client; server's second read returns them, giving "ok".
    boost::asio::write(client, boost::asio::buffer("ok", 2));
    EXPECT_EQ(runTask(queue, raced), "ok");
}
