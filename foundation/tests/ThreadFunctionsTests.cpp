/*
 * Checks the helpers that move a block to the main thread, to the background pool or to a later
 * time. Delay tests install a virtual clock first and advance it by hand, so due times are checked
 * to the nanosecond without real waiting. Blocks capture test locals by reference, so a test waits
 * for its block, or drains the main loop, before those locals go away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "bedrune/ThreadFunctions.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/dispatch/TimerService.h"
#include "testbed/WaitFor.h"

namespace {

using namespace std::chrono_literals;
using platform::MainLoop;

// `hop` is the function under test, stored as a value so that both foreground helpers go through
// the same tests.
struct ForegroundCase {
    const char* name;
    std::function<void(std::function<void()>)> hop;
};

void PrintTo(const ForegroundCase& value, std::ostream* out) { *out << value.name; }

class ForegroundTest : public testing::TestWithParam<ForegroundCase> {};

// Relies on the test body itself running on the main thread. Nothing drains the main loop between
// the call and the check, so a block that was merely queued would leave `ran` false.
TEST_P(ForegroundTest, OnTheMainThreadRunsBeforeReturning) {
    bool ran = false;
    GetParam().hop([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_P(ForegroundTest, ElsewhereReturnsFirstAndRunsOnTheMainThread) {
    // `ranOnMain` is written before `ran`, so once the wait below sees `ran` as true, the other
    // value is in place as well.
    std::atomic<bool> ran{false};
    std::atomic<bool> ranOnMain{false};
    // Starts as true so that the check fails unless the other thread really stored false. It needs
    // no atomic: the join orders that write before the read.
    bool ranBeforeReturn = true;
    std::thread other([&] {
        GetParam().hop([&] {
            ranOnMain = MainLoop::isMainThread();
            ran = true;
        });
        ranBeforeReturn = ran.load();  // the main thread drains nothing until the join
    });
    other.join();
    EXPECT_FALSE(ranBeforeReturn);
    ASSERT_TRUE(testbed::waitFor([&] { return ran.load(); }));
    EXPECT_TRUE(ranOnMain);
}

INSTANTIATE_TEST_SUITE_P(Functions, ForegroundTest,
                         testing::Values(ForegroundCase{"ensureMainThread", bedrune::ensureMainThread},
                                         ForegroundCase{"inForeground", bedrune::inForeground}),
                         [](const testing::TestParamInfo<ForegroundCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(BackgroundTest, RunsOnThePoolNotOnMain) {
    auto done = platform::DispatchSemaphore::create(0);
    // Starts as true, so the test passes only if the block ran and stored false. The signal
    // follows the store, which makes the value visible once the wait succeeds.
    std::atomic<bool> onMain{true};
    bedrune::inBackground([&] {
        onMain = MainLoop::isMainThread();
        done->signal();
    });
    ASSERT_EQ(done->wait(10s), platform::DispatchWaitResult::success);
    EXPECT_FALSE(onMain);
}

TEST(DelayTest, RunsOnMainNoEarlierThanTheDelay) {
    platform::ScopedVirtualClock clock;
    const auto start = platform::TimerService::shared().now();
    std::atomic<bool> ran{false};
    bool ranOnMain = false;
    std::chrono::steady_clock::duration ranAfter{};
    bedrune::delay(0.5, [&] {
        ranOnMain = MainLoop::isMainThread();
        ranAfter = platform::TimerService::shared().now() - start;
        ran = true;
    });

    // One nanosecond short of half a second. Draining the main loop gives a block that came due
    // too early its chance to run and be noticed.
    clock.advance(499'999'999ns);
    MainLoop::drain();
    EXPECT_FALSE(ran);

    clock.advance(1ns);
    ASSERT_TRUE(testbed::waitFor([&] { return ran.load(); }));
    EXPECT_TRUE(ranOnMain);
    // Virtual time stands still between advances, so the elapsed time can be compared for equality
    // rather than within a tolerance.
    EXPECT_EQ(ranAfter, 500ms);
}

// 1.9e-9 seconds is 1.9 nanoseconds and becomes 1. Rounding up to 2 would leave the block pending
// after the single nanosecond below.
TEST(DelayTest, PartBelowOneNanosecondIsDropped) {
    platform::ScopedVirtualClock clock;
    std::atomic<bool> ran{false};
    bedrune::delay(1.9e-9, [&] { ran = true; });
    MainLoop::drain();
    EXPECT_FALSE(ran);
    clock.advance(1ns);
    EXPECT_TRUE(testbed::waitFor([&] { return ran.load(); }));
}

// Negative and not-a-number delays would be undefined conversions; they run as soon as the
// main queue gets to them.
TEST(DelayTest, DelaysBelowZeroOrNotANumberRunAtOnce) {
    platform::ScopedVirtualClock clock;
    // A plain int is enough because the blocks run on this thread, inside the drain. The clock is
    // not advanced, so a delay taken as positive would stay pending and leave the count below 4.
    int runs = 0;
    for (const double seconds : {-1.0, -std::numeric_limits<double>::infinity(), std::nan(""), 0.0}) {
        bedrune::delay(seconds, [&] { ++runs; });
    }
    MainLoop::drain();
    EXPECT_EQ(runs, 4);
}

// Such timers stay pending for good, which would keep later tests from installing a virtual
// clock; the child process of a death test keeps them to itself.
TEST(DelayDeathTest, DelaysBeyondTheRangeNeverComeDue) {
    // 9.3e9 seconds is 9.3e18 nanoseconds, just above the signed 64-bit limit of about 9.22e18, so
    // it is the closest case to the edge. The hundred-year advance is about 3.15e18 and still
    // fits. std::_Exit leaves without running destructors or exit handlers, so the pending timers
    // are not torn down, and the exit code carries the result to the parent.
    EXPECT_EXIT(
        {
            platform::ScopedVirtualClock clock;
            std::atomic<int> runs{0};
            for (const double seconds : {std::numeric_limits<double>::infinity(), 1e300, 9.3e9}) {
                bedrune::delay(seconds, [&] { ++runs; });
            }
            clock.advance(std::chrono::hours(24 * 365 * 100));
            MainLoop::drain();
            std::_Exit(runs == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// This variant takes a chrono duration instead of seconds as a double, and the check again sits
// one step before the due time and then on it.
TEST(DelayOnMainThreadTest, RunsAfterTheInterval) {
    platform::ScopedVirtualClock clock;
    std::atomic<bool> ran{false};
    bedrune::delayOnMainThread(200ms, [&] { ran = true; });
    clock.advance(199ms);
    MainLoop::drain();
    EXPECT_FALSE(ran);
    clock.advance(1ms);
    EXPECT_TRUE(testbed::waitFor([&] { return ran.load(); }));
}

}  // namespace
