#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "testbed/Recorder.h"
#include "tessary/ReachabilityWaiter.h"

namespace conduxa::testing {

// Replaces the reachability check for one test: answers `reachable` at once, records the thread
// of each check, and never pauses; the previous probe comes back afterwards.
class ScriptedReachability {
public:
    ScriptedReachability()
        : previous_(tessary::ReachabilityWaiter::replaceProbe(
              {.isReachable =
                   [this] {
                       checks.record(std::this_thread::get_id());
                       return reachable.load();
                   },
               .pause = [](std::chrono::milliseconds) {}})) {}
    ~ScriptedReachability() { tessary::ReachabilityWaiter::replaceProbe(previous_); }
    ScriptedReachability(const ScriptedReachability&) = delete;
    ScriptedReachability& operator=(const ScriptedReachability&) = delete;

    std::atomic<bool> reachable = true;
    testbed::Recorder<std::thread::id> checks;

private:
    tessary::ReachabilityWaiter::Probe previous_;
};

}  // namespace conduxa::testing
