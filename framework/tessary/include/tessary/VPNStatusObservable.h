#pragma once

#include <functional>

#include "tessary/VPNStatus.h"
#include "tessary/VPNStatusObservee.h"

namespace tessary {

// A VPN back-end's status as its users see it.
class VPNStatusObservable : public VPNStatusObservee {
public:
    // Runs the closure once, at the next report of that status, and then forgets it. The
    // parameters are those of bedrune::Callbackable<VPNStatus>::on, so that a back-end that is
    // both overrides one function for the two.
    virtual void on(const VPNStatus& status, std::function<void()> closure) = 0;
    // Reports the current status to the observers at once.
    virtual void indicateStatus() = 0;
    virtual void removeAllObservers() = 0;
};

}  // namespace tessary
