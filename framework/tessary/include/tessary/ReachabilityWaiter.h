#pragma once

#include <chrono>
#include <functional>

namespace tessary {

// Holds the calling thread until the network is reachable: a check, and while it fails a
// pause of `recheckInMs` before the next, at most `times` checks in all and no pause after the
// last. Gives no result; the caller goes on either way.
class ReachabilityWaiter {
public:
    // Where the checks and pauses come from. The default asks Bedrune's reachability of the
    // zero address (an up, non-loopback interface with a default route) and pauses as a
    // blocking wait of the dispatch pool, which grows meanwhile.
    struct Probe {
        std::function<bool()> isReachable;
        std::function<void(std::chrono::milliseconds)> pause;
    };

    static void wait(int times, int recheckInMs);
    static void wait(int times, int recheckInMs, const Probe& probe);

    static Probe defaultProbe();
    // Replaces the probe that `wait(times, recheckInMs)` uses, process-wide (tests of callers);
    // gives back the one it replaced.
    static Probe replaceProbe(Probe probe);
};

}  // namespace tessary
