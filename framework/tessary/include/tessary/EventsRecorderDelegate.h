/*
 * Receives engine events through record(); the virtual destructor allows deletion through this
 * base.
 */
#pragma once

#include "tessary/EngineEvent.h"

namespace tessary {

class EventsRecorderDelegate {
public:
    virtual ~EventsRecorderDelegate() = default;

    virtual void record(const EngineEvent& event) = 0;
};

}  // namespace tessary
