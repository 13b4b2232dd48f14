#pragma once

#include "tessary/ApplicationState.h"
#include "tessary/Observer.h"

namespace tavrin {

// Hears the availability communicator; only observers that are also APIAvailabilityObserver are
// told anything.
class AvailabilityCommunicatorObserver : public virtual tessary::Observer {};

class APIAvailabilityObserver {
public:
    virtual ~APIAvailabilityObserver() = default;
    virtual void applicationStateDidChange(tessary::ApplicationState state) = 0;
};

}  // namespace tavrin
