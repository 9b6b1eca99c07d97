#include "ConcurrencyTestSupport.h"

#include <limits>

using namespace platform;
using namespace tarvo_test;

TEST(DeadlineTest, SaturatesInsteadOfOverflowing) {
    EXPECT_TRUE(Deadline::after(std::chrono::hours::max()).when() == Deadline::Clock::time_point::max());
    EXPECT_TRUE(Deadline::after(std::chrono::hours::max()).isNever());
    EXPECT_FALSE(Deadline::never().hasExpired());
    EXPECT_EQ(Deadline::never().remaining(), std::chrono::nanoseconds::max());
    EXPECT_EQ(Deadline::saturatedNanoseconds(std::chrono::duration<double>(1e300)), std::chrono::nanoseconds::max());
    EXPECT_EQ(Deadline::saturatedNanoseconds(std::chrono::duration<double>(-1e300)), std::chrono::nanoseconds::min());
    EXPECT_EQ(Deadline::saturatedNanoseconds(std::chrono::duration<double>(std::numeric_limits<double>::quiet_NaN())),
              std::chrono::nanoseconds::zero());
    EXPECT_EQ(Deadline::saturatedNanoseconds(std::chrono::duration<double>(0.25)), 250ms);
    const auto past = Deadline::after(-5s);
    EXPECT_TRUE(past.hasExpired());
    EXPECT_EQ(past.remaining(), std::chrono::nanoseconds::zero());
    const auto soon = Deadline::after(10s);
    EXPECT_FALSE(soon.hasExpired());
    EXPECT_GT(soon.remaining(), 9s);
    EXPECT_LT(past, soon);
}

TEST(DeadlineTest, SleepsWaitOnTheSteadyClock) {
    // A sleep never ends before its time: that lower bound is the code's. The upper bound only
    // catches a hung wait; a loaded machine may run a 30 ms sleep for much longer.
    MainQueue queue;
    auto task = startTask(queue.executor(), []() -> Async<std::vector<Clock::duration>> {
        std::vector<Clock::duration> waited;
        for (auto sleep : std::vector<std::function<Async<>()>>{
                 [] { return sleepFor(30ms); },
                 [] { return sleepFor(std::chrono::duration<double>(0.03)); },
                 [] { return sleepUntil(Deadline::after(30ms)); },
                 [] { return sleepFor(-1s); },
                 [] { return sleepUntil(Deadline::after(-1s)); },
             }) {
            const auto start = Clock::now();
            co_await sleep();
            waited.push_back(Clock::now() - start);
        }
        co_return waited;
    });
    const auto waited = runTask(queue, task);
    ASSERT_EQ(waited.size(), 5u);
    // 0.03 s as a double is a hair under 30 ms once in whole nanoseconds.
    const auto asked = Deadline::saturatedNanoseconds(std::chrono::duration<double>(0.03));
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(waited[i], asked) << "sleep " << i;
        EXPECT_LT(waited[i], 30ms + kPromptly) << "sleep " << i;
    }
    // A sleep into the past returns without a timer; only a hang would pass the limit.
    EXPECT_LT(waited[3], kPromptly);
    EXPECT_LT(waited[4], kPromptly);
}

TEST(DeadlineTest, SleepUntilNeverIsCancellable) {
    MainQueue queue;
    bool sleeping = false;
    auto task = startTask(queue.executor(), [&]() -> Async<> {
        sleeping = true;
        co_await sleepUntil(Deadline::never());
    });
    ASSERT_TRUE(queue.runUntil([&] { return sleeping; }, kTestTimeout));
    EXPECT_FALSE(task.isDone());
    task.cancel();
    EXPECT_THROW(runTask(queue, task), CancellationError);
}
