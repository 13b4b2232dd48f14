#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/power/ClockGapDetector.h"
#include "platform/power/PowerEventSource.h"
#include "platform/power/PowerLog.h"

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

// What the handlers of a source received, and on which queue.
class Recorder {
public:
    explicit Recorder(const std::shared_ptr<PowerEventSource>& source)
        : subscription_(source->subscribe([this, queue = source->queue()](PowerEvent event) {
              std::lock_guard lock(mutex_);
              events_.push_back(event);
              onSourceQueue_ = onSourceQueue_ && queue->isCurrent();
              changed_.notify_all();
          })) {}

    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return events_.size() >= count; });
    }
    std::vector<PowerEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool onSourceQueue() const {
        std::lock_guard lock(mutex_);
        return onSourceQueue_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PowerEvent> events_;
    bool onSourceQueue_ = true;
    platform::PowerSubscription subscription_;
};

struct GapCase {
    const char* name;
    std::chrono::nanoseconds asleep;
    bool reports;
};

void PrintTo(const GapCase& value, std::ostream* out) { *out << value.name; }

class ClockGapDetectorTest : public testing::TestWithParam<GapCase> {};

TEST_P(ClockGapDetectorTest, ReportsSleepAndWakeOnlyForAGapAboveThreeSeconds) {
    const auto& param = GetParam();
    auto queue = platform::DispatchQueue::serial("test.power");
    auto source = PowerEventSource::create(queue);
    Recorder recorder(source);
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

    const auto expected = param.reports ? std::vector<PowerEvent>{PowerEvent::sleep, PowerEvent::wake}
                                        : std::vector<PowerEvent>{};
    EXPECT_EQ(recorder.events(), expected);
    EXPECT_TRUE(recorder.onSourceQueue());
    EXPECT_EQ(lines.size(), param.reports ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockGapDetectorTest,
                         testing::Values(GapCase{"TenSeconds", 10s, true}, GapCase{"OneSecond", 1s, false},
                                         GapCase{"ExactlyThreeSeconds", 3s, false},
                                         GapCase{"JustAboveThreeSeconds", 3s + 1ms, true}),
                         [](const testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

TEST(ClockGapDetectorTimerTest, ChecksEveryTwoSecondsOnTheTimerService) {
    platform::ScopedVirtualClock virtualClock;
    auto source = PowerEventSource::create();
    Recorder recorder(source);
    FakeClocks clocks;
    auto detector = ClockGapDetector::create(source, clocks.clocks());
    detector->start();

    clocks.advance(2s, 10s);
    virtualClock.advance(2s);

    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.events(), (std::vector<PowerEvent>{PowerEvent::sleep, PowerEvent::wake}));
    detector.reset();  // cancels its timer before the virtual clock goes
}

}  // namespace
