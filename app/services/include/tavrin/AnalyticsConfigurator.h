#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {
class ReportClient;
class UsageClient;
}  // namespace platform

namespace tavrin {

class AnalyticsManager;

// Gives the analytics sink its two back-ends, the report client's event tracking and the
// usage-analytics client, and starts them at launch.
class AnalyticsConfigurator {
public:
    // The sink keeps the back-ends it has: a second configurator adds nothing.
    AnalyticsConfigurator(std::shared_ptr<AnalyticsManager> manager,
                          std::shared_ptr<platform::ReportClient> reportClient,
                          std::shared_ptr<platform::UsageClient> usageClient, std::string usageAnalyticsKey,
                          std::string deviceId);

    // Starts the back-ends on the global queue and calls the completion there, once all are ready
    // or the start's bound has passed.
    void start(std::function<void()> completion) const;

private:
    std::shared_ptr<AnalyticsManager> manager_;
};

}  // namespace tavrin
