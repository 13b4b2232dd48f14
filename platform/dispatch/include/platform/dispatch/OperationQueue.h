#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/Operation.h"

namespace platform {

// Runs operations on the global pool, at most maxConcurrentOperationCount at a time: of the
// operations that are ready, the one added first starts first, and one whose dependencies have
// not finished waits without holding a place. An operation counts until it reports itself
// finished, which an asynchronous one may do long after its start() returned. Cancelled
// operations are ready and still started, so that they finish.
class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
    struct Private {
        explicit Private() = default;
    };

public:
    // No limit of its own: the pool decides how many run side by side.
    static constexpr long kDefaultMaxConcurrentOperationCount = -1;

    static std::shared_ptr<OperationQueue> create();

    explicit OperationQueue(Private);
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    long maxConcurrentOperationCount() const;
    // 0 holds every operation back; a count below -1 is a fatal stop.
    void setMaxConcurrentOperationCount(long count);

    // An operation that is already in a queue, executing or finished is a fatal stop.
    void addOperation(std::shared_ptr<Operation> operation);
    void cancelAllOperations();
    // Blocks until every operation added so far, and every one added meanwhile, has finished.
    void waitUntilAllOperationsAreFinished();
    // Operations added and not yet finished.
    std::size_t operationCount() const;

private:
    struct Running {
        std::shared_ptr<Operation> operation;
        Operation::ObserverId observer;
    };

    void operationFinished(Operation& operation);
    void readinessChanged();
    // Takes the operations that may start now; called with the mutex held.
    std::vector<std::shared_ptr<Operation>> takeStartable();
    void launch(std::vector<std::shared_ptr<Operation>> operations);

    mutable std::mutex mutex_;
    std::condition_variable emptied_;
    long maxConcurrentOperationCount_ = kDefaultMaxConcurrentOperationCount;
    std::deque<std::shared_ptr<Operation>> pending_;
    std::vector<Running> running_;
};

}  // namespace platform
