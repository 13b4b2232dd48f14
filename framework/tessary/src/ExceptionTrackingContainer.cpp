/*
 * Keeps one process-wide error tracker and passes information to it; with none set, addInfo() does
 * nothing.
 */
#include "tessary/ExceptionTrackingContainer.h"

#include <mutex>
#include <utility>

namespace tessary {

namespace {

std::mutex savedMutex;

std::shared_ptr<ErrorsTracking>& savedTracker() {
    static std::shared_ptr<ErrorsTracking> tracker;
    return tracker;
}

}  // namespace

std::shared_ptr<ErrorsTracking> ExceptionTrackingContainer::saved() {
    std::lock_guard lock(savedMutex);
    return savedTracker();
}

void ExceptionTrackingContainer::setSaved(std::shared_ptr<ErrorsTracking> tracker) {
    // Releasing the last reference runs the tracker's destructor, which would deadlock on
    // savedMutex if it called saved() under the lock.
    std::shared_ptr<ErrorsTracking> previous;
    {
        std::lock_guard lock(savedMutex);
        previous = std::exchange(savedTracker(), std::move(tracker));
    }
    // `previous` goes here, outside the lock.
}

void ExceptionTrackingContainer::addInfo(const std::string& text, EventCategory category,
                                         const std::optional<ErrorsTracking::Data>& data) {
    // The local copy keeps the tracker alive through the call.
    if (const auto tracker = saved()) tracker->addInfo(text, category, data);
}

}  // namespace tessary
