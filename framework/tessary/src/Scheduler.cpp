/*
 * Runs a handler on the calling queue after a delay, once or repeatedly. A Scheduler holds one
 * timer at a time: schedule() replaces the current one and stop() drops it.
 */
#include "tessary/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTime.h"
#include "platform/dispatch/TimerService.h"
#include "platform/error/Fatal.h"

namespace tessary {

std::shared_ptr<Scheduler> Scheduler::create(std::shared_ptr<platform::DispatchQueue> callingQueue) {
    if (!callingQueue) platform::fatal("Scheduler created without a calling queue");
    return std::make_shared<Scheduler>(Private{}, std::move(callingQueue));
}

Scheduler::Scheduler(Private, std::shared_ptr<platform::DispatchQueue> callingQueue)
    : callingQueue_(std::move(callingQueue)) {}

void Scheduler::schedule(Schedule schedule, std::function<void()> handler) {
    // Infinite and NaN intervals are fatal, and so is a repeating one of zero or less, which would
    // leave no time between runs.
    if (!std::isfinite(schedule.seconds) ||
        (schedule.kind == Schedule::Kind::repeating && schedule.seconds <= 0)) {
        platform::fatal("Scheduler given an unusable interval of " + std::to_string(schedule.seconds) +
                        " seconds");
    }
    // A negative delay can only be a one-shot here and becomes 0: -2 seconds means as soon as
    // possible.
    const auto delay = platform::dispatchDuration(std::max(schedule.seconds, 0.0));
    std::optional<platform::DispatchDuration> interval;
    if (schedule.kind == Schedule::Kind::repeating) interval = delay;
    // The timer runs the handler only while its handle is held, so a replaced or stopped
    // schedule never fires again.
    auto timer =
        platform::TimerService::shared().schedule(delay, interval, callingQueue_, std::move(handler));
    // Declared outside the locked block, so that the old handle is destroyed after the mutex is
    // released.
    platform::TimerHandle previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(timer_, std::move(timer));
    }
}

void Scheduler::stop() {
    platform::TimerHandle previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::move(timer_);
    }
}

}  // namespace tessary
