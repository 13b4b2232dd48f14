/*
 * Fills the analytics sink with its back-ends on construction and moves the blocking start off the
 * caller's thread.
 */
#include "tavrin/AnalyticsConfigurator.h"

#include "platform/dispatch/DispatchQueue.h"
#include "tavrin/AnalyticsManager.h"
#include "tavrin/Analyzers.h"

namespace tavrin {

AnalyticsConfigurator::AnalyticsConfigurator(std::shared_ptr<AnalyticsManager> manager,
                                             std::shared_ptr<platform::ReportClient> reportClient,
                                             std::shared_ptr<platform::UsageClient> usageClient,
                                             std::string usageAnalyticsKey, std::string deviceId)
    : manager_(std::move(manager)) {
    // Spares building analyzers that would be dropped; setup checks again under its lock, so two
    // constructors racing here still leave one list.
    if (!manager_->managers().empty()) return;
    manager_->setup(
        {makeReportClientAnalyzer(std::move(reportClient)),
         makeUsageAnalyzer(std::move(usageClient), std::move(usageAnalyticsKey), std::move(deviceId))});
}

// The block holds the sink itself, so the configurator may be gone before it runs.
void AnalyticsConfigurator::start(std::function<void()> completion) const {
    platform::DispatchQueue::global()->async(
        [manager = manager_, completion = std::move(completion)] { manager->start(completion); });
}

}  // namespace tavrin
