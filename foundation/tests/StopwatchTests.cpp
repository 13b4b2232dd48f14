/*
 * Checks stopwatches at three levels. The tick arithmetic runs over a counter moved by hand, so
 * the expected readings are exact; the system stopwatches are bracketed between direct reads of
 * the same clock, so no sleep or tolerance is needed; the timer service stopwatch runs under a
 * virtual clock.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "bedrune/AbsoluteStopwatch.h"
#include "bedrune/ApproximateStopwatch.h"
#include "bedrune/ContinuousApproximateStopwatch.h"
#include "bedrune/ContinuousStopwatch.h"
#include "bedrune/DefaultStopwatch.h"
#include "bedrune/TimerServiceStopwatch.h"
#include "platform/dispatch/ScopedVirtualClock.h"

namespace bedrune {
namespace {

// A stopwatch over a tick counter the test moves by hand.
class ManualStopwatch : public DefaultStopwatch {
public:
    // The lambda holds its own reference to the counter, so the test can go on moving `ticks`
    // after construction and the stopwatch sees each change.
    ManualStopwatch(std::shared_ptr<std::atomic<std::uint64_t>> ticks, std::uint64_t numer, std::uint64_t denom)
        : DefaultStopwatch([ticks] { return ticks->load(); }, numer, denom) {}
};

// `ticks` is the distance moved past the start, not the absolute counter value.
struct RatioCase {
    std::uint64_t numer;
    std::uint64_t denom;
    std::uint64_t ticks;
    std::uint64_t nanoseconds;
};

TEST(StopwatchTest, ScalesTicksByTheRatioTruncating) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // The division comes after the multiplication and drops the remainder: one tick at 125/3 is
    // 41.67 and reads 41, while three ticks give exactly 125.
    const std::vector<RatioCase> cases{
        {1, 1, 7, 7},
        {125, 3, 3, 125},
        {125, 3, 1, 41},
        {125, 3, 0, 0},
        // Past 64 bits in the product, inside them after the division.
        {1'000'000, 1'000'000, kMax - 5, kMax - 5},
        // Past 64 bits after the division too: the largest reading.
        {2, 1, kMax - 5, kMax},
    };
    for (const auto& row : cases) {
        // Starting at 5 rather than 0 shows that the start is subtracted: without that, one tick
        // at 125/3 would read 6 * 125 / 3 = 250 instead of 41. The offset also fits the largest
        // rows, since 5 + (kMax - 5) is exactly kMax and does not wrap.
        auto ticks = std::make_shared<std::atomic<std::uint64_t>>(5);
        ManualStopwatch stopwatch(ticks, row.numer, row.denom);
        EXPECT_EQ(stopwatch.startTime(), 5u);
        ticks->store(5 + row.ticks);
        EXPECT_EQ(stopwatch.nanoseconds(), row.nanoseconds) << row.numer << "/" << row.denom << " x" << row.ticks;
    }
}

TEST(StopwatchTest, ReadsMillisecondsAndSeconds) {
    auto ticks = std::make_shared<std::atomic<std::uint64_t>>(0);
    ManualStopwatch stopwatch(ticks, 1, 1);
    ticks->store(1'500'000);
    EXPECT_DOUBLE_EQ(stopwatch.milliseconds(), 1.5);
    ticks->store(2'000'000'000);
    EXPECT_DOUBLE_EQ(stopwatch.seconds(), 2.0);
}

// Plain unsigned subtraction of 100 from 40 would wrap to a huge number. The reading stays at 0
// until reset() takes 40 as the new start, after which 45 reads 5.
TEST(StopwatchTest, AClockBehindTheStartReadsZero) {
    auto ticks = std::make_shared<std::atomic<std::uint64_t>>(100);
    ManualStopwatch stopwatch(ticks, 1, 1);
    ticks->store(40);
    EXPECT_EQ(stopwatch.nanoseconds(), 0u);
    stopwatch.reset();
    EXPECT_EQ(stopwatch.startTime(), 40u);
    ticks->store(45);
    EXPECT_EQ(stopwatch.nanoseconds(), 5u);
}

// The constructor runs in a child process, which has to die and print text matching the pattern.
TEST(StopwatchDeathTest, AZeroDenominatorStops) {
    auto ticks = std::make_shared<std::atomic<std::uint64_t>>(0);
    EXPECT_DEATH(ManualStopwatch(ticks, 1, 0), "denominator is 0");
}

std::uint64_t readClock(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// `declared` comes from the class and `expected` is spelled out by the test. The comparison reads
// below use `expected`, so a class whose constant and actual clock disagree still fails.
struct ClockCase {
    const char* name;
    clockid_t declared;
    clockid_t expected;
    std::function<std::shared_ptr<Stopwatch>()> create;
};

// Each stopwatch reads the clock it names, and starts at that clock's reading at creation: the
// monotonic and the boot-time clock differ by the time the machine was suspended, the coarse
// one lags by up to a tick.
TEST(StopwatchTest, EachSystemStopwatchReadsItsOwnClockFromCreation) {
    // Linux has a coarse variant of the monotonic clock but none of the boot-time clock, so the
    // last row expects plain CLOCK_BOOTTIME.
    const ClockCase cases[] = {
        {"absolute", AbsoluteStopwatch::kClock, CLOCK_MONOTONIC, [] { return AbsoluteStopwatch::create(); }},
        {"continuous", ContinuousStopwatch::kClock, CLOCK_BOOTTIME, [] { return ContinuousStopwatch::create(); }},
        {"approximate", ApproximateStopwatch::kClock, CLOCK_MONOTONIC_COARSE,
         [] { return ApproximateStopwatch::create(); }},
        {"continuous approximate", ContinuousApproximateStopwatch::kClock, CLOCK_BOOTTIME,
         [] { return ContinuousApproximateStopwatch::create(); }},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(row.declared, row.expected) << row.name;
        // Creation happens between these two reads of one clock, so the start must lie between
        // them. The bounds include equality because a coarse clock can return the same value
        // several times in a row.
        const std::uint64_t before = readClock(row.expected);
        const auto stopwatch = row.create();
        const std::uint64_t after = readClock(row.expected);
        EXPECT_GE(stopwatch->startTime(), before) << row.name;
        EXPECT_LE(stopwatch->startTime(), after) << row.name;
        const std::uint64_t first = stopwatch->nanoseconds();
        // The start is no earlier than `before` and this clock read comes after `first` was taken,
        // so the difference is an upper bound for the elapsed time.
        EXPECT_LE(first, readClock(row.expected) - before) << row.name;
        EXPECT_GE(stopwatch->nanoseconds(), first) << row.name;
        stopwatch->reset();
        EXPECT_GE(stopwatch->startTime(), after) << row.name;
    }
}

TEST(StopwatchTest, TheTimerServiceStopwatchFollowsAVirtualClock) {
    // Installed before the stopwatch is created, so that its start and later readings come from
    // the same virtual time.
    platform::ScopedVirtualClock clock;
    const auto stopwatch = TimerServiceStopwatch::create();
    EXPECT_EQ(stopwatch->nanoseconds(), 0u);
    clock.advance(std::chrono::minutes(3));
    EXPECT_EQ(stopwatch->nanoseconds(), 180'000'000'000u);
    EXPECT_DOUBLE_EQ(stopwatch->seconds(), 180.0);
    stopwatch->reset();
    // Only the 1.5 seconds after the reset count; a start left at creation would read 181,500
    // milliseconds.
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_DOUBLE_EQ(stopwatch->milliseconds(), 1500.0);
}

}  // namespace
}  // namespace bedrune
