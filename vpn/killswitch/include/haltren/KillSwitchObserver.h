#pragma once

#include "tessary/Observer.h"

namespace haltren {

class KillSwitchMonitoring;

// Told when the kill switch went on or off, and at every re-check while it is on.
class KillSwitchObserver : public virtual tessary::Observer {
public:
    virtual void killSwitchDidEnable(KillSwitchMonitoring& module) = 0;
    virtual void killSwitchDidDisable(KillSwitchMonitoring& module) = 0;
};

}  // namespace haltren
