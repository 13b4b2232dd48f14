#pragma once

namespace platform {
class DispatchQueue;
}

namespace platform::detail {

// The queues whose blocks the calling thread is running, innermost first. A sync that hands
// its block to another thread (the main queue) carries the caller's chain along, so that a
// queue held further down still counts as current there.
struct ExecutionContext {
    const DispatchQueue* queue;
    const ExecutionContext* parent;
};

const ExecutionContext* currentContext();
bool contextHolds(const ExecutionContext* context, const DispatchQueue* queue);

// Makes the calling thread run inside `queue` (beneath `parent`) for its lifetime.
class ContextScope {
public:
    ContextScope(const DispatchQueue* queue, const ExecutionContext* parent);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ExecutionContext context_;
    const ExecutionContext* saved_;
};

}  // namespace platform::detail
