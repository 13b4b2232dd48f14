#pragma once

#include "tessary/Observer.h"

namespace haltren {

class KillSwitchMonitoring;

// Told when the kill switch went on or off, and at every re-check while it is on.
class KillSwitchObserver : public virtual tessary::Observer {
public:
    virtual void killSwitchDidEnable(KillSwitchMonitoring& module) = 0;
    virtual void killSwitchDidDisable(KillSwitchMonitoring& module) = 0;
    // The helper could not put the block in place that was asked for (its table was refused, or
    // the helper could not be reached): whatever was in force before still is, and nothing more.
    virtual void killSwitchDidFailToEnable(KillSwitchMonitoring&) {}
};

}  // namespace haltren
