#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/dispatch/TimerService.h"

namespace timingtests {

// A block that ran: its tag and the virtual time it ran at, in milliseconds from the start.
struct TimedRun {
    std::string tag;
    long long atMs;
    bool operator==(const TimedRun&) const = default;
};

inline void PrintTo(const TimedRun& run, std::ostream* out) { *out << run.tag << "@" << run.atMs; }

// A virtual clock and a serial queue for scripts of timed calls. The clock moves a millisecond
// at a time, and the queue runs everything due before the next step, so each block records the
// exact virtual time it came due.
class VirtualTimeline {
public:
    VirtualTimeline()
        : queue_(platform::DispatchQueue::serial("test.timeline")),
          start_(platform::TimerService::shared().now()) {}

    const std::shared_ptr<platform::DispatchQueue>& queue() const { return queue_; }

    long long nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(platform::TimerService::shared().now() -
                                                                     start_)
            .count();
    }

    void record(std::string tag) {
        const auto at = nowMs();
        std::lock_guard lock(mutex_);
        runs_.push_back(TimedRun{std::move(tag), at});
    }

    std::function<void()> recorder(std::string tag) {
        return [this, tag = std::move(tag)] { record(tag); };
    }

    // Lets the queue run what has been queued so far, and what those blocks queue in turn (a
    // window's end queues the block it runs) a few hops deep.
    void settle() {
        for (int hop = 0; hop < 4; ++hop) queue_->sync([] {});
    }

    // Moves the clock to `ms` after the start, settling the queue at every millisecond.
    void advanceTo(long long ms) {
        settle();
        while (nowMs() < ms) {
            clock_.advance(std::chrono::milliseconds(1));
            settle();
        }
    }

    // Moves the clock without letting the queue catch up.
    void advanceClock(std::chrono::milliseconds by) { clock_.advance(by); }

    std::vector<TimedRun> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    platform::ScopedVirtualClock clock_;  // installed before the start is read
    const std::shared_ptr<platform::DispatchQueue> queue_;
    const std::chrono::steady_clock::time_point start_;
    mutable std::mutex mutex_;
    std::vector<TimedRun> runs_;
};

// One timed call of a script: at `atMs`, do something tagged `tag`.
struct Call {
    long long atMs;
    std::string tag;
};

}  // namespace timingtests
