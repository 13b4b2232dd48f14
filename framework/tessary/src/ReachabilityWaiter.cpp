/*
 * Blocks the caller until the network is reachable or the given number of checks is used up,
 * without telling which. The check and the pause come from a process-wide probe that can be
 * replaced.
 */
#include "tessary/ReachabilityWaiter.h"

#include <mutex>
#include <utility>

#include "bedrune/Reachability.h"
#include "platform/dispatch/DispatchSemaphore.h"

namespace tessary {

namespace {

std::mutex probeMutex;

ReachabilityWaiter::Probe& installedProbe() {
    static ReachabilityWaiter::Probe probe = ReachabilityWaiter::defaultProbe();
    return probe;
}

}  // namespace

ReachabilityWaiter::Probe ReachabilityWaiter::defaultProbe() {
    return Probe{[] {
                     auto reachability = bedrune::Reachability::create();
                     // If the reachability object cannot be made, the network counts as
                     // unreachable.
                     return reachability && (*reachability)->isReachable();
                 },
                 [](std::chrono::milliseconds pause) {
                     // Never signalled: the wait is the pause, counted by the pool as blocking.
                     platform::DispatchSemaphore::create(0)->wait(pause);
                 }};
}

ReachabilityWaiter::Probe ReachabilityWaiter::replaceProbe(Probe probe) {
    std::lock_guard lock(probeMutex);
    return std::exchange(installedProbe(), std::move(probe));
}

void ReachabilityWaiter::wait(int times, int recheckInMs) {
    Probe probe;
    {
        std::lock_guard lock(probeMutex);
        // Copied, so that the mutex is not held through the pauses and replaceProbe() need not
        // wait for them.
        probe = installedProbe();
    }
    wait(times, recheckInMs, probe);
}

void ReachabilityWaiter::wait(int times, int recheckInMs, const Probe& probe) {
    for (int check = 1; check <= times; ++check) {
        if (probe.isReachable()) return;
        // No pause follows the last check: 3 times at 500 ms means at most 1000 ms of pauses. With
        // `times` at 0 or below nothing is checked.
        if (check < times) probe.pause(std::chrono::milliseconds(recheckInMs));
    }
}

}  // namespace tessary
