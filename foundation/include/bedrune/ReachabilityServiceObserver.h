#pragma once

#include <memory>

namespace bedrune {

class ReachabilityServiceReportable;

// Hears whether the default network path is satisfied, each time the path changes.
class ReachabilityServiceObserver {
public:
    virtual ~ReachabilityServiceObserver() = default;

    virtual void reachabilityService(const std::shared_ptr<ReachabilityServiceReportable>& service,
                                     bool didUpdateReachability) = 0;
};

}  // namespace bedrune
