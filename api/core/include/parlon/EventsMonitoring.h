#pragma once

namespace parlon {

// The events monitor as its observers see it.
class EventsMonitoring {
public:
    virtual ~EventsMonitoring() = default;
};

}  // namespace parlon
