/*
 * Checks that a debounced function runs its action once per burst, with the argument of the last
 * call, after the delay has passed without another call. Calls are made at set times on a virtual
 * timeline, which also records when each action ran, so the tests compare exact milliseconds
 * without real waiting. Further tests cover a queue that is late and the form without an argument.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "VirtualTimeline.h"
#include "bedrune/Debounce.h"
#include "platform/dispatch/DispatchSemaphore.h"

namespace {

using namespace std::chrono_literals;
using timingtests::Call;
using timingtests::TimedRun;
using timingtests::VirtualTimeline;

struct DebounceCase {
    const char* name;
    std::int64_t delayMs;
    // In order of time, since the test advances the timeline to each call in turn.
    std::vector<Call> calls;
    std::vector<TimedRun> expected;
};

void PrintTo(const DebounceCase& value, std::ostream* out) { *out << value.name; }

class DebounceTest : public testing::TestWithParam<DebounceCase> {};

TEST_P(DebounceTest, RunsOncePerBurstWithTheLastArgument) {
    VirtualTimeline timeline;
    auto debounced = bedrune::debounce<std::string>(GetParam().delayMs, timeline.queue(),
                                                    [&](const std::string& tag) { timeline.record(tag); });
    for (const auto& call : GetParam().calls) {
        timeline.advanceTo(call.atMs);
        debounced(call.tag);
    }
    // Past the last deadline in the table, which is 300 + 100 = 400, so a surplus run would be
    // recorded too.
    timeline.advanceTo(600);
    EXPECT_EQ(timeline.runs(), GetParam().expected);
}

// In the first row the calls at 0, 10 and 20 each restart the delay, so x3 runs at 20 + 100 = 120.
// A call at 99 comes 1 ms before x1 is due and moves the run to 199.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebounceTest,
    testing::Values(
        DebounceCase{
            "BurstRunsOnceAfterItsLastCall", 100, {{0, "x1"}, {10, "x2"}, {20, "x3"}}, {{"x3", 120}}},
        DebounceCase{"CallsWiderApartThanTheDelayRunEach",
                     100,
                     {{0, "x1"}, {150, "x2"}, {300, "x3"}},
                     {{"x1", 100}, {"x2", 250}, {"x3", 400}}},
        DebounceCase{"CallJustBeforeTheDeadlineDefersTheAction", 100, {{0, "x1"}, {99, "x2"}}, {{"x2", 199}}},
        DebounceCase{"ZeroDelayRunsEachCallAsSoonAsTheQueueCan",
                     0,
                     {{0, "x1"}, {10, "x2"}, {20, "x3"}},
                     {{"x1", 0}, {"x2", 10}, {"x3", 20}}},
        DebounceCase{"NoCallNoAction", 100, {}, {}}),
    [](const testing::TestParamInfo<DebounceCase>& info) { return std::string(info.param.name); });

// With the queue busy past the deadline, every check of the burst runs late; only the latest
// call's check may fire, so the burst still runs its action once.
TEST(DebounceBusyQueueTest, BurstRunsOnceWhenTheQueueIsLate) {
    VirtualTimeline timeline;
    auto gate = platform::DispatchSemaphore::create(0);
    // The semaphore starts at 0, so this block occupies the queue until signal() below.
    timeline.queue()->async([gate] { gate->wait(10s); });
    auto debounced = bedrune::debounce<std::string>(100, timeline.queue(),
                                                    [&](const std::string& tag) { timeline.record(tag); });
    debounced("x1");
    timeline.advanceClock(10ms);
    debounced("x2");
    timeline.advanceClock(10ms);
    debounced("x3");
    timeline.advanceClock(200ms);  // every check is now queued behind the busy block

    gate->signal();
    timeline.settle();
    // Due at 20 + 100 = 120, but recorded at 10 + 10 + 200 = 220, when the queue is free again.
    EXPECT_EQ(timeline.runs(), (std::vector<TimedRun>{{"x3", 220}}));
}

TEST(DebounceWithoutArgumentTest, BurstRunsOnce) {
    VirtualTimeline timeline;
    auto debounced = bedrune::debounce(100, timeline.queue(), timeline.recorder("action"));
    for (long long at : {0, 30, 60}) {
        timeline.advanceTo(at);
        debounced();
    }
    timeline.advanceTo(400);
    // The last call is at 60, so the only run is at 160.
    EXPECT_EQ(timeline.runs(), (std::vector<TimedRun>{{"action", 160}}));
}

}  // namespace
