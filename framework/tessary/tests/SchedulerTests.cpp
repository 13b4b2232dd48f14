/*
 * Checks Scheduler on a virtual clock, so that seconds pass without waiting. Each test installs
 * the clock, creates a scheduler on a serial queue, advances the time and drains the queue with an
 * empty sync before it reads the tick count, because a due tick is queued rather than run inside
 * advance(). Covered are single and repeating schedules, delays too large to represent, and the
 * stopping, replacing and releasing of a schedule.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "tessary/Schedule.h"
#include "tessary/Scheduler.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchQueue;
using platform::ScopedVirtualClock;
using tessary::Schedule;
using tessary::Scheduler;

// Moves the virtual clock one second at a time and notes the seconds at which the handler ran.
std::vector<int> secondsOfTicks(ScopedVirtualClock& clock, DispatchQueue& queue,
                                const std::atomic<int>& ticks, int seconds) {
    std::vector<int> at;
    int seen = 0;
    for (int second = 1; second <= seconds; ++second) {
        // Steps of one second tie each tick to its second; one long jump would show just the
        // total.
        clock.advance(1s);
        // Without this drain a tick could still be waiting in the queue and be noted a second
        // late.
        queue.sync([] {});
        // Ticks that came since the last step are noted under this second, so two in one second
        // give its number twice.
        for (; seen < ticks; ++seen) at.push_back(second);
    }
    return at;
}

struct ScheduleCase {
    const char* name;
    Schedule schedule;
    int seconds;
    std::vector<int> expected;
};

void PrintTo(const ScheduleCase& value, std::ostream* out) { *out << value.name; }

class SchedulerTest : public testing::TestWithParam<ScheduleCase> {};

TEST_P(SchedulerTest, FiresOnTheVirtualClock) {
    ScopedVirtualClock clock;
    auto queue = DispatchQueue::serial("test.scheduler.calling");
    auto scheduler = Scheduler::create(queue);
    std::atomic<int> ticks{0};
    scheduler->schedule(GetParam().schedule, [&ticks, queue] {
        EXPECT_TRUE(queue->isCurrent());
        ++ticks;
    });
    EXPECT_EQ(secondsOfTicks(clock, *queue, ticks, GetParam().seconds), GetParam().expected);
    scheduler->stop();
}

// An interval of 3 over 10 seconds gives 3, 6 and 9: the first tick comes after a full interval,
// not at once.
INSTANTIATE_TEST_SUITE_P(
    Scheduler, SchedulerTest,
    testing::Values(ScheduleCase{"OnceAfter42Seconds", Schedule::once(42), 100, {42}},
                    ScheduleCase{"Every3Seconds", Schedule::repeating(3), 10, {3, 6, 9}},
                    // Delays beyond 64-bit nanoseconds never come due, rather than wrapping to now.
                    ScheduleCase{"OnceAfterThirtyThousandYears", Schedule::once(1e12), 10, {}},
                    ScheduleCase{"OnceAfterAHugeDelay", Schedule::once(1e300), 10, {}},
                    ScheduleCase{"EveryHugeInterval", Schedule::repeating(1e300), 10, {}}),
    [](const testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

TEST(Scheduler, StopDropsATickAlreadyQueued) {
    ScopedVirtualClock clock;
    auto queue = DispatchQueue::serial("test.scheduler.stop");
    auto scheduler = Scheduler::create(queue);
    std::atomic<int> ticks{0};
    scheduler->schedule(Schedule::repeating(3), [&ticks] { ++ticks; });

    auto gate = platform::DispatchSemaphore::create(0);
    queue->async([gate] { gate->wait(); });
    clock.advance(3s);  // the tick waits behind the gate
    scheduler->stop();
    gate->signal();
    queue->sync([] {});
    // The clock goes from 3 to 13 seconds, past the ticks due at 6, 9 and 12, so a zero count
    // shows that the timer ended along with the queued tick.
    clock.advance(10s);
    queue->sync([] {});
    EXPECT_EQ(ticks, 0);
}

TEST(Scheduler, ANewScheduleReplacesTheRunningOne) {
    ScopedVirtualClock clock;
    auto queue = DispatchQueue::serial("test.scheduler.replace");
    auto scheduler = Scheduler::create(queue);
    std::atomic<int> oldTicks{0};
    std::atomic<int> newTicks{0};
    scheduler->schedule(Schedule::repeating(3), [&oldTicks] { ++oldTicks; });
    // Stops one second short of the old schedule's first tick. The new delay counts from here, so
    // it fires in the fifth step below, at 7 seconds on the clock; the old one would have fired in
    // the first step.
    clock.advance(2s);
    scheduler->schedule(Schedule::once(5), [&newTicks] { ++newTicks; });

    EXPECT_EQ(secondsOfTicks(clock, *queue, newTicks, 10), std::vector<int>{5});
    EXPECT_EQ(oldTicks, 0);
    scheduler->stop();
}

TEST(Scheduler, EndingTheSchedulerStopsIt) {
    ScopedVirtualClock clock;
    auto queue = DispatchQueue::serial("test.scheduler.end");
    auto scheduler = Scheduler::create(queue);
    std::atomic<int> ticks{0};
    scheduler->schedule(Schedule::repeating(1), [&ticks] { ++ticks; });
    clock.advance(1s);
    queue->sync([] {});
    // Without a call to stop(), the release alone has to end the timer: six seconds pass in total,
    // but just the tick of the first one counts.
    scheduler.reset();
    clock.advance(5s);
    queue->sync([] {});
    EXPECT_EQ(ticks, 1);
}

}  // namespace
