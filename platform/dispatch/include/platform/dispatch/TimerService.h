#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchTime.h"
#include "platform/dispatch/TimerHandle.h"

namespace platform {

class DispatchQueue;
class VirtualClock;

// The one source of delays in the process. Each timer posts its block to its queue when due;
// with a VirtualClock installed, timers fire only when that clock advances.
class TimerService {
public:
    static TimerService& shared();

    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    const Clock& clock() const;
    std::chrono::steady_clock::time_point now() const;
    std::chrono::system_clock::time_point wallNow() const;

    // Fires once after `after`, then every `interval` if one is given, until the handle goes.
    TimerHandle schedule(DispatchDuration after, std::optional<DispatchDuration> interval,
                         std::shared_ptr<DispatchQueue> queue, std::function<void()> block);
    // A one-shot timer that nothing cancels (asyncAfter).
    void scheduleOnce(DispatchDuration after, std::shared_ptr<DispatchQueue> queue,
                      std::function<void()> block);

    // Installing a clock while timers are pending is a fatal stop; null restores the real one.
    void installVirtualClock(VirtualClock* clock);
    // Moves a virtual clock, firing the timers due on the way when it is the installed one.
    void advance(VirtualClock& clock, DispatchDuration by);
    void cancel(const std::shared_ptr<detail::TimerEntry>& entry);

private:
    using Deadline = std::chrono::steady_clock::time_point;

    TimerService();
    std::shared_ptr<detail::TimerEntry> add(DispatchDuration after, std::optional<DispatchDuration> interval,
                                            std::shared_ptr<DispatchQueue> queue,
                                            std::function<void()> block);
    void insert(const std::shared_ptr<detail::TimerEntry>& entry);
    std::shared_ptr<detail::TimerEntry> takeFirst(Deadline now, bool skipMissed);
    void fire(const std::shared_ptr<detail::TimerEntry>& entry);
    void runRealTime();

    std::atomic<const Clock*> clock_;
    const Clock* const realClock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Deadline, std::shared_ptr<detail::TimerEntry>> timers_;
};

}  // namespace platform
