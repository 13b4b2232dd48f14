/*
 * Checks timers under a virtual clock and under the real one, and the conversion of seconds to a
 * dispatch duration. With the virtual clock, time moves only when a test advances it, so whole
 * days pass at once and the expected firings are exact. Timers deliver their blocks to a serial
 * queue, and the tests read the results through a sync on that queue, which orders the read after
 * the blocks already posted. A virtual clock has to be installed while no timers are pending, so
 * it is created before anything is scheduled.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/dispatch/TimerService.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchDuration;
using platform::DispatchQueue;
using platform::ScopedVirtualClock;
using platform::TimerHandle;
using platform::TimerService;

constexpr DispatchDuration kDay = 86400s;

// One timer to set up. Without an interval it goes through asyncAfter and has no handle; with one
// it is scheduled on the timer service and its handle is kept unless dropHandle is set.
struct Timer {
    std::string name;
    DispatchDuration after;
    std::optional<DispatchDuration> interval;  // none: asyncAfter
    bool dropHandle = false;
};

// Advances the clock by this much from the previous step. The list is cumulative: it holds all
// firings since the start of the case.
struct Step {
    DispatchDuration advance;
    std::vector<std::string> firedSoFar;
};

struct VirtualClockCase {
    const char* name;
    std::vector<Timer> timers;
    std::vector<Step> steps;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const VirtualClockCase& value, std::ostream* out) { *out << value.name; }

class VirtualClockTest : public testing::TestWithParam<VirtualClockCase> {};

TEST_P(VirtualClockTest, FiresDueTimersInDeadlineOrderOnlyWhenAdvanced) {
    // Declared first so that it is destroyed last, after the handles below have let go of their
    // timers.
    ScopedVirtualClock clock;
    auto queue = DispatchQueue::serial("test.virtual.timers");
    std::vector<std::string> fired;  // touched only on `queue`
    std::vector<TimerHandle> handles;
    for (const auto& timer : GetParam().timers) {
        // Copies the name and refers to the shared list, which is safe without a lock because the
        // serial queue runs these blocks one at a time.
        auto record = [&fired, name = timer.name] { fired.push_back(name); };
        if (!timer.interval) {
            queue->asyncAfter(timer.after, record);
            continue;
        }
        auto handle = TimerService::shared().schedule(timer.after, timer.interval, queue, record);
        // A handle that is not stored dies at the end of this iteration, which must cancel its
        // timer.
        if (!timer.dropHandle) handles.push_back(std::move(handle));
    }
    for (const auto& step : GetParam().steps) {
        clock.advance(step.advance);
        queue->sync([] {});  // every block due so far has been posted by now
        EXPECT_EQ(queue->sync([&] { return fired; }), step.firedSoFar)
            << "after " << std::chrono::duration_cast<std::chrono::seconds>(step.advance).count() << " s";
    }
}

// Steps add up. In the first case 41 s fires nothing, 1 s more reaches 42 s and "early", and 77 s
// plus 1 s reaches 120 s and "late". In the second, "middle" fires at 60 s and, with its interval
// of 600 s, again at 660 s, which is 200 s plus 460 s. In the first daily case the last step ends
// at day 4, so the list holds four firings.
INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualClockTest,
    testing::Values(VirtualClockCase{"AsyncAfterFiresAtItsDeadlineInDeadlineOrder",
                                     {{"late", 120s, std::nullopt}, {"early", 42s, std::nullopt}},
                                     {{41s, {}}, {1s, {"early"}}, {77s, {"early"}}, {1s, {"early", "late"}}}},
                    VirtualClockCase{
                        "OneAdvanceAcrossSeveralDeadlinesKeepsTheirOrder",
                        {{"late", 120s, std::nullopt}, {"early", 42s, std::nullopt}, {"middle", 60s, 600s}},
                        {{200s, {"early", "middle", "late"}}, {460s, {"early", "middle", "late", "middle"}}}},
                    VirtualClockCase{
                        "DailyScheduleFiresOncePerDay",
                        {{"daily", kDay, kDay}},
                        {{kDay - 1s, {}}, {1s, {"daily"}}, {3 * kDay, {"daily", "daily", "daily", "daily"}}}},
                    VirtualClockCase{"DailyScheduleAdvancedThreeDaysFiresThreeTimes",
                                     {{"daily", kDay, kDay}},
                                     {{3 * kDay, {"daily", "daily", "daily"}}}},
                    VirtualClockCase{"DroppedHandleNeverFires",
                                     {{"dropped", 10s, 10s, true}, {"kept", 20s, std::nullopt}},
                                     {{kDay, {"kept"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualClockTest, WallTimeMovesWithMonotonicTimeAndTheRealClockReturnsAfter) {
    // Kept as an address, because the last check asks for the very same clock object to be back.
    const platform::Clock* real = &TimerService::shared().clock();
    {
        ScopedVirtualClock clock;
        EXPECT_EQ(&TimerService::shared().clock(), &clock.clock());
        auto monotonic = TimerService::shared().now();
        auto wall = TimerService::shared().wallNow();
        // Both clocks are compared with values taken before this advance, so their starting points
        // do not matter.
        clock.advance(3600s);
        EXPECT_EQ(TimerService::shared().now() - monotonic, 3600s);
        EXPECT_EQ(TimerService::shared().wallNow() - wall, 3600s);
        EXPECT_EQ(TimerService::shared().now() - monotonic, 3600s);  // nothing moves it but advance
    }
    EXPECT_EQ(&TimerService::shared().clock(), real);
}

TEST(TimerServiceTest, RealClockFiresAfterTheDelayAndCancelledTimersStayQuiet) {
    auto queue = DispatchQueue::serial("test.real.timers");
    auto fired = platform::DispatchSemaphore::create(0);
    int cancelledRuns = 0;
    auto cancelled = TimerService::shared().schedule(10ms, std::nullopt, queue, [&] { ++cancelledRuns; });
    // Cancelled well before its 10 ms delay is expected to pass.
    cancelled.cancel();
    // Read before the timer is set, so the measured span covers at least the whole 30 ms delay.
    const auto start = TimerService::shared().now();
    auto firedAt = start;
    queue->asyncAfter(30ms, [&] {
        firedAt = TimerService::shared().now();
        fired->signal();
    });
    ASSERT_EQ(fired->wait(10s), platform::DispatchWaitResult::success);
    EXPECT_GE(queue->sync([&] { return firedAt; }) - start, 30ms);
    // The cancelled timer was due 20 ms before the one just awaited, so it would have had its
    // chance to run by now.
    EXPECT_EQ(queue->sync([&] { return cancelledRuns; }), 0);
}

struct SecondsCase {
    double seconds;
    DispatchDuration expected;
};

// This file is built with -fsanitize=float-cast-overflow where UBSan is on, so an out-of-range
// conversion stops the test rather than passing by chance.
TEST(DispatchDurationTest, SecondsTruncateToNanosecondsAndSaturateBeyondTheirRange) {
    // 1e-10 s is a tenth of a nanosecond and truncates to zero. 9.2e9 s is 9.2e18 ns and still
    // fits, while 1e10 s would be 1e19 ns and saturates at the maximum. Infinity saturates
    // likewise, large negative values stop at the minimum, and NaN becomes zero.
    const SecondsCase cases[] = {
        {.seconds = 1.5, .expected = 1500ms},
        {.seconds = -0.25, .expected = -250ms},
        {.seconds = 1e-10, .expected = DispatchDuration::zero()},
        {.seconds = 9.2e9, .expected = DispatchDuration(9'200'000'000'000'000'000)},
        {.seconds = 1e10, .expected = DispatchDuration::max()},
        {.seconds = 1e300, .expected = DispatchDuration::max()},
        {.seconds = std::numeric_limits<double>::infinity(), .expected = DispatchDuration::max()},
        {.seconds = -1e300, .expected = DispatchDuration::min()},
        {.seconds = std::numeric_limits<double>::quiet_NaN(), .expected = DispatchDuration::zero()},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(platform::dispatchDuration(row.seconds), row.expected) << row.seconds;
    }
}

TEST(VirtualClockDeathTest, InstallingWhileTimersArePendingIsFatal) {
    auto queue = DispatchQueue::serial("test.virtual.pending");
    // The handle is held so that the timer stays pending; dropping it would cancel it. The message
    // expects a count of exactly 1, so no other timer in the process may be pending here.
    auto pending = TimerService::shared().schedule(1h, std::nullopt, queue, [] {});
    EXPECT_DEATH(ScopedVirtualClock clock, "ScopedVirtualClock installed while 1 timers are pending");
}

}  // namespace
