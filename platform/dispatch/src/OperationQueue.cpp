/*
 * Starts operations on the global dispatch queue as they become ready, within a limit on how many
 * run at once. An added operation waits in pending_ until takeStartable moves it to running_, and
 * launch then hands it to the pool. A finish removes it, which frees a slot and starts the next
 * ones; added operations, readiness changes and a new limit lead to the same step. The mutex
 * guards both lists and the limit, and is released before operations are launched, cancelled or
 * have their observers removed.
 */
#include "platform/dispatch/OperationQueue.h"

#include <algorithm>
#include <string>
#include <utility>

#include "DispatchPool.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/error/Fatal.h"

namespace platform {

std::shared_ptr<OperationQueue> OperationQueue::create() {
    // The callbacks below use weak_from_this, which refers to the queue only when a shared_ptr
    // owns it.
    return std::make_shared<OperationQueue>(Private());
}

OperationQueue::OperationQueue(Private) {}

long OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(mutex_);
    return maxConcurrentOperationCount_;
}

void OperationQueue::setMaxConcurrentOperationCount(long count) {
    if (count < kDefaultMaxConcurrentOperationCount) {
        fatal("OperationQueue: maxConcurrentOperationCount " + std::to_string(count) + " is below -1");
    }
    std::vector<std::shared_ptr<Operation>> startable;
    {
        std::lock_guard lock(mutex_);
        // A lower limit stops nothing that runs; it holds back new starts until enough have
        // finished. A limit of 0 starts nothing.
        maxConcurrentOperationCount_ = count;
        startable = takeStartable();
    }
    launch(std::move(startable));
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (!operation) fatal("OperationQueue.addOperation: no operation");
    // The flag is not cleared after the finish, so an operation can be added to one queue, once.
    if (operation->enqueued_.exchange(true)) {
        fatal("OperationQueue.addOperation: the operation is already in a queue");
    }
    if (operation->isExecuting() || operation->isFinished()) {
        fatal("OperationQueue.addOperation: the operation is executing or finished");
    }
    // Set before the operation joins pending_: a change before that is seen by takeStartable
    // below, a later one arrives through the listener. The weak capture keeps an operation from
    // holding its queue alive.
    operation->setReadinessListener([weak = weak_from_this()] {
        if (auto queue = weak.lock()) queue->readinessChanged();
    });
    std::vector<std::shared_ptr<Operation>> startable;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(operation));
        startable = takeStartable();
    }
    launch(std::move(startable));
}

void OperationQueue::readinessChanged() {
    std::vector<std::shared_ptr<Operation>> startable;
    {
        std::lock_guard lock(mutex_);
        startable = takeStartable();
    }
    launch(std::move(startable));
}

void OperationQueue::cancelAllOperations() {
    std::vector<std::shared_ptr<Operation>> operations;
    {
        std::lock_guard lock(mutex_);
        operations.assign(pending_.begin(), pending_.end());
        for (const auto& running : running_) operations.push_back(running.operation);
    }
    // Cancelling calls the readiness listener, which locks mutex_, so it must happen on a copy
    // after the unlock. Pending operations become ready this way and finish without running main.
    for (const auto& operation : operations) operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(mutex_);
    // An empty queue returns before the blocking scope is made. The lists can change while the
    // mutex is released, so the wait tests them again.
    if (pending_.empty() && running_.empty()) return;
    lock.unlock();
    detail::DispatchPool::BlockingScope blocking;  // a pool thread that waits lets the pool grow
    lock.lock();
    emptied_.wait(lock, [this] { return pending_.empty() && running_.empty(); });
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size() + running_.size();
}

// Called with mutex_ held; the caller passes the result to launch after the unlock.
std::vector<std::shared_ptr<Operation>> OperationQueue::takeStartable() {
    std::vector<std::shared_ptr<Operation>> startable;
    for (auto next = pending_.begin(); next != pending_.end();) {
        // Operations count from here on, not from their start, so two calls cannot fill one slot.
        // With a limit of 2, one running and A (not ready), B and C pending, B is taken, A is
        // passed over and C waits.
        if (maxConcurrentOperationCount_ != kDefaultMaxConcurrentOperationCount &&
            static_cast<long>(running_.size()) >= maxConcurrentOperationCount_) {
            break;
        }
        if (!(*next)->isReady()) {
            ++next;
            continue;
        }
        auto operation = std::move(*next);
        next = pending_.erase(next);
        // The observer is in place before the operation can start, so no finish goes unseen.
        const auto observer =
            operation->addStateObserver([weak = weak_from_this()](Operation& changed, std::string_view key,
                                                                  Operation::ChangePhase phase) {
                if (phase != Operation::ChangePhase::didChange || key != Operation::kIsFinished) return;
                if (!changed.isFinished()) return;
                if (auto queue = weak.lock()) queue->operationFinished(changed);
            });
        running_.push_back(Running{operation, observer});
        startable.push_back(std::move(operation));
    }
    return startable;
}

void OperationQueue::launch(std::vector<std::shared_ptr<Operation>> operations) {
    for (auto& operation : operations) {
        // The block owns the operation, so it still runs if the queue goes away first.
        DispatchQueue::global()->async([weak = weak_from_this(), operation = std::move(operation)] {
            operation->start();
            // An operation finished before it was started announces nothing more.
            if (!operation->isFinished()) return;
            if (auto queue = weak.lock()) queue->operationFinished(*operation);
        });
    }
}

void OperationQueue::operationFinished(Operation& operation) {
    Running finished;
    std::vector<std::shared_ptr<Operation>> startable;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(running_.begin(), running_.end(), [&](const Running& running) {
            return running.operation.get() == &operation;
        });
        if (found == running_.end()) return;  // a second finish of the same operation
        finished = std::move(*found);
        running_.erase(found);
        // Refilled before the test for empty, so waiters wake only when nothing was left to start.
        startable = takeStartable();
        if (pending_.empty() && running_.empty()) emptied_.notify_all();
    }
    finished.operation->removeStateObserver(finished.observer);
    launch(std::move(startable));
}

}  // namespace platform
