#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform {

class OperationQueue;

// A unit of work for an OperationQueue: ready, then executing, then finished; a cancelled
// operation finishes without doing its work once it is started.
//
// An operation is ready when every operation it depends on has finished (cancelled or not), or
// when it is cancelled itself. Operations live in std::shared_ptr: dependencies are followed
// through weak references.
//
// A synchronous operation overrides main(): the base start() runs it between the state changes.
// An asynchronous one overrides start(), isExecuting() and isFinished() and keeps its own state,
// announcing each change of its flags with willChangeValue/didChangeValue and the keys
// kIsExecuting and kIsFinished, so that its queue learns when it is done.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    static constexpr std::string_view kIsExecuting = "isExecuting";
    static constexpr std::string_view kIsFinished = "isFinished";

    enum class ChangePhase { willChange, didChange };
    // Called on the thread that changes the state, never under a lock of the operation.
    using StateObserver = std::function<void(Operation& operation, std::string_view key, ChangePhase phase)>;
    using ObserverId = std::uint64_t;

    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    virtual ~Operation();

    // Runs the operation on the calling thread: a finished or executing operation is left as it
    // is, a cancelled one finishes at once, any other runs main() and then finishes.
    virtual void start();
    // The work of a synchronous operation; does nothing by default.
    virtual void main();
    // Marks the operation cancelled, which also makes it ready; it never interrupts work that runs.
    virtual void cancel();

    bool isCancelled() const;
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    virtual bool isAsynchronous() const;
    // Cancelled, or every dependency finished.
    virtual bool isReady() const;

    // Depending on itself, or on an operation not held by a std::shared_ptr, is a fatal stop.
    void addDependency(const std::shared_ptr<Operation>& operation);
    void removeDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    // Runs once, on the global queue, after the operation has finished (cancelled or not), so
    // that it never runs inside cancel() or under the caller's locks. Setting it again replaces
    // a block that has not run yet.
    void setCompletionBlock(std::function<void()> block);

    ObserverId addStateObserver(StateObserver observer);
    void removeStateObserver(ObserverId id);

protected:
    Operation() = default;

    // Tell the observers about a change of `key`; call both around the write of the state.
    void willChangeValue(std::string_view key);
    void didChangeValue(std::string_view key);
    // A subclass whose readiness rests on more than its dependencies calls this when it changes,
    // so that its queue looks again.
    void readinessChanged();

private:
    friend class OperationQueue;

    struct Dependency {
        std::shared_ptr<Operation> operation;
        ObserverId observer;
    };

    void notify(std::string_view key, ChangePhase phase);
    void setExecuting(bool executing);
    void setFinished(bool finished);
    void runCompletionBlock();
    // The queue that holds the operation listens here for readiness changes.
    void setReadinessListener(std::function<void()> listener);

    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    // Set once an OperationQueue takes the operation: it belongs to one queue for good.
    std::atomic<bool> enqueued_{false};

    mutable std::mutex observersMutex_;
    ObserverId nextObserverId_ = 1;
    std::map<ObserverId, std::shared_ptr<StateObserver>> observers_;
    std::function<void()> readinessListener_;
    std::function<void()> completionBlock_;

    mutable std::mutex dependenciesMutex_;
    std::vector<Dependency> dependencies_;
};

}  // namespace platform
