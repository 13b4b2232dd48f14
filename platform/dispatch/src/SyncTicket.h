#pragma once

#include <condition_variable>
#include <mutex>

#include "ExecutionContext.h"

namespace platform::detail {

// A sync caller's place in a queue. When the queue reaches it, the queue either grants it
// (the caller runs its block itself) or runs the block for it and marks it done (main queue).
struct SyncTicket {
    SyncTicket(void (*invoke)(void*), void* callable, const ExecutionContext* callerContext)
        : invoke(invoke), callable(callable), callerContext(callerContext) {}

    void (*invoke)(void*);
    void* callable;
    const ExecutionContext* callerContext;

    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;

    // Notifies under the lock: once the caller sees `ready` it may return and free the ticket.
    void signal() {
        std::lock_guard lock(mutex);
        ready = true;
        changed.notify_all();
    }
};

}  // namespace platform::detail
