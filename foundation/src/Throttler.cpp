/*
 * Spaces out the runs of blocks: each call cancels the job of the call before and schedules its
 * own. A job notes the time at which it starts, and later calls measure from that time to choose
 * between no delay and the full interval. The mutex guards both the latest job and that time.
 */
#include "bedrune/Throttler.h"

#include <utility>

#include "ScheduleAfter.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchWorkItem.h"
#include "platform/dispatch/TimerService.h"

namespace bedrune {
namespace {

// Whole milliseconds, halves away from zero.
std::int64_t roundedMilliseconds(std::chrono::nanoseconds elapsed) {
    // Half a unit is added before the truncating division: 1,500,000 ns gives 2, 1,499,999 gives 1
    // and -500,000 gives -1.
    constexpr std::int64_t kHalf = 500'000;
    constexpr std::int64_t kMillisecond = 1'000'000;
    const auto count = elapsed.count();
    return count >= 0 ? (count + kHalf) / kMillisecond : -((-count + kHalf) / kMillisecond);
}

}  // namespace

std::shared_ptr<Throttler> Throttler::create(std::int64_t milliseconds,
                                             std::shared_ptr<platform::DispatchQueue> queue) {
    if (!queue) queue = platform::DispatchQueue::global();
    return std::make_shared<Throttler>(Private(), milliseconds, std::move(queue));
}

Throttler::Throttler(Private, std::int64_t milliseconds, std::shared_ptr<platform::DispatchQueue> queue)
    : queue_(std::move(queue)), maxInterval_(milliseconds) {}

void Throttler::throttle(std::function<void()> block) {
    // The weak reference keeps a waiting job from prolonging the throttler's life; if the
    // throttler is gone, the block is dropped.
    auto job = platform::DispatchWorkItem::create([weak = weak_from_this(), block = std::move(block)] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            self->previousRun_ = platform::TimerService::shared().now();
        }
        // Runs with the lock released, so the block may itself call throttle().
        block();
    });

    std::int64_t delay = 0;
    {
        std::lock_guard lock(mutex_);
        if (job_) job_->cancel();  // a job that already runs goes on
        job_ = job;
        if (previousRun_) {
            const auto elapsed = roundedMilliseconds(platform::TimerService::shared().now() - *previousRun_);
            // The wait is the whole interval, not the rest of it: with 100, a call 30 ms after the
            // last start waits 100 ms more.
            if (elapsed <= maxInterval_) delay = maxInterval_;
        }
    }
    detail::scheduleAfter(queue_, std::chrono::milliseconds(delay), [job] { job->perform(); });
}

}  // namespace bedrune
