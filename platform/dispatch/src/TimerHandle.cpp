/*
 * Owns a timer entry and cancels it when the handle is destroyed or assigned another; an empty
 * handle has nothing to cancel.
 */
#include "platform/dispatch/TimerHandle.h"

#include "platform/dispatch/TimerService.h"

namespace platform {

TimerHandle::TimerHandle(std::shared_ptr<detail::TimerEntry> entry) : entry_(std::move(entry)) {}

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
    // Without this test, self-assignment would cancel the timer.
    if (this != &other) {
        cancel();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

TimerHandle::~TimerHandle() { cancel(); }

void TimerHandle::cancel() {
    if (!entry_) return;
    TimerService::shared().cancel(entry_);
    entry_.reset();
}

}  // namespace platform
