#pragma once

#include <string>
#include <vector>

#include "parlon/AccessCompletion.h"
#include "parlon/AnalyticsEndpoint.h"
#include "parlon/AnalyticsEvent.h"
#include "parlon/RequestId.h"

namespace parlon {

// Sends one product event with its properties to the analytics host.
class AnalyticsEngine {
public:
    virtual ~AnalyticsEngine() = default;

    virtual RequestId sendEvent(AnalyticsEvent event, const AnalyticsProperties& eventProperties,
                                const AnalyticsProperties& userProperties,
                                AccessCompletion<std::vector<std::string>> completion) = 0;
};

}  // namespace parlon
