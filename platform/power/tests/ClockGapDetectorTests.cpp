#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/power/ClockGapDetector.h"
#include "platform/power/PowerEventSource.h"
#include "platform/power/PowerLog.h"
#include "testbed/Recorder.h"

namespace {

using namespace std::chrono_literals;
using platform::ClockGapDetector;
using platform::PowerEvent;
using platform::PowerEventSource;

// Two clocks the test moves by hand.
struct FakeClocks {
    std::atomic<std::int64_t> bootTime{1'000'000'000'000};
    std::atomic<std::int64_t> monotonic{500'000'000'000};

    ClockGapDetector::Clocks clocks() {
        return {[this] { return std::chrono::nanoseconds(bootTime.load()); },
                [this] { return std::chrono::nanoseconds(monotonic.load()); }};
    }
    void advance(std::chrono::nanoseconds awake, std::chrono::nanoseconds asleep) {
        bootTime += (awake + asleep).count();
        monotonic += awake.count();
    }
};

// What the handlers of a source received, and whether on the source's queue.
struct Heard {
    PowerEvent event;
    bool onSourceQueue;
    bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& value, std::ostream* out) {
    *out << (value.event == PowerEvent::sleep ? "sleep" : "wake") << (value.onSourceQueue ? "" : " elsewhere");
}

platform::PowerSubscription listen(const std::shared_ptr<PowerEventSource>& source, testbed::Recorder<Heard>& heard) {
    return source->subscribe([&heard, queue = source->queue()](PowerEvent event) {
        heard.record({event, queue->isCurrent()});
    });
}

const std::vector<Heard> kSleepAndWake{{PowerEvent::sleep, true}, {PowerEvent::wake, true}};

struct GapCase {
    const char* name;
    std::chrono::nanoseconds asleep;
    bool reports;
};

void PrintTo(const GapCase& value, std::ostream* out) { *out << value.name; }

class ClockGapDetectorTest : public testing::TestWithParam<GapCase> {};

TEST_P(ClockGapDetectorTest, ReportsSleepAndWakeOnlyForAGapAboveThreeSeconds) {
    const auto& param = GetParam();
    platform::ScopedVirtualClock virtualClock;  // only the checks below run
    auto queue = platform::DispatchQueue::serial("test.power");
    auto source = PowerEventSource::create(queue);
    testbed::Recorder<Heard> heard;
    auto subscription = listen(source, heard);
    std::vector<std::string> lines;
    platform::setPowerLog([&](std::string_view line) { lines.emplace_back(line); });
    FakeClocks clocks;
    auto detector = ClockGapDetector::create(source, clocks.clocks());

    clocks.advance(2s, param.asleep);
    EXPECT_EQ(detector->check(), param.reports);
    clocks.advance(2s, 0s);
    EXPECT_FALSE(detector->check());  // the gap is counted once
    queue->sync([] {});               // everything reported has been delivered
    platform::setPowerLog(nullptr);

    EXPECT_EQ(heard.values(), param.reports ? kSleepAndWake : std::vector<Heard>{});
    EXPECT_EQ(lines.size(), param.reports ? 1u : 0u);
    subscription.reset();
    detector.reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockGapDetectorTest,
                         testing::Values(GapCase{"TenSeconds", 10s, true}, GapCase{"OneSecond", 1s, false},
                                         GapCase{"ExactlyThreeSeconds", 3s, false},
                                         GapCase{"JustAboveThreeSeconds", 3s + 1ms, true}),
                         [](const testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

TEST(ClockGapDetectorTimerTest, ChecksEveryTwoSecondsOnTheTimerServiceWhileSomeoneListens) {
    platform::ScopedVirtualClock virtualClock;
    auto source = PowerEventSource::create();
    FakeClocks clocks;
    auto detector = ClockGapDetector::create(source, clocks.clocks());
    testbed::Recorder<Heard> heard;

    // A check is posted to the source's queue and reports there again: two turns run both.
    auto settle = [&] {
        source->queue()->sync([] {});
        source->queue()->sync([] {});
    };

    clocks.advance(2s, 10s);  // a sleep while nobody listens
    auto subscription = listen(source, heard);
    clocks.advance(2s, 0s);
    virtualClock.advance(2s);
    settle();
    EXPECT_EQ(heard.values(), std::vector<Heard>{}) << "a sleep while nobody listened was reported later";

    clocks.advance(2s, 10s);
    virtualClock.advance(2s);
    settle();
    EXPECT_EQ(heard.values(), kSleepAndWake);
    subscription.reset();  // the last handler leaves: the timer goes with it
}

// Dropping the last handler cancels the timer before it returns, so the next test may install
// a virtual clock (a fatal stop while any timer is pending) whatever this one listened to.
TEST(ClockGapDetectorTimerTest, TheLastHandlerLeavingCancelsTheTimer) {
    auto source = PowerEventSource::create();
    auto detector = ClockGapDetector::create(source);
    testbed::Recorder<Heard> heard;
    for (int round = 0; round < 2; ++round) {
        auto first = listen(source, heard);
        auto second = listen(source, heard);
        first.reset();
        EXPECT_DEATH(platform::ScopedVirtualClock(), "timers are pending") << "still armed for the second";
        second.reset();
        platform::ScopedVirtualClock installs;
    }
}

}  // namespace
