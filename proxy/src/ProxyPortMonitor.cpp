/*
 * Checks at an interval whether a core holds a given port and passes the answer to a handler. The
 * timing comes from a scheduler set from outside; without one, starting only records the port.
 * Port, handler and scheduler share one mutex, which is released before any of them is put to use.
 */
#include "sorvex/ProxyPortMonitor.h"

#include <utility>

#include "platform/dispatch/DispatchQueue.h"
#include "sorvex/ProxyPortSearch.h"
#include "tessary/Schedule.h"
#include "tessary/Scheduler.h"

namespace sorvex {

std::uint16_t ProxyPortMonitor::monitoringPort() const {
    std::lock_guard lock(mutex_);
    return monitoringPort_;
}

void ProxyPortMonitor::setStatusHandler(StatusHandler handler) {
    std::lock_guard lock(mutex_);
    statusHandler_ = std::move(handler);
}

std::shared_ptr<tessary::Scheduler> ProxyPortMonitor::scheduler() const {
    std::lock_guard lock(mutex_);
    return scheduler_;
}

void ProxyPortMonitor::setScheduler(std::shared_ptr<tessary::Scheduler> scheduler) {
    std::lock_guard lock(mutex_);
    scheduler_ = std::move(scheduler);
}

// An earlier schedule is stopped first, so starting again with another port does not leave two
// checks running.
void ProxyPortMonitor::startMonitoring(std::uint16_t port) {
    std::shared_ptr<tessary::Scheduler> scheduler;
    {
        std::lock_guard lock(mutex_);
        monitoringPort_ = port;
        scheduler = scheduler_;
    }
    if (!scheduler) return;
    scheduler->stop();
    const std::weak_ptr<ProxyPortMonitor> weakSelf = weak_from_this();
    scheduler->schedule(tessary::Schedule::repeating(kCheckInterval), [weakSelf] {
        // Moved to the global queue so that going through sockets and processes does not hold up
        // the scheduler's own callback.
        platform::DispatchQueue::global()->async([weakSelf] {
            if (const auto self = weakSelf.lock()) self->check();
        });
    });
}

// Gives the scheduler up as well as stopping it: another must be set before startMonitoring has an
// effect again. A second call finds none and does nothing.
void ProxyPortMonitor::stopMonitoring() {
    std::shared_ptr<tessary::Scheduler> scheduler;
    {
        std::lock_guard lock(mutex_);
        scheduler = std::exchange(scheduler_, nullptr);
    }
    if (scheduler) scheduler->stop();
}

void ProxyPortMonitor::check() {
    const auto lookup = lookUpPort(monitoringPort());
    StatusHandler handler;
    {
        std::lock_guard lock(mutex_);
        // Copied so that it runs without the lock. The module's handler can lead back into
        // stopMonitoring, which takes the same mutex.
        handler = statusHandler_;
    }
    if (handler) handler(lookup.isCoreHolding);
}

}  // namespace sorvex
