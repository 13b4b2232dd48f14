#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/TimerHandle.h"

namespace platform {
class DispatchQueue;
}

namespace parlon {

// Runs one handler on its calling queue at a moment, after a delay or repeatedly, through the
// process's timer service (a virtual clock moves it in tests). One timer at a time: a new
// schedule replaces the pending one; `stop` and the end of the scheduler cancel it, a firing
// already queued included, so a timer never reaches a scheduler that is gone.
class Scheduler : public std::enable_shared_from_this<Scheduler> {
    struct Private {
        explicit Private() = default;
    };

public:
    // When the handler runs.
    class Schedule {
    public:
        enum class Kind : std::uint8_t { at, after, every };

        // Once, at that moment of the wall clock; a moment past runs at once.
        static Schedule at(std::chrono::system_clock::time_point date) { return {Kind::at, 0, date}; }
        // Once, after that many seconds.
        static Schedule after(double seconds) { return {Kind::after, seconds, {}}; }
        // Repeatedly, every that many seconds (positive).
        static Schedule every(double seconds) { return {Kind::every, seconds, {}}; }

        Kind kind() const { return kind_; }
        double seconds() const { return seconds_; }
        std::chrono::system_clock::time_point date() const { return date_; }

    private:
        Schedule(Kind kind, double seconds, std::chrono::system_clock::time_point date)
            : kind_(kind), seconds_(seconds), date_(date) {}

        Kind kind_;
        double seconds_;
        std::chrono::system_clock::time_point date_;
    };

    // A null queue is a programming error.
    static std::shared_ptr<Scheduler> create(std::shared_ptr<platform::DispatchQueue> callingQueue);

    Scheduler(Private, std::shared_ptr<platform::DispatchQueue> callingQueue);
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    const std::shared_ptr<platform::DispatchQueue>& callingQueue() const { return callingQueue_; }

    // Replaces the handler and the pending timer. A delay that is not a finite number, or a
    // repetition that is not positive, is a programming error.
    void schedule(Schedule schedule, std::function<void()> handler);
    void stop();

private:
    // On the calling queue, when the timer fires.
    void timerFire();

    const std::shared_ptr<platform::DispatchQueue> callingQueue_;
    std::mutex mutex_;
    std::function<void()> callingHandler_;
    platform::TimerHandle timer_;
};

}  // namespace parlon
