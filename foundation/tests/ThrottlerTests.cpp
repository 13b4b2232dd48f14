/*
 * Replays scripts of timed calls against a throttler with a 100 ms interval and compares which
 * blocks ran, and when, with the expected list. The throttler works on the timeline's serial
 * queue, whose virtual clock moves a millisecond at a time, so the recorded times are exact.
 * Further tests cover release with a job pending, the default queue and calls from several
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "VirtualTimeline.h"
#include "bedrune/Throttler.h"
#include "testbed/WaitFor.h"

namespace {

using timingtests::Call;
using timingtests::TimedRun;
using timingtests::VirtualTimeline;

struct ThrottleCase {
    const char* name;
    std::vector<Call> calls;
    std::vector<TimedRun> expected;
};

void PrintTo(const ThrottleCase& value, std::ostream* out) { *out << value.name; }

class ThrottlerTest : public testing::TestWithParam<ThrottleCase> {};

TEST_P(ThrottlerTest, RunsTheLatestBlockAtTheRightTime) {
    VirtualTimeline timeline;
    auto throttler = bedrune::Throttler::create(100, timeline.queue());
    for (const auto& call : GetParam().calls) {
        // Advancing first lets blocks due up to this moment run before the call, so the throttler
        // judges the call against an up-to-date last run.
        timeline.advanceTo(call.atMs);
        throttler->throttle(timeline.recorder(call.tag));
    }
    // Far enough past the last call of each script that a block still waiting, or one wrongly
    // kept, would show up in the list.
    timeline.advanceTo(500);
    EXPECT_EQ(timeline.runs(), GetParam().expected);
}

// A call runs at once only if more than 100 ms have passed since the last run: at 101 it does, at
// exactly 100 it waits until 200. A waiting call is timed from itself, so one at 10 runs at 110,
// and a newer call replaces it. In the overtaking row, "c" at 200 comes 50 ms after the run at 150
// and would wait until 300, but "d" at 260 is 110 ms after that run, goes at once and drops "c".
INSTANTIATE_TEST_SUITE_P(
    Cases, ThrottlerTest,
    testing::Values(
        ThrottleCase{"FirstCallRunsAtOnce", {{0, "a"}}, {{"a", 0}}},
        ThrottleCase{"CallSoonAfterARunWaitsAFullInterval", {{0, "a"}, {10, "b"}}, {{"a", 0}, {"b", 110}}},
        ThrottleCase{
            "BurstRunsOnlyItsLastBlock", {{0, "a"}, {10, "b"}, {20, "c"}, {30, "d"}}, {{"a", 0}, {"d", 130}}},
        ThrottleCase{
            "ElapsedEqualToTheIntervalWaitsAFullInterval", {{0, "a"}, {100, "b"}}, {{"a", 0}, {"b", 200}}},
        ThrottleCase{"ElapsedBeyondTheIntervalRunsAtOnce", {{0, "a"}, {101, "b"}}, {{"a", 0}, {"b", 101}}},
        ThrottleCase{"QuietPeriodCountsFromTheLastRun",
                     {{0, "a"}, {50, "b"}, {251, "c"}},
                     {{"a", 0}, {"b", 150}, {"c", 251}}},
        ThrottleCase{"LaterCallPastTheIntervalOvertakesAWaitingOne",
                     {{0, "a"}, {50, "b"}, {200, "c"}, {260, "d"}},
                     {{"a", 0}, {"b", 150}, {"d", 260}}}),
    [](const testing::TestParamInfo<ThrottleCase>& info) { return std::string(info.param.name); });

TEST(ThrottlerLifetimeTest, PendingJobOfAReleasedThrottlerDoesNothing) {
    VirtualTimeline timeline;
    auto throttler = bedrune::Throttler::create(100, timeline.queue());
    throttler->throttle(timeline.recorder("a"));
    timeline.advanceTo(10);
    throttler->throttle(timeline.recorder("b"));
    // "b" would be due at 110. The queued job must not keep the throttler's work alive, so by 300
    // nothing but "a" has run.
    throttler.reset();
    timeline.advanceTo(300);
    EXPECT_EQ(timeline.runs(), (std::vector<TimedRun>{{"a", 0}}));
}

TEST(ThrottlerQueueTest, JobsRunOnThePoolByDefault) {
    VirtualTimeline timeline;
    auto throttler = bedrune::Throttler::create(100);
    std::atomic<bool> ran{false};
    throttler->throttle([&] { ran = true; });  // due now: no clock movement needed
    EXPECT_TRUE(testbed::waitFor([&] { return ran.load(); }));
}

TEST(ThrottlerConcurrencyTest, CallsFromSeveralThreadsLeaveItConsistent) {
    VirtualTimeline timeline;
    auto throttler = bedrune::Throttler::create(100, timeline.queue());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                throttler->throttle(timeline.recorder("thread" + std::to_string(t)));
        });
    }
    for (auto& thread : threads) thread.join();
    timeline.advanceTo(200);
    // How many blocks the burst runs is not fixed, so the count is taken as a baseline instead of
    // being compared with a number.
    const auto burst = timeline.runs().size();
    EXPECT_GE(burst, 1u);

    // Called at 200, this either runs at once or waits until 300, depending on when the burst last
    // ran. By 400 it has added exactly one run in both cases, unless the racing calls damaged the
    // state.
    throttler->throttle(timeline.recorder("last"));
    timeline.advanceTo(400);
    const auto runs = timeline.runs();
    ASSERT_EQ(runs.size(), burst + 1);
    EXPECT_EQ(runs.back().tag, "last");
}

}  // namespace
