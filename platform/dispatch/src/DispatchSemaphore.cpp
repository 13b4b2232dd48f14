/*
 * A counting semaphore whose count never drops below zero: wait() takes one unit, blocking while
 * there is none, and signal() adds one and wakes one waiter.
 */
#include "platform/dispatch/DispatchSemaphore.h"

#include <string>

#include "DispatchPool.h"
#include "TimedWait.h"
#include "platform/error/Fatal.h"

namespace platform {

std::shared_ptr<DispatchSemaphore> DispatchSemaphore::create(long value) {
    if (value < 0) fatal("DispatchSemaphore created with negative value " + std::to_string(value));
    return std::make_shared<DispatchSemaphore>(Private(), value);
}

DispatchSemaphore::DispatchSemaphore(Private, long value) : value_(value) {}

void DispatchSemaphore::signal() {
    std::lock_guard lock(mutex_);
    ++value_;
    signalled_.notify_one();
}

DispatchWaitResult DispatchSemaphore::wait(DispatchDuration timeout) {
    std::unique_lock lock(mutex_);
    if (value_ == 0) {
        lock.unlock();
        detail::DispatchPool::BlockingScope blocking;
        lock.lock();
        // The predicate is checked under the lock, so if another caller took the unit first this
        // one keeps waiting; a timeout leaves value_ unchanged.
        if (!detail::waitFor(signalled_, lock, timeout, [&] { return value_ > 0; })) {
            return DispatchWaitResult::timedOut;
        }
    }
    --value_;
    return DispatchWaitResult::success;
}

void DispatchSemaphore::wait() { wait(DispatchDuration::max()); }

}  // namespace platform
