/*
 * Runs an action only after a quiet period with no further call. Each call raises the generation
 * and schedules a check on the queue; a check whose generation is out of date does nothing, so the
 * last call's action wins. With a delay of 300 ms and calls at 0 and 200 ms, the first check drops
 * out and the second fires at about 500 ms.
 */
#include "bedrune/Debouncer.h"

#include <algorithm>
#include <utility>

#include "ScheduleAfter.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/TimerService.h"

namespace bedrune {

std::shared_ptr<Debouncer> Debouncer::create(std::int64_t milliseconds,
                                             std::shared_ptr<platform::DispatchQueue> queue) {
    return std::make_shared<Debouncer>(Private(), milliseconds, std::move(queue));
}

// A negative delay is treated as 0.
Debouncer::Debouncer(Private, std::int64_t milliseconds, std::shared_ptr<platform::DispatchQueue> queue)
    : delay_(std::chrono::milliseconds(std::max<std::int64_t>(milliseconds, 0))),
      queue_(std::move(queue)),
      lastCall_(platform::TimerService::shared().now()) {}

void Debouncer::call(std::function<void()> fire) {
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        generation = ++generation_;
        lastCall_ = platform::TimerService::shared().now();
    }
    // The scheduled closure holds the debouncer strongly, so a pending action still runs after the
    // caller lets go of it.
    detail::scheduleAfter(queue_, delay_,
                          [self = shared_from_this(), generation, fire = std::move(fire)]() mutable {
                              self->check(generation, std::move(fire));
                          });
}

void Debouncer::check(std::uint64_t generation, std::function<void()> fire) {
    platform::DispatchDuration remaining{};
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_) return;  // a later call has its own check
        remaining = lastCall_ + delay_ - platform::TimerService::shared().now();
    }
    if (remaining > platform::DispatchDuration::zero()) {
        // Only when the clock was swapped under a pending check: wait out the rest.
        detail::scheduleAfter(queue_, remaining,
                              [self = shared_from_this(), generation, fire = std::move(fire)]() mutable {
                                  self->check(generation, std::move(fire));
                              });
        return;
    }
    // The lock is released by now, so the action may itself use the debouncer.
    fire();
}

}  // namespace bedrune
