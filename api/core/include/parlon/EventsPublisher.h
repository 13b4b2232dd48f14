#pragma once

#include <memory>

namespace parlon {

class EventsMonitor;

// The monitor of the backend's events, where their observers register; none when the program
// asked for no events.
class EventsPublisher {
public:
    virtual ~EventsPublisher() = default;

    virtual std::shared_ptr<EventsMonitor> eventsMonitor() const = 0;
};

}  // namespace parlon
