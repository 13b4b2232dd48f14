/*
 * Runs a handler on the calling queue, either once after a delay or at a date, or repeatedly at an
 * interval. One timer and one handler are held at a time under the mutex: scheduling again
 * replaces both, and stopping drops the timer.
 */
#include "parlon/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchTime.h"
#include "platform/dispatch/TimerService.h"
#include "platform/error/Fatal.h"

namespace parlon {

std::shared_ptr<Scheduler> Scheduler::create(std::shared_ptr<platform::DispatchQueue> callingQueue) {
    if (!callingQueue) platform::fatal("Scheduler created without a calling queue");
    return std::make_shared<Scheduler>(Private(), std::move(callingQueue));
}

Scheduler::Scheduler(Private, std::shared_ptr<platform::DispatchQueue> callingQueue)
    : callingQueue_(std::move(callingQueue)) {}

void Scheduler::schedule(Schedule schedule, std::function<void()> handler) {
    auto& service = platform::TimerService::shared();
    double seconds = schedule.seconds();
    if (schedule.kind() == Schedule::Kind::at) {
        // A date turns into a delay from the service's wall clock: 90 seconds ahead gives 90,
        // while 5 seconds ago gives -5, which the clamp below raises to 0.
        seconds = std::chrono::duration<double>(schedule.date() - service.wallNow()).count();
    }
    if (!std::isfinite(seconds) || (schedule.kind() == Schedule::Kind::every && seconds <= 0)) {
        platform::fatal("Scheduler given an unusable interval of " + std::to_string(seconds) + " seconds");
    }
    const auto delay = platform::dispatchDuration(std::max(seconds, 0.0));
    std::optional<platform::DispatchDuration> interval;
    if (schedule.kind() == Schedule::Kind::every) interval = delay;
    // The block holds the scheduler weakly, and the handle cancels the timer with the scheduler.
    auto timer = service.schedule(delay, interval, callingQueue_, [weak = weak_from_this()] {
        if (const auto scheduler = weak.lock()) scheduler->timerFire();
    });
    // Declared outside the locked block so that the old timer and handler are destroyed after the
    // mutex is released: whatever their destruction runs may then use this scheduler again.
    platform::TimerHandle previous;
    std::function<void()> previousHandler;
    {
        std::lock_guard lock(mutex_);
        previousHandler = std::exchange(callingHandler_, std::move(handler));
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

void Scheduler::timerFire() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the call happens without the lock; a handler may therefore reschedule or
        // stop its own scheduler.
        handler = callingHandler_;
    }
    if (handler) handler();
}

}  // namespace parlon
