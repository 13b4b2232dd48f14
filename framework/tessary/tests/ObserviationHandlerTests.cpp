/*
 * Checks how ObserviationHandler delivers notices: on an observer's own queue in notify order, or
 * directly on the notifying thread when it was added without a queue. The list holds observers
 * weakly, so the tests keep them alive through shared pointers and look at what happens when one
 * is freed, added again or removed. Tests with a queue call sync with an empty block before
 * checking; on a serial queue that returns after the deliveries queued earlier have run. QueueGate
 * blocks such a queue to open a window between notify and delivery.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "tessary/Observer.h"
#include "tessary/ObserviationHandler.h"

namespace {

using platform::DispatchQueue;
using platform::DispatchSemaphore;
using tessary::ObserviationHandler;

class Listener : public virtual tessary::Observer {
public:
    virtual void heard(int value) = 0;
};

// Records what it heard, on which queue (when it was given one) and on which thread.
class RecordingListener : public Listener {
public:
    explicit RecordingListener(std::shared_ptr<DispatchQueue> queue = nullptr) : queue_(std::move(queue)) {}

    void heard(int value) override {
        std::lock_guard lock(mutex_);
        values_.push_back(value);
        // Once false, the flag stays false: one delivery off the expected queue is remembered
        // whatever follows. Without a queue the check is skipped.
        onExpectedQueue_ = onExpectedQueue_ && (!queue_ || queue_->isCurrent());
        thread_ = std::this_thread::get_id();
    }
    std::vector<int> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    bool onExpectedQueue() const {
        std::lock_guard lock(mutex_);
        return onExpectedQueue_;
    }
    std::thread::id thread() const {
        std::lock_guard lock(mutex_);
        return thread_;
    }

private:
    const std::shared_ptr<DispatchQueue> queue_;
    // heard() may run on a queue's thread while the test thread reads, so the fields below are
    // touched under this lock.
    mutable std::mutex mutex_;
    std::vector<int> values_;
    bool onExpectedQueue_ = true;
    std::thread::id thread_;
};

void notifyValue(ObserviationHandler<Listener>& handler, int value) {
    handler.notify([value](Listener& listener) { listener.heard(value); });
}

// Holds a serial queue busy until opened, so that deliveries wait behind it.
class QueueGate {
public:
    explicit QueueGate(const std::shared_ptr<DispatchQueue>& queue) : open_(DispatchSemaphore::create(0)) {
        // The block captures the semaphore rather than the gate, so it does not depend on how long
        // the gate object lives.
        queue->async([open = open_] { open->wait(); });
    }
    // A copy would share the semaphore but have its own opened_ flag, and so could signal a second
    // time.
    QueueGate(const QueueGate&) = delete;
    QueueGate& operator=(const QueueGate&) = delete;
    ~QueueGate() { open(); }  // never leaves the queue stuck when a test stops early

    void open() {
        // The flag limits an explicit open() followed by the destructor to one signal. It is a
        // plain bool, so open() has to stay on one thread.
        if (!opened_) open_->signal();
        opened_ = true;
    }

private:
    std::shared_ptr<DispatchSemaphore> open_;
    bool opened_ = false;
};

TEST(ObserviationHandler, DeliversOnTheObserversQueueInNotifyOrder) {
    auto queue = DispatchQueue::serial("test.observers.delivery");
    auto listener = std::make_shared<RecordingListener>(queue);
    ObserviationHandler<Listener> handler;
    handler.addObserver(listener, queue);

    std::vector<int> sent;
    for (int value = 0; value < 50; ++value) {
        notifyValue(handler, value);
        sent.push_back(value);
    }
    queue->sync([] {});
    EXPECT_EQ(listener->values(), sent);
    EXPECT_TRUE(listener->onExpectedQueue());
}

TEST(ObserviationHandler, CallsAnObserverWithoutQueueBeforeNotifyReturns) {
    auto listener = std::make_shared<RecordingListener>();
    ObserviationHandler<Listener> handler;
    handler.addObserver(listener);

    notifyValue(handler, 7);
    // No sync comes before this check: the value has to be there as soon as notify returns.
    EXPECT_EQ(listener->values(), std::vector<int>{7});
    EXPECT_EQ(listener->thread(), std::this_thread::get_id());
}

TEST(ObserviationHandler, AddingAListedObserverAgainOnlyMovesItToTheNewQueue) {
    auto first = DispatchQueue::serial("test.observers.first");
    auto second = DispatchQueue::serial("test.observers.second");
    auto listener = std::make_shared<RecordingListener>(second);
    ObserviationHandler<Listener> handler;
    handler.addObserver(listener, first);
    handler.addObserver(listener, second);

    notifyValue(handler, 1);
    // Both queues are drained, so a delivery left on the first one would show as a second 1 or as
    // a wrong queue.
    first->sync([] {});
    second->sync([] {});
    EXPECT_EQ(listener->values(), std::vector<int>{1});
    EXPECT_TRUE(listener->onExpectedQueue());
}

// Counts the release of the control blocks it allocated: a block goes only when no weak
// reference to it is left, so a list that keeps a dead entry keeps its block.
struct BlockCounter {
    std::atomic<int> released{0};
};

// allocate_shared rebinds this allocator to its own block type through the converting constructor.
// The counter pointer is carried along, so the release is still counted in the test's
// BlockCounter.
template <class T>
struct CountingAllocator {
    using value_type = T;
    explicit CountingAllocator(BlockCounter* counter) : counter(counter) {}
    template <class U>
    CountingAllocator(const CountingAllocator<U>& other) : counter(other.counter) {}
    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* pointer, std::size_t count) {
        ++counter->released;
        std::allocator<T>().deallocate(pointer, count);
    }
    template <class U>
    bool operator==(const CountingAllocator<U>& other) const {
        return counter == other.counter;
    }
    BlockCounter* counter;
};

TEST(ObserviationHandler, SkipsAFreedObserverAndDropsItsEntry) {
    // Declared before the pointers and the handler: releasing the block writes to the counter, and
    // locals are destroyed in reverse order.
    BlockCounter counter;
    auto freed = std::allocate_shared<RecordingListener>(CountingAllocator<RecordingListener>(&counter));
    auto kept = std::make_shared<RecordingListener>();
    ObserviationHandler<Listener> handler;
    handler.addObserver(freed);
    handler.addObserver(kept);

    freed.reset();
    EXPECT_EQ(counter.released, 0) << "the list still holds a weak reference";
    // This notify passes over the freed observer and drops its entry. The last weak reference goes
    // with it, so released moves from 0 to 1.
    notifyValue(handler, 3);
    EXPECT_EQ(kept->values(), std::vector<int>{3});
    EXPECT_EQ(counter.released, 1) << "the dead entry was pruned";
}

TEST(ObserviationHandler, ARemovalEndsNoticesAlreadyQueued) {
    auto queue = DispatchQueue::serial("test.observers.removal");
    auto removed = std::make_shared<RecordingListener>(queue);
    auto kept = std::make_shared<RecordingListener>(queue);
    ObserviationHandler<Listener> handler;
    handler.addObserver(removed, queue);
    handler.addObserver(kept, queue);

    // While the gate is closed both deliveries wait behind it, so the removal is sure to come
    // before they can run.
    QueueGate gate(queue);
    notifyValue(handler, 5);
    handler.removeObserver(removed.get());
    gate.open();
    queue->sync([] {});

    // The observer is still alive, so the empty list is due to removeObserver and not to an
    // expired weak pointer.
    EXPECT_TRUE(removed->values().empty());
    EXPECT_EQ(kept->values(), std::vector<int>{5});
}

TEST(ObserviationHandler, RemovingAllEndsEveryQueuedNotice) {
    auto queue = DispatchQueue::serial("test.observers.removal-all");
    auto listener = std::make_shared<RecordingListener>(queue);
    auto handler = std::make_unique<ObserviationHandler<Listener>>();
    handler->addObserver(listener, queue);

    QueueGate gate(queue);
    notifyValue(*handler, 1);
    // The first notice is already queued behind the gate and must be dropped when its turn comes;
    // the second one finds no observer listed.
    handler->removeAllObservers();
    notifyValue(*handler, 2);
    gate.open();
    queue->sync([] {});
    EXPECT_TRUE(listener->values().empty());
}

}  // namespace
