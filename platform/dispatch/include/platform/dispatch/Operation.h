#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform {

class OperationQueue;

// A unit of work for an OperationQueue: ready, then executing, then finished; a cancelled
// operation finishes without doing its work once it is started.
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
    virtual ~Operation() = default;

    // Runs the operation on the calling thread: a finished or executing operation is left as it
    // is, a cancelled one finishes at once, any other runs main() and then finishes.
    virtual void start();
    // The work of a synchronous operation; does nothing by default.
    virtual void main();
    // Marks the operation cancelled; it never interrupts work that runs.
    virtual void cancel();

    bool isCancelled() const;
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    virtual bool isAsynchronous() const;
    virtual bool isReady() const;

    ObserverId addStateObserver(StateObserver observer);
    void removeStateObserver(ObserverId id);

protected:
    Operation() = default;

    // Tell the observers about a change of `key`; call both around the write of the state.
    void willChangeValue(std::string_view key);
    void didChangeValue(std::string_view key);

private:
    friend class OperationQueue;

    void notify(std::string_view key, ChangePhase phase);
    void setExecuting(bool executing);
    void setFinished(bool finished);

    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    // Set once an OperationQueue takes the operation: it belongs to one queue for good.
    std::atomic<bool> enqueued_{false};

    mutable std::mutex observersMutex_;
    ObserverId nextObserverId_ = 1;
    std::map<ObserverId, std::shared_ptr<StateObserver>> observers_;
};

}  // namespace platform
