#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/TimerHandle.h"
#include "tessary/Schedule.h"

namespace platform {
class DispatchQueue;
}

namespace tessary {

// Runs a handler on the calling queue once or repeatedly, through the process's timer service
// (so a virtual clock moves it). A new schedule replaces the running one; `stop`, and the end
// of the scheduler, cancel it, including a tick already queued but not yet run.
class Scheduler {
    struct Private {
        explicit Private() = default;
    };

public:
    // A null queue is a programming error.
    static std::shared_ptr<Scheduler> create(std::shared_ptr<platform::DispatchQueue> callingQueue);

    Scheduler(Private, std::shared_ptr<platform::DispatchQueue> callingQueue);
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // A repeating schedule needs a positive, finite interval; a once schedule a finite delay
    // (a negative one runs at once). Anything else is a programming error.
    void schedule(Schedule schedule, std::function<void()> handler);
    void stop();

private:
    const std::shared_ptr<platform::DispatchQueue> callingQueue_;
    std::mutex mutex_;
    platform::TimerHandle timer_;
};

}  // namespace tessary
