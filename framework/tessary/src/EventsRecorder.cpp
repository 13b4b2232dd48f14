/*
 * Passes engine events from one process-wide recorder to a delegate held weakly; without a live
 * delegate they are dropped.
 */
#include "tessary/EventsRecorder.h"

#include <utility>

namespace tessary {

std::shared_ptr<EventsRecorder> EventsRecorder::shared() {
    static const auto recorder = std::make_shared<EventsRecorder>(Private{});
    return recorder;
}

std::shared_ptr<EventsRecorderDelegate> EventsRecorder::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void EventsRecorder::setDelegate(std::weak_ptr<EventsRecorderDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void EventsRecorder::record(const EngineEvent& event) {
    // delegate() has released the mutex by now, so the delegate may call setDelegate() itself.
    if (const auto live = delegate()) live->record(event);
}

}  // namespace tessary
