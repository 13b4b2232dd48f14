/*
 * Puts an asynchronous operation on a queue and checks its state before, during and after its
 * work. The operation under test signals a semaphore from main(), so a test first waits for that
 * signal, then looks at the state, ends the operation and drains the queue. Either finish() or
 * cancel() must end it, since the return of main() does not.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/BlockOperation.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/OperationQueue.h"
#include "tessary/AsynchronousOperation.h"

namespace {

using namespace std::chrono_literals;
using platform::DispatchWaitResult;
using platform::Operation;

// Starts nothing real: main() only says that it ran, and the test decides when it finishes.
class WaitingOperation : public tessary::AsynchronousOperation {
public:
    void main() override {
        AsynchronousOperation::main();
        ++mainRuns;
        started->signal();
    }

    // Atomic because the queue may run main() on another thread while the test reads the count.
    std::atomic<int> mainRuns{0};
    const std::shared_ptr<platform::DispatchSemaphore> started = platform::DispatchSemaphore::create(0);
};

// Counts the announced finishes of an operation.
std::shared_ptr<std::atomic<int>> countFinishes(Operation& operation) {
    // Shared between the observer and the caller, so the count stays valid whichever of them goes
    // first.
    auto count = std::make_shared<std::atomic<int>>(0);
    operation.addStateObserver([count](Operation& changed, std::string_view key, Operation::ChangePhase phase) {
        // Counts a change only after it has happened and only when the flag is now true, so one
        // finish adds exactly one.
        if (phase == Operation::ChangePhase::didChange && key == Operation::kIsFinished && changed.isFinished())
            ++*count;
    });
    return count;
}

TEST(AsynchronousOperationTest, StaysExecutingAfterMainUntilFinishAndFinishesOnce) {
    auto queue = platform::OperationQueue::create();
    auto operation = std::make_shared<WaitingOperation>();
    auto finishes = countFinishes(*operation);
    queue->addOperation(operation);
    // The bound turns a main() that never runs into a failure instead of a hang.
    ASSERT_EQ(operation->started->wait(10s), DispatchWaitResult::success);

    EXPECT_TRUE(operation->isExecuting());
    EXPECT_FALSE(operation->isFinished());
    EXPECT_EQ(queue->operationCount(), 1u);

    operation->finish();
    // The second call is deliberate: the count below must still be 1.
    operation->finish();
    queue->waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_EQ(*finishes, 1);
    EXPECT_EQ(operation->mainRuns, 1);
}

TEST(AsynchronousOperationTest, CancelledBeforeStartFinishesWithoutMain) {
    auto queue = platform::OperationQueue::create();
    auto operation = std::make_shared<WaitingOperation>();
    operation->cancel();
    queue->addOperation(operation);
    queue->waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->mainRuns, 0);
}

TEST(AsynchronousOperationTest, CancelledWhileExecutingFinishesAndItsDependentThenRuns) {
    auto queue = platform::OperationQueue::create();
    auto operation = std::make_shared<WaitingOperation>();
    std::atomic<bool> ranAfterTheFinish{false};
    auto dependent = platform::BlockOperation::create([&] { ranAfterTheFinish = operation->isFinished(); });
    dependent->addDependency(operation);
    // Queued ahead of the operation it depends on, so only the dependency can hold it back.
    queue->addOperation(dependent);
    queue->addOperation(operation);
    ASSERT_EQ(operation->started->wait(10s), DispatchWaitResult::success);

    operation->cancel();  // the work never reports
    // Nothing has called finish() yet, so this returns only if cancel() alone finished the
    // operation.
    queue->waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_TRUE(ranAfterTheFinish);
    operation->finish();  // a late report from the work is harmless
    EXPECT_EQ(operation->mainRuns, 1);
}

}  // namespace
