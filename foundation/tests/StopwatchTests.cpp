#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "bedrune/AbsoluteStopwatch.h"
#include "bedrune/ApproximateStopwatch.h"
#include "bedrune/ContinuousApproximateStopwatch.h"
#include "bedrune/ContinuousStopwatch.h"
#include "bedrune/DefaultStopwatch.h"

namespace bedrune {
namespace {

// A stopwatch over a tick counter the test moves by hand.
class ManualStopwatch : public DefaultStopwatch {
public:
    ManualStopwatch(std::shared_ptr<std::atomic<std::uint64_t>> ticks, std::uint64_t numer, std::uint64_t denom)
        : DefaultStopwatch([ticks] { return ticks->load(); }, numer, denom) {}
};

struct RatioCase {
    std::uint64_t numer;
    std::uint64_t denom;
    std::uint64_t ticks;
    std::uint64_t nanoseconds;
};

TEST(StopwatchTest, ScalesTicksByTheRatioTruncating) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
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

TEST(StopwatchDeathTest, AZeroDenominatorStops) {
    auto ticks = std::make_shared<std::atomic<std::uint64_t>>(0);
    EXPECT_DEATH(ManualStopwatch(ticks, 1, 0), "denominator is 0");
}

TEST(StopwatchTest, TheFourClocksRunFromCreation) {
    const std::vector<std::shared_ptr<Stopwatch>> stopwatches{
        AbsoluteStopwatch::create(), ContinuousStopwatch::create(), ApproximateStopwatch::create(),
        ContinuousApproximateStopwatch::create()};
    for (const auto& stopwatch : stopwatches) {
        const std::uint64_t first = stopwatch->nanoseconds();
        // A reading right after the start is small: well under a minute, and never wrapped.
        EXPECT_LT(first, 60'000'000'000u);
        EXPECT_GE(stopwatch->nanoseconds(), first);
        const std::uint64_t start = stopwatch->startTime();
        stopwatch->reset();
        EXPECT_GE(stopwatch->startTime(), start);
    }
}

}  // namespace
}  // namespace bedrune
