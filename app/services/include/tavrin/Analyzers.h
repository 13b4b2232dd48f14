#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tavrin/Analyzer.h"

namespace platform {
class ReportClient;
class UsageClient;
}  // namespace platform

namespace tavrin {

// The event tracking of the crash-and-usage report client.
Analyzer makeReportClientAnalyzer(std::shared_ptr<platform::ReportClient> client);

// The usage-analytics client, with the cohort and connection counters as user properties.
Analyzer makeUsageAnalyzer(std::shared_ptr<platform::UsageClient> client, std::string usageAnalyticsKey,
                           std::string deviceId);

// "cohort_d", "cohort_w" and "cohort_m": the ordinals of the day, the week (weeks start on
// Sunday; the first holds January 1) and the month within the year, in local time.
std::vector<std::pair<std::string, std::int64_t>> cohortProperties(std::chrono::system_clock::time_point now);

}  // namespace tavrin
