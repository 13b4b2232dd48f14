/*
 * Builds the two back-ends as pairs of closures that share ownership of their client. The report
 * client gets an event's name and payload unchanged. The usage client first gets a connection
 * counter for engine events, then the event, with the two main-screen events merged under one
 * name. Its start also sends the cohort numbers worked out from the current local date.
 */
#include "tavrin/Analyzers.h"

#include <ctime>

#include "facetta/CoreEvent.h"
#include "platform/dispatch/TimerService.h"
#include "platform/reports/ReportClient.h"
#include "platform/usage/UsageClient.h"
#include "tavrin/EngineAnalyticEvent.h"

namespace tavrin {
namespace {

constexpr std::chrono::seconds kUsageUploadPeriod{5};

// Connection successes and failures are counted before the event itself is logged.
void countConnection(platform::UsageClient& client, const facetta::AnalyticEvent& event) {
    // The cast succeeds only for events the sink wrapped from the engine; interface events leave
    // the counters alone.
    const auto* engineEvent = dynamic_cast<const EngineAnalyticEvent*>(&event);
    if (!engineEvent) return;
    const bool failed = engineEvent->engineEvent().kind == tessary::EngineEvent::Kind::connectionFailure;
    client.identify({.add = {{failed ? "vpn_connect_fail" : "vpn_connect_success", 1}}});
}

}  // namespace

Analyzer makeReportClientAnalyzer(std::shared_ptr<platform::ReportClient> client) {
    return Analyzer{
        .start =
            [client](std::function<void()> completion) {
                client->startAnalytics();
                // Ready is reported as soon as the call returns, without waiting for any upload.
                if (completion) completion();
            },
        .send =
            [client](const facetta::AnalyticEvent& event) {
                client->trackEvent(event.name(), event.payload());
            },
    };
}

Analyzer makeUsageAnalyzer(std::shared_ptr<platform::UsageClient> client, std::string usageAnalyticsKey,
                           std::string deviceId) {
    return Analyzer{
        .start =
            [client, usageAnalyticsKey, deviceId](std::function<void()> completion) {
                client->setTrackingSessionEvents(true);
                client->setEventUploadPeriod(kUsageUploadPeriod);
                client->initialize(usageAnalyticsKey);
                client->setDeviceId(deviceId);
                client->identify({.setOnce = cohortProperties(platform::TimerService::shared().wallNow())});
                if (completion) completion();
            },
        .send =
            [client](const facetta::AnalyticEvent& event) {
                countConnection(*client, event);
                std::string name = event.name();
                auto payload = event.payload();
                // Both main-screen events are logged under the name of mainScreenShown;
                // "enterType" alone tells a first showing from a return, and replaces an entry of
                // that key.
                const auto* coreEvent = dynamic_cast<const facetta::CoreEvent*>(&event);
                if (coreEvent && *coreEvent == facetta::CoreEvent::mainScreenShown()) {
                    // An event may carry no payload, and the map must exist before a key is
                    // written to it.
                    if (!payload) payload.emplace();
                    (*payload)["enterType"] = "return";
                } else if (coreEvent && *coreEvent == facetta::CoreEvent::mainScreenShownInitial()) {
                    name = facetta::CoreEvent::mainScreenShown().name();
                    if (!payload) payload.emplace();
                    (*payload)["enterType"] = "initial";
                }
                client->logEvent(std::move(name), std::move(payload));
            },
    };
}

std::vector<std::pair<std::string, std::int64_t>> cohortProperties(
    std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // Zeros mark a failed conversion: real ordinals start at 1.
    if (::localtime_r(&seconds, &local) == nullptr)
        return {{"cohort_d", 0}, {"cohort_w", 0}, {"cohort_m", 0}};
    // The weekday of January 1, Sunday being 0, found by stepping back from today; the added 7
    // keeps the remainder from being negative. On Sunday, January 4, tm_wday is 0 and tm_yday 3,
    // which gives 4, a Thursday. The week is then (3 + 4) / 7 + 1 = 2, while the Saturday before
    // gives (2 + 4) / 7 + 1 = 1.
    const int firstWeekday = ((local.tm_wday - local.tm_yday % 7) % 7 + 7) % 7;
    return {{"cohort_d", local.tm_yday + 1},
            {"cohort_w", (local.tm_yday + firstWeekday) / 7 + 1},
            {"cohort_m", local.tm_mon + 1}};
}

}  // namespace tavrin
