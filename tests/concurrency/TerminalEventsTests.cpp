// Signals and typed lines as events of the main queue: the first signal is an event, a second
// one ends the process with 130 (SIGINT) or 143 (SIGTERM), as does a termination request the
// queue stops turning after, an interrupt ignored from the start stays ignored, and lines arrive
// in order (the last one without its line break too) followed by the end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/concurrency/MainQueue.h"
#include "platform/concurrency/TerminalEvents.h"

namespace {

using namespace std::chrono_literals;
using platform::InputLines;
using platform::InterruptSignals;
using platform::MainQueue;

TEST(InterruptSignalsTest, TheFirstSignalIsAnEventOnTheQueue) {
    MainQueue queue;
    std::vector<InterruptSignals::Kind> seen;
    {
        InterruptSignals signals(queue, [&](InterruptSignals::Kind k) { seen.push_back(k); });
        ::raise(SIGTERM);
        ASSERT_TRUE(queue.runUntil([&] { return !seen.empty(); }, 20000ms));
    }
    EXPECT_EQ(seen, std::vector<InterruptSignals::Kind>{InterruptSignals::Kind::terminate});
    // Once it is gone, the earlier disposition is back.
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(InterruptSignalsDeathTest, ASecondSignalEndsTheProcessWithItsShellStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                MainQueue queue;
                bool first = false;
                InterruptSignals signals(queue, [&](InterruptSignals::Kind) { first = true; });
                ::raise(c.signal);
                if (!queue.runUntil([&] { return first; }, 20000ms)) std::_Exit(3);
                ::raise(c.signal);
                queue.runUntil([] { return false; }, 20000ms);
                std::_Exit(4);
            },
            ::testing::ExitedWithCode(c.status), "")
            << "signal " << c.signal;
    }
}

// The calling thread blocked on a pipe nobody writes to, for the bound given; the default only
// ends a test whose watcher never acts.
void blockWhereNothingComes(int milliseconds = 60000) {
    int fds[2];
    if (::pipe(fds) != 0) std::_Exit(3);
    pollfd never{fds[0], POLLIN, 0};
    ::poll(&never, 1, milliseconds);
}

// A termination request comes once: a program whose queue stops turning (its thread blocked on
// output nobody reads) is ended as on a second signal, whether it took the request first or
// could not; one whose queue turns winds down in its own time.
TEST(InterruptSignalsDeathTest, ATerminationRequestEndsAProcessWhoseQueueStopsTurning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool turnsFirst : {false, true}) {
        EXPECT_EXIT(
            {
                MainQueue queue;
                bool taken = false;
                // A limit well above what a busy machine takes to schedule a thread that is
                // ready to run, so that a queue turning all along is never taken for a stalled one.
                InterruptSignals signals(
                    queue, [&](InterruptSignals::Kind) { taken = true; }, [] { std::fputs("quit\n", stderr); }, 500ms);
                ::raise(SIGTERM);
                if (turnsFirst) {
                    // Five times the limit, the queue turning all along.
                    queue.runUntil([] { return false; }, 2500ms);
                    std::fputs(taken ? "taken\n" : "missed\n", stderr);
                }
                blockWhereNothingComes();
                std::_Exit(4);
            },
            ::testing::ExitedWithCode(143), turnsFirst ? "taken\nquit\n" : "quit\n")
            << (turnsFirst ? "after the queue took the request" : "before the queue could take it");
    }
}

// A program that has left its queue for its last work (waiting for connections, removing its
// files): a termination request it took before does not end it for a queue that no longer turns,
// and any signal now, the first it gets too, ends it at once, onQuit first, without reaching the
// queue.
TEST(InterruptSignalsDeathTest, OnceTheQueueIsLeftAnySignalQuitsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool terminatedBefore : {false, true}) {
        EXPECT_EXIT(
            {
                MainQueue queue;
                bool taken = false;
                InterruptSignals signals(
                    queue, [&](InterruptSignals::Kind) { taken = true; }, [] { std::fputs("quit\n", stderr); }, 100ms);
                if (terminatedBefore) {
                    ::raise(SIGTERM);
                    if (!queue.runUntil([&] { return taken; }, 20000ms)) std::_Exit(3);
                }
                signals.quitOnAnySignal();
                // Ten times the stall limit without a turn of the queue.
                blockWhereNothingComes(1000);
                std::fputs("still here\n", stderr);
                ::raise(SIGINT);
                blockWhereNothingComes();
                std::_Exit(4);
            },
            ::testing::ExitedWithCode(130), "still here\nquit\n")
            << (terminatedBefore ? "after a termination request" : "the first signal");
    }
}

TEST(InterruptSignalsTest, AnInterruptIgnoredFromTheStartStaysIgnored) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old);
    MainQueue queue;
    std::vector<InterruptSignals::Kind> seen;
    {
        InterruptSignals signals(queue, [&](InterruptSignals::Kind k) { seen.push_back(k); });
        ::raise(SIGINT);
        ::raise(SIGTERM);
        ASSERT_TRUE(queue.runUntil([&] { return !seen.empty(); }, 20000ms));
        queue.drain();
    }
    ::sigaction(SIGINT, &old, nullptr);
    EXPECT_EQ(seen, std::vector<InterruptSignals::Kind>{InterruptSignals::Kind::terminate});
}

TEST(InputLinesTest, LinesThenTheEndInOrder) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    MainQueue queue;
    std::vector<std::optional<std::string>> got;
    InputLines lines(
        queue, [&](std::optional<std::string> l) { got.push_back(std::move(l)); }, fds[0]);
    const std::string text = "tap:sendButton\n\ntype:kindField=a b\nlast";
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_TRUE(queue.runUntil([&] { return got.size() == 3; }, 20000ms));
    ::close(fds[1]);
    ASSERT_TRUE(queue.runUntil([&] { return got.size() == 5; }, 20000ms));
    EXPECT_THAT(got,
                ::testing::ElementsAre(std::optional<std::string>("tap:sendButton"), std::optional<std::string>(""),
                                       std::optional<std::string>("type:kindField=a b"),
                                       std::optional<std::string>("last"), std::nullopt));
    ::close(fds[0]);
}

TEST(InputLinesTest, StopsReadingWhenItGoesAwayWithTheInputStillOpen) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    MainQueue queue;
    int calls = 0;
    {
        InputLines lines(
            queue, [&](std::optional<std::string>) { ++calls; }, fds[0]);
        ASSERT_EQ(::write(fds[1], "x\n", 2), 2);
        ASSERT_TRUE(queue.runUntil([&] { return calls == 1; }, 20000ms));
    }
    ASSERT_EQ(::write(fds[1], "y\n", 2), 2);
    queue.drain();
    EXPECT_EQ(calls, 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
