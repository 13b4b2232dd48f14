/*
 * Keeps timers in a table ordered by deadline and hands their blocks to dispatch queues when they
 * fall due. With the real clock installed, a detached thread sleeps until the earliest deadline;
 * with a virtual one that thread stays idle and advance fires the timers in the caller's thread.
 * Both take the timer off through takeFirst under the mutex and call fire with it released. The
 * mutex guards the table and the deadlines, while the cancelled flag is atomic because queued
 * blocks read it without the lock.
 */
#include "platform/dispatch/TimerService.h"

#include <algorithm>
#include <string>
#include <thread>

#include "RealClock.h"
#include "TimedWait.h"
#include "TimerEntry.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/VirtualClock.h"
#include "platform/error/Fatal.h"

namespace platform {

TimerService& TimerService::shared() {
    // Never destroyed: its thread may be parked in a wait when the process ends.
    static auto* service = new TimerService;
    return *service;
}

TimerService::TimerService() : clock_(nullptr), realClock_(new detail::RealClock) {
    // Must be set before the thread starts, as the thread compares the two pointers to learn
    // whether it is in charge.
    clock_.store(realClock_);
    std::thread([this] { runRealTime(); }).detach();
}

const Clock& TimerService::clock() const { return *clock_.load(); }

std::chrono::steady_clock::time_point TimerService::now() const { return clock().monotonicNow(); }

std::chrono::system_clock::time_point TimerService::wallNow() const { return clock().wallNow(); }

TimerHandle TimerService::schedule(DispatchDuration after, std::optional<DispatchDuration> interval,
                                   std::shared_ptr<DispatchQueue> queue, std::function<void()> block) {
    return TimerHandle(add(after, interval, std::move(queue), std::move(block)));
}

void TimerService::scheduleOnce(DispatchDuration after, std::shared_ptr<DispatchQueue> queue,
                                std::function<void()> block) {
    add(after, std::nullopt, std::move(queue), std::move(block));
}

std::shared_ptr<detail::TimerEntry> TimerService::add(DispatchDuration after,
                                                      std::optional<DispatchDuration> interval,
                                                      std::shared_ptr<DispatchQueue> queue,
                                                      std::function<void()> block) {
    // A zero interval would put the timer back at the same deadline, and advance would never get
    // past it.
    if (interval && *interval <= DispatchDuration::zero()) {
        fatal("TimerService: a repeating timer needs a positive interval");
    }
    auto entry = std::make_shared<detail::TimerEntry>();
    entry->interval = interval;
    entry->queue = std::move(queue);
    entry->block = std::move(block);
    std::lock_guard lock(mutex_);
    // The clock is read under the mutex, so it cannot be swapped between this reading and the
    // insert. A negative delay counts as zero.
    entry->deadline =
        detail::saturatingAdd(clock().monotonicNow(), std::max(after, DispatchDuration::zero()));
    insert(entry);
    // The new timer may be earlier than the one the thread sleeps for.
    changed_.notify_all();
    return entry;
}

void TimerService::insert(const std::shared_ptr<detail::TimerEntry>& entry) {
    entry->scheduled = true;
    timers_.emplace(entry->deadline, entry);  // after equal deadlines: first scheduled, first fired
}

void TimerService::cancel(const std::shared_ptr<detail::TimerEntry>& entry) {
    // Set before the table is searched, so a block already handed to its queue sees it and does
    // nothing. A block that is already running is not stopped.
    entry->cancelled = true;
    std::lock_guard lock(mutex_);
    if (!entry->scheduled) return;
    // Timers can share a deadline, so the entry itself is compared. The thread is not woken: at
    // the old deadline it finds nothing due and sleeps again.
    auto [first, last] = timers_.equal_range(entry->deadline);
    for (auto it = first; it != last; ++it) {
        if (it->second == entry) {
            timers_.erase(it);
            break;
        }
    }
    entry->scheduled = false;
}

void TimerService::fire(const std::shared_ptr<detail::TimerEntry>& entry) {
    if (entry->interval) {
        // A repeating entry keeps its block for later periods, so the queued work goes through the
        // entry. The cancelled flag is read when the work runs, not when it is queued.
        entry->queue->async([entry] {
            if (!entry->cancelled) entry->block();
        });
        return;
    }
    // A one-shot block leaves the entry, so what it holds goes once it ran.
    entry->queue->async([entry, block = std::move(entry->block)] {
        if (!entry->cancelled) block();
    });
}

// Takes the earliest timer off the table, putting a repeating one back at its next deadline.
// Called with the mutex held.
std::shared_ptr<detail::TimerEntry> TimerService::takeFirst(Deadline now, bool skipMissed) {
    // The table must not be empty. The shared_ptr copy keeps the entry alive across the erase.
    auto first = timers_.begin();
    auto entry = first->second;
    timers_.erase(first);
    if (!entry->interval) {
        entry->scheduled = false;
        return entry;
    }
    // Counted from the old deadline, so small delays do not add up: a 10 ms timer due at 100 and
    // taken at 103 is next due at 110. Taken at 135 with skipMissed, 110 has passed and the next
    // is 145.
    entry->deadline = detail::saturatingAdd(entry->deadline, *entry->interval);
    // A late real-time timer fires once for the periods it missed.
    if (skipMissed && entry->deadline <= now) entry->deadline = detail::saturatingAdd(now, *entry->interval);
    if (entry->deadline == Deadline::max()) {
        entry->scheduled = false;  // no next period within the clock's range
        return entry;
    }
    insert(entry);
    return entry;
}

void TimerService::runRealTime() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The waits need no predicate, since each wake-up returns to the top and looks at the
        // clock and the table afresh.
        if (clock_.load() != realClock_ || timers_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto now = realClock_->monotonicNow();
        auto due = timers_.begin()->first;
        if (due > now) {
            changed_.wait_until(lock, due);
            continue;
        }
        auto entry = takeFirst(now, true);
        // The mutex is released for the hand-over, so code it reaches can schedule or cancel
        // timers.
        lock.unlock();
        fire(entry);
        lock.lock();
    }
}

void TimerService::installVirtualClock(VirtualClock* virtualClock) {
    std::unique_lock lock(mutex_);
    if (virtualClock != nullptr) {
        // Pending deadlines were counted on the real clock and would mean nothing certain under
        // another one, so the table has to be empty.
        if (!timers_.empty()) {
            auto pending = std::to_string(timers_.size());
            lock.unlock();
            fatal("ScopedVirtualClock installed while " + pending + " timers are pending");
        }
        if (clock_.load() != realClock_) {
            lock.unlock();
            fatal("ScopedVirtualClock installed while another virtual clock is installed");
        }
        clock_.store(virtualClock);
    } else {
        clock_.store(realClock_);
    }
    // Wakes the thread to see which clock is now installed.
    changed_.notify_all();
}

void TimerService::advance(VirtualClock& virtualClock, DispatchDuration by) {
    std::unique_lock lock(mutex_);
    const auto target =
        detail::saturatingAdd(virtualClock.monotonicNow(), std::max(by, DispatchDuration::zero()));
    // A virtual clock that is not installed only moves its time and fires nothing.
    if (clock_.load() == &virtualClock) {
        // The table is read anew each round, so a repeating timer fires for every period: with a
        // 10 ms interval, an advance of 35 fires at 10, 20 and 30, and the clock ends at 35. A
        // deadline equal to the target also fires.
        while (!timers_.empty() && timers_.begin()->first <= target) {
            // Each timer sees the clock at its own deadline.
            virtualClock.setMonotonic(std::max(timers_.begin()->first, virtualClock.monotonicNow()));
            auto entry = takeFirst(target, false);
            lock.unlock();
            fire(entry);
            lock.lock();
        }
    }
    virtualClock.setMonotonic(target);
}

}  // namespace platform
