#pragma once

#include <vector>

#include "parlon/Event.h"
#include "parlon/EventsMonitoring.h"

namespace parlon {

// Hears the events of one poll (never an empty list), on the thread where the answer arrived,
// before they are acknowledged.
class EventsObserver {
public:
    virtual ~EventsObserver() = default;

    virtual void eventsMonitor(EventsMonitoring& monitor, const std::vector<Event>& events) = 0;
};

}  // namespace parlon
