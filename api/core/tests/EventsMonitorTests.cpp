/*
 * Tests the events monitor and the scheduler on virtual time. The monitor runs on an executor that
 * leaves each poll open until the test answers it, so the passing of time, the poll and the answer
 * are separate steps. A test moves the clock, waits for the queue that the timers post to, and
 * only then reads the counts; without that wait the posted work might not have run yet.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "parlon/EventsMonitor.h"
#include "parlon/Scheduler.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "testbed/Recorder.h"

namespace parlon {
namespace {

using std::chrono::seconds;
using test::ScriptedEventsExecutor;

// Adds one record per callback, so the count tells how often observers were called and not how
// many events arrived.
class RecordingEventsObserver : public EventsObserver {
public:
    void eventsMonitor(EventsMonitoring&, const std::vector<Event>& events) override { polls.record(events); }
    testbed::Recorder<std::vector<Event>> polls;
};

Event eventOf(std::int64_t id, int type) {
    Event event;
    event.id = id;
    event.type = EventType(type);
    event.name = "event " + std::to_string(id);
    return event;
}

class EventsMonitorTest : public ::testing::Test {
protected:
    // Runs whatever the timers posted to the monitor's queue.
    void advance(double by) {
        clock_.advance(std::chrono::duration_cast<platform::DispatchDuration>(std::chrono::duration<double>(by)));
        monitor_->scheduler()->callingQueue()->sync([] {});
    }
    void startWithToken() {
        // The token is set before the start, because a poll that finds none sends no request.
        monitor_->setToken("access-1");
        ASSERT_TRUE(monitor_->start());
    }

    // Declared first, so the executor's clock reading and the monitor's timers begin on virtual
    // time.
    platform::ScopedVirtualClock clock_;
    std::shared_ptr<ScriptedEventsExecutor> executor_ = ScriptedEventsExecutor::create();
    std::shared_ptr<EventsMonitor> monitor_ = EventsMonitor::create(executor_, 42.0);
};

TEST_F(EventsMonitorTest, FirstPollAfterTheIntervalAndTheNextAfterTheServersRefreshTime) {
    startWithToken();
    advance(41.5);
    EXPECT_EQ(executor_->fetches.count(), 0U);
    advance(0.5);
    ASSERT_EQ(executor_->fetches.count(), 1U);
    EXPECT_DOUBLE_EQ(executor_->fetches.values()[0].at, 42.0);
    EXPECT_EQ(executor_->fetches.values()[0].token, "access-1");

    // The poll at 42 is answered with 300, so the next is due at 42 + 300 = 342. The step of 299
    // stops one second short of it.
    executor_->answerFetch({}, codrel::HeaderFields{{"Refresh-Time", "300"}});
    advance(299);
    EXPECT_EQ(executor_->fetches.count(), 1U);
    advance(1);
    ASSERT_EQ(executor_->fetches.count(), 2U);
    EXPECT_DOUBLE_EQ(executor_->fetches.values()[1].at, 342.0);
}

TEST_F(EventsMonitorTest, ARefreshTimeThatIsNotAPositiveNumberLeavesTheInterval) {
    startWithToken();
    advance(42);
    // Each round begins with an unanswered poll, answers it with a bad value and ends with the
    // next poll open for the following round. Taken as numbers, "0" or "-5" could bring a poll at
    // once and "30s" one after 30 seconds, so the 41 quiet seconds rule these out.
    for (const std::string value : {"abc", "0", "-5", "nan", "inf", "30s", ""}) {
        SCOPED_TRACE(value);
        const auto polls = executor_->fetches.count();
        executor_->answerFetch({}, codrel::HeaderFields{{"refresh-time", value}});
        EXPECT_DOUBLE_EQ(monitor_->refreshInterval(), 42.0);
        advance(41);
        EXPECT_EQ(executor_->fetches.count(), polls) << "a poll followed at once";
        advance(1);
        ASSERT_EQ(executor_->fetches.count(), polls + 1);
    }
}

TEST_F(EventsMonitorTest, EventsReachObserversOnceThenAreAcknowledgedInListOrder) {
    const auto observer = std::make_shared<RecordingEventsObserver>();
    monitor_->addObserver(observer);
    startWithToken();
    advance(42);
    executor_->answerFetch({eventOf(11, 3), eventOf(12, 7)});

    ASSERT_EQ(observer->polls.count(), 1U);
    const auto events = observer->polls.values()[0];
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].type, EventType::locationsAndConfigsChanged());
    // A type number without a name of its own is kept, so 7 can still be read back from the
    // unknown type.
    EXPECT_EQ(events[1].type, EventType::unknown(7));
    EXPECT_EQ(events[1].type.rawValue(), 7);
    ASSERT_EQ(executor_->completions.count(), 1U);
    EXPECT_EQ(executor_->completions.values()[0].ids, (std::vector<std::int64_t>{11, 12}));
    EXPECT_EQ(executor_->completions.values()[0].token, "access-1");

    // The next poll waits for the acknowledgement's answer.
    advance(42);
    EXPECT_EQ(executor_->fetches.count(), 1U);
    executor_->answerCompletion();
    // The interval runs from the acknowledgement's answer: that came at 84, so the second poll is
    // due at 126.
    advance(42);
    EXPECT_EQ(executor_->fetches.count(), 2U);

    // An empty list acknowledges nothing.
    executor_->answerFetch({});
    EXPECT_EQ(executor_->completions.count(), 1U);
    EXPECT_EQ(observer->polls.count(), 1U);
}

TEST_F(EventsMonitorTest, StartTwiceKeepsOneTimer) {
    startWithToken();
    // The refused start must leave the running timer alone and add no other, or two polls would
    // follow at 42.
    EXPECT_FALSE(monitor_->start());
    advance(42);
    EXPECT_EQ(executor_->fetches.count(), 1U);
}

TEST_F(EventsMonitorTest, APollInFlightAtStopDoesNotResumePolling) {
    startWithToken();
    advance(42);
    ASSERT_EQ(executor_->fetches.count(), 1U);
    monitor_->stop();
    // The answer arrives after the stop. It must not plan another poll, and ten intervals pass to
    // show that.
    executor_->failFetch(platform::Error("test", 1, "lost"));
    advance(420);
    EXPECT_EQ(executor_->fetches.count(), 1U);

    // Started again, it polls after the current interval.
    EXPECT_TRUE(monitor_->start());
    advance(41);
    EXPECT_EQ(executor_->fetches.count(), 1U);
    advance(1);
    EXPECT_EQ(executor_->fetches.count(), 2U);
}

TEST_F(EventsMonitorTest, FailedPollsGoOnAtTheSameInterval) {
    startWithToken();
    advance(42);
    executor_->failFetch(platform::Error("test", 1, "lost"));
    advance(42);
    ASSERT_EQ(executor_->fetches.count(), 2U);
    // The poll at 42 fails at once, so the next comes at 42 + 42 = 84, with neither a quick retry
    // nor a longer pause.
    EXPECT_DOUBLE_EQ(executor_->fetches.values()[1].at, 84.0);
}

TEST_F(EventsMonitorTest, APollWithoutATokenEndsTheCycle) {
    ASSERT_TRUE(monitor_->start());
    advance(42 * 3);
    EXPECT_EQ(executor_->fetches.count(), 0U);
}

TEST_F(EventsMonitorTest, AReleasedMonitorsTimerFiresIntoNothing) {
    startWithToken();
    // The queue is fetched while the monitor still exists. The advance helper goes through the
    // monitor, so after the reset the clock and the queue are driven by hand.
    const auto queue = monitor_->scheduler()->callingQueue();
    monitor_.reset();
    clock_.advance(seconds(42));
    queue->sync([] {});
    EXPECT_EQ(executor_->fetches.count(), 0U);
}

class SchedulerTest : public ::testing::Test {
protected:
    void advance(double by) {
        clock_.advance(std::chrono::duration_cast<platform::DispatchDuration>(std::chrono::duration<double>(by)));
        // The queue is serial, so this empty block returns only after the handlers posted before
        // it have run.
        queue_->sync([] {});
    }

    platform::ScopedVirtualClock clock_;
    test::ClockReading reading_;
    std::shared_ptr<platform::DispatchQueue> queue_ = platform::DispatchQueue::serial("SchedulerTest");
    std::shared_ptr<Scheduler> scheduler_ = Scheduler::create(queue_);
    testbed::Recorder<double> fired_;
};

TEST_F(SchedulerTest, EveryFiresAtEachIntervalUntilStopped) {
    scheduler_->schedule(Scheduler::Schedule::every(10), [this] { fired_.record(reading_.seconds()); });
    // Three separate steps, so each handler reads the clock at its own firing. After a single step
    // of 30 they might all read the end time.
    for (int i = 0; i < 3; ++i) advance(10);
    scheduler_->stop();
    advance(30);
    EXPECT_EQ(fired_.values(), (std::vector<double>{10, 20, 30}));
}

TEST_F(SchedulerTest, AtAPastDateFiresAtOnceAndANewScheduleReplacesTheOld) {
    // Records -1 if the replaced schedule still fires; the 10 seconds below go past its 5.
    scheduler_->schedule(Scheduler::Schedule::after(5), [this] { fired_.record(-1); });
    scheduler_->schedule(Scheduler::Schedule::at(platform::TimerService::shared().wallNow() - seconds(60)),
                         [this] { fired_.record(reading_.seconds()); });
    // Runs the posted handler without moving time, which is why the reading is 0.
    advance(0);
    advance(10);
    EXPECT_EQ(fired_.values(), (std::vector<double>{0}));
}

TEST_F(SchedulerTest, AtAFutureDateFiresThen) {
    scheduler_->schedule(Scheduler::Schedule::at(platform::TimerService::shared().wallNow() + seconds(90)),
                         [this] { fired_.record(reading_.seconds()); });
    // Stops one second short of the date; a handler that fired here would record 89 instead of 90.
    advance(89);
    advance(1);
    EXPECT_EQ(fired_.values(), (std::vector<double>{90}));
}

TEST_F(SchedulerTest, AReleasedSchedulerNeverRunsItsHandler) {
    scheduler_->schedule(Scheduler::Schedule::every(1), [this] { fired_.record(reading_.seconds()); });
    scheduler_.reset();
    // Five intervals pass, yet the released scheduler must not call the handler once.
    advance(5);
    EXPECT_EQ(fired_.count(), 0U);
}

}  // namespace
}  // namespace parlon
