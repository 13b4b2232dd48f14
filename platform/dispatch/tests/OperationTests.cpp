/*
 * Exercises operations on their own and inside an operation queue: state announcements,
 * concurrency limits, cancellation, dependencies and completion blocks. CountingOperation does its
 * work within start(), while LaterOperation stays executing until a test calls finish(), which
 * lets a test freeze the queue in a known state. Gate does the same for synchronous work by
 * holding it inside main(). The usual path is to add operations, wait on a semaphore or gate until
 * a known point is reached, check the queue, then release the held operation before waiting for
 * the queue to empty. Skipping that release would leave the final wait blocked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/BlockOperation.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/Operation.h"
#include "platform/dispatch/OperationQueue.h"

namespace {

using namespace std::chrono_literals;
using platform::BlockOperation;
using platform::DispatchSemaphore;
using platform::DispatchWaitResult;
using platform::Operation;
using platform::OperationQueue;

// A synchronous operation that counts its runs of main() and does `work` there.
class CountingOperation : public Operation {
public:
    // With no work given the stored function is empty, and main() then only counts.
    explicit CountingOperation(std::function<void()> work = {}) : work_(std::move(work)) {}

    void main() override {
        // Counted before the work starts, so an operation still held in a Gate already shows one
        // run.
        ++mainRuns;
        if (work_) work_();
    }

    std::atomic<int> mainRuns{0};

private:
    std::function<void()> work_;
};

// An asynchronous operation that stays executing after start() until finish() is called.
class LaterOperation : public Operation {
public:
    // Tells a queue that the return of start() is not the end of the operation; the end is the
    // announced change of isFinished.
    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }

    void start() override {
        // Each write sits between a will and a did announcement, so an observer that reads the
        // flag during the did phase gets the new value.
        willChangeValue(kIsExecuting);
        executing_ = true;
        didChangeValue(kIsExecuting);
        // Signalled last, so a test that wakes from this semaphore finds the operation executing
        // and that change already announced.
        started->signal();
    }

    // Leaves the executing state before entering the finished one, so the two flags are not both
    // true at any moment. This is the same order the "ready" start case expects of a synchronous
    // operation. Tests may call it from a thread other than the one that ran start(), which is why
    // the flags are atomic.
    void finish() {
        willChangeValue(kIsExecuting);
        executing_ = false;
        didChangeValue(kIsExecuting);
        willChangeValue(kIsFinished);
        finished_ = true;
        didChangeValue(kIsFinished);
    }

    // Starts at zero, so a wait blocks until start() has run.
    const std::shared_ptr<DispatchSemaphore> started = DispatchSemaphore::create(0);

private:
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

// Records each state change as "will isExecuting" or "did isFinished=1" (the flag after the write).
class ChangeLog {
public:
    // The observer keeps a pointer to this log and its id is discarded, so the log must outlive
    // any later state change of the operation.
    void attach(Operation& operation) {
        operation.addStateObserver(
            [this](Operation& changed, std::string_view key, Operation::ChangePhase phase) {
                std::string entry = phase == Operation::ChangePhase::willChange ? "will " : "did ";
                entry += key;
                if (phase == Operation::ChangePhase::didChange) {
                    // Only the did phase reads the flag, since in the will phase the write is
                    // still to come. A key other than kIsExecuting is taken to be the finished
                    // flag. For example, a did for kIsExecuting after start sets it gives "did
                    // isExecuting=1".
                    const bool value =
                        key == Operation::kIsExecuting ? changed.isExecuting() : changed.isFinished();
                    entry += value ? "=1" : "=0";
                }
                // Taken only after the flags are read, so no call into the operation happens under
                // this lock.
                std::lock_guard lock(mutex_);
                entries_.push_back(entry);
            });
    }

    // Returns a copy made under the lock, so the caller can compare it while changes are still
    // being recorded.
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// Holds operations inside main() until opened; counts how many were inside at once.
class Gate {
public:
    // Counts the caller in, then blocks until the gate opens. The entered count never falls, while
    // the inside count does, and the maximum keeps the highest overlap. With two callers held, all
    // three are 2; if one leaves before a third enters, inside is 2 again, entered is 3 and the
    // maximum stays 2.
    void pass() {
        std::unique_lock lock(mutex_);
        ++inside_;
        ++entered_;
        maxInside_ = std::max(maxInside_, inside_);
        // One condition variable serves both the held callers and waitForEntered(), so notify_all
        // is needed to be sure of reaching the right waiter.
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --inside_;
    }
    // The gate never closes again, so callers that arrive later pass without blocking.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Tests how many have ever entered, so it holds even if some have already left. Returns false
    // if the count is not reached within 10 seconds.
    bool waitForEntered(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return entered_ >= count; });
    }
    int maxInside() const {
        std::lock_guard lock(mutex_);
        return maxInside_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int inside_ = 0;
    int entered_ = 0;
    int maxInside_ = 0;
};

// One row of the start test: whether to cancel before starting, how often main() should run, and
// the exact announcements in order.
struct StartCase {
    const char* name;
    bool cancelledFirst;
    int expectedMainRuns;
    std::vector<std::string> expectedChanges;
};

void PrintTo(const StartCase& value, std::ostream* out) { *out << value.name; }

class OperationStartTest : public testing::TestWithParam<StartCase> {};

TEST_P(OperationStartTest, StartRunsMainBetweenAnnouncedStateChanges) {
    const auto& param = GetParam();
    auto operation = std::make_shared<CountingOperation>();
    ChangeLog log;
    // Attached before the cancel, so announcements made by cancel() would be recorded too.
    log.attach(*operation);
    if (param.cancelledFirst) operation->cancel();

    operation->start();
    operation->start();  // a finished operation stays as it is

    // These values are checked after two starts, so they also show that the second one neither ran
    // main() nor announced anything.
    EXPECT_EQ(operation->mainRuns, param.expectedMainRuns);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_EQ(log.entries(), param.expectedChanges);
}

// An operation that is ready goes through executing and then finished, giving six entries. A
// cancelled one goes straight to finished with two entries and no run of main(). The case name
// becomes part of the test name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, OperationStartTest,
    testing::Values(StartCase{"ready",
                              false,
                              1,
                              {"will isExecuting", "did isExecuting=1", "will isExecuting",
                               "did isExecuting=0", "will isFinished", "did isFinished=1"}},
                    StartCase{"cancelled", true, 0, {"will isFinished", "did isFinished=1"}}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(OperationTest, RemovedObserverHearsNothing) {
    auto operation = std::make_shared<CountingOperation>();
    int calls = 0;
    const auto id =
        operation->addStateObserver([&](Operation&, std::string_view, Operation::ChangePhase) { ++calls; });
    operation->removeStateObserver(id);
    // An observed start announces six changes, as the "ready" case shows, so zero calls can only
    // come from the removal.
    operation->start();
    EXPECT_EQ(calls, 0);
}

TEST(OperationQueueTest, OneAtATimeRunsInOrderWithoutOverlap) {
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(1);
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::shared_ptr<CountingOperation>> operations;
    for (int i = 0; i < 8; ++i) {
        operations.push_back(std::make_shared<CountingOperation>([&, i] {
            // The increment yields the new count, so a second operation running at the same time
            // would see 2 and set the flag.
            if (++active > 1) overlapped = true;
            {
                // The lock keeps the vector valid even if operations did overlap, so such a
                // failure shows up in the expectations and not as a data race.
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            --active;
        }));
    }
    for (const auto& operation : operations) queue->addOperation(operation);

    queue->waitUntilAllOperationsAreFinished();

    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueueTest, MaximumCountBoundsOperationsInside) {
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(2);
    Gate gate;
    std::vector<std::shared_ptr<CountingOperation>> operations;
    for (int i = 0; i < 6; ++i)
        operations.push_back(std::make_shared<CountingOperation>([&] { gate.pass(); }));
    for (const auto& operation : operations) queue->addOperation(operation);

    ASSERT_TRUE(gate.waitForEntered(2));
    // The count includes running operations as well as waiting ones: 2 held in the gate plus 4 not
    // yet started.
    EXPECT_EQ(queue->operationCount(), 6u);
    gate.open();
    queue->waitUntilAllOperationsAreFinished();

    // Exactly 2 shows both that the limit was reached and that it was not exceeded.
    EXPECT_EQ(gate.maxInside(), 2);
    for (const auto& operation : operations) EXPECT_EQ(operation->mainRuns, 1);
}

TEST(OperationQueueTest, AsynchronousOperationHoldsItsPlaceUntilItFinishes) {
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(1);
    auto later = std::make_shared<LaterOperation>();
    auto next = std::make_shared<CountingOperation>();
    queue->addOperation(later);
    queue->addOperation(next);

    // Once start() has signalled, the single place is known to be taken, so the checks below do
    // not depend on timing.
    ASSERT_EQ(later->started->wait(10s), DispatchWaitResult::success);
    EXPECT_EQ(next->mainRuns, 0);  // its place is still taken
    EXPECT_EQ(queue->operationCount(), 2u);

    // Finishing from another thread lets the finish arrive while this thread is already waiting on
    // the queue.
    std::thread finisher([&] { later->finish(); });
    queue->waitUntilAllOperationsAreFinished();
    finisher.join();

    EXPECT_EQ(next->mainRuns, 1);
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueueTest, CancelAllFinishesWaitingOperationsWithoutTheirWork) {
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(1);
    Gate gate;
    auto first = std::make_shared<CountingOperation>([&] { gate.pass(); });
    std::vector<std::shared_ptr<CountingOperation>> waiting;
    for (int i = 0; i < 3; ++i) waiting.push_back(std::make_shared<CountingOperation>());
    queue->addOperation(first);
    for (const auto& operation : waiting) queue->addOperation(operation);
    // The first operation must be inside main() before the cancel. Otherwise it could be cancelled
    // while still waiting and its run count would be 0.
    ASSERT_TRUE(gate.waitForEntered(1));

    queue->cancelAllOperations();
    // Cancelling does not release an operation held in the gate, so it has to be opened before the
    // wait.
    gate.open();
    queue->waitUntilAllOperationsAreFinished();

    EXPECT_EQ(first->mainRuns, 1);  // already running: not interrupted
    EXPECT_TRUE(first->isCancelled());
    for (const auto& operation : waiting) {
        EXPECT_EQ(operation->mainRuns, 0);
        EXPECT_TRUE(operation->isFinished());
    }
}

TEST(OperationQueueTest, CountZeroHoldsOperationsBackUntilRaised) {
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(0);
    auto operation = std::make_shared<CountingOperation>();
    queue->addOperation(operation);
    EXPECT_EQ(operation->mainRuns, 0);
    EXPECT_EQ(queue->operationCount(), 1u);

    // Raising the limit is enough to start the held operation; it is not added again.
    queue->setMaxConcurrentOperationCount(1);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(operation->mainRuns, 1);
}

TEST(OperationQueueTest, WaitWithNothingQueuedReturns) {
    auto queue = OperationQueue::create();
    queue->waitUntilAllOperationsAreFinished();
    // A queue whose limit was never set reports the default.
    EXPECT_EQ(queue->maxConcurrentOperationCount(), OperationQueue::kDefaultMaxConcurrentOperationCount);
}

// The limit of zero keeps the operation waiting, so the second add meets an operation that is
// still queued and not one that has already finished.
TEST(OperationQueueDeathTest, AddingAnOperationTwiceStops) {
    EXPECT_DEATH(
        {
            auto queue = OperationQueue::create();
            queue->setMaxConcurrentOperationCount(0);
            auto operation = std::make_shared<CountingOperation>();
            queue->addOperation(operation);
            queue->addOperation(operation);
        },
        "already in a queue");
}

// A synchronous operation is finished by the time start() returns, so the add that follows must be
// refused.
TEST(OperationQueueDeathTest, AddingAFinishedOperationStops) {
    EXPECT_DEATH(
        {
            auto operation = std::make_shared<CountingOperation>();
            operation->start();
            OperationQueue::create()->addOperation(operation);
        },
        "executing or finished");
}

TEST(OperationDependencyTest, DependentWaitsWithoutHoldingAPlaceUntilItsDependencyFinishes) {
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(1);
    auto later = std::make_shared<LaterOperation>();
    std::atomic<bool> laterFinishedFirst{false};
    // Samples the dependency's state at the moment the block runs, which proves the order and not
    // just that both ended.
    auto dependent = BlockOperation::create([&] { laterFinishedFirst = later->isFinished(); });
    dependent->addDependency(later);
    EXPECT_FALSE(dependent->isReady());
    queue->addOperation(dependent);  // first in, but not ready: the next one takes the place
    queue->addOperation(later);

    // With a limit of one, this wait would time out if the dependent had taken the place while not
    // ready.
    ASSERT_EQ(later->started->wait(10s), DispatchWaitResult::success);
    EXPECT_FALSE(dependent->isFinished());
    std::thread finisher([&] { later->finish(); });
    queue->waitUntilAllOperationsAreFinished();
    finisher.join();

    EXPECT_TRUE(laterFinishedFirst);
    // A finished dependency stays in the list.
    EXPECT_EQ(dependent->dependencies(), (std::vector<std::shared_ptr<Operation>>{later}));
}

TEST(OperationDependencyTest, CancelledDependentFinishesWithoutWaitingOrRunning) {
    auto queue = OperationQueue::create();
    auto later = std::make_shared<LaterOperation>();
    std::atomic<int> runs{0};
    auto dependent = BlockOperation::create([&] { ++runs; });
    dependent->addDependency(later);
    queue->addOperation(later);
    queue->addOperation(dependent);
    ASSERT_EQ(later->started->wait(10s), DispatchWaitResult::success);

    dependent->cancel();
    const auto finished = DispatchSemaphore::create(0);
    dependent->setCompletionBlock([&] { finished->signal(); });
    ASSERT_EQ(finished->wait(10s), DispatchWaitResult::success);
    // The dependent has completed although its dependency is still executing, so cancelling lifted
    // the wait.
    EXPECT_FALSE(later->isFinished());
    EXPECT_EQ(runs, 0);
    // The queue cannot empty while this operation is executing, so it is finished before the wait.
    later->finish();
    queue->waitUntilAllOperationsAreFinished();
}

TEST(OperationDependencyTest, RemovedDependencyNoLongerHoldsTheOperationBack) {
    // Never started, so it stays unfinished and only its removal can make the operation ready.
    auto dependency = std::make_shared<LaterOperation>();
    auto operation = BlockOperation::create([] {});
    operation->addDependency(dependency);
    EXPECT_FALSE(operation->isReady());
    operation->removeDependency(dependency);
    EXPECT_TRUE(operation->isReady());
    EXPECT_TRUE(operation->dependencies().empty());
}

TEST(BlockOperationTest, RunsEveryBlockInOrderOnce) {
    std::vector<int> order;
    auto operation = BlockOperation::create([&] { order.push_back(1); });
    operation->addExecutionBlock([&] { order.push_back(2); });
    EXPECT_EQ(operation->executionBlocks().size(), 2u);
    operation->start();
    // Starting a finished operation again must not repeat its blocks, so the order stays 1, 2.
    operation->start();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// One row of the completion test: whether to cancel before adding, and how often the work should
// run.
struct CompletionCase {
    const char* name;
    bool cancelled;
    int expectedRuns;
};

void PrintTo(const CompletionCase& value, std::ostream* out) { *out << value.name; }

class CompletionBlockTest : public testing::TestWithParam<CompletionCase> {};

// The block runs once, after the finish, whether the work ran or was cancelled; a second
// announcement of the finish does not run it again.
TEST_P(CompletionBlockTest, RunsOnceAfterTheFinish) {
    auto queue = OperationQueue::create();
    std::atomic<int> runs{0};
    std::atomic<bool> finishedWhenCalled{false};
    std::atomic<int> completions{0};
    const auto completed = DispatchSemaphore::create(0);
    auto operation = BlockOperation::create([&] { ++runs; });
    // Captures the operation by reference. A copied shared_ptr stored inside the operation's own
    // block would make it own itself.
    operation->setCompletionBlock([&] {
        finishedWhenCalled = operation->isFinished();
        ++completions;
        completed->signal();
    });
    // A cancelled operation can still be added; the queue brings it to its finish without running
    // the work.
    if (GetParam().cancelled) operation->cancel();
    queue->addOperation(operation);

    ASSERT_EQ(completed->wait(10s), DispatchWaitResult::success);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finishedWhenCalled);
    EXPECT_EQ(runs, GetParam().expectedRuns);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompletionBlockTest,
                         testing::Values(CompletionCase{"ran", false, 1}, CompletionCase{"cancelled", true, 0}),
                         [](const testing::TestParamInfo<CompletionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(OperationQueueDeathTest, DependingOnItselfStops) {
    EXPECT_DEATH(
        {
            auto operation = BlockOperation::create([] {});
            operation->addDependency(operation);
        },
        "cannot depend on itself");
}

}  // namespace
