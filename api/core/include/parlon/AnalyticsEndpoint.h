#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "codrel/EndPoint.h"
#include "parlon/AnalyticsEvent.h"

namespace parlon {

// Event or user properties: any JSON values by name.
using AnalyticsProperties = std::map<std::string, nlohmann::json>;

// One analytics event: POST "/" on the analytics host with "Accept-Language: en-US,en;" and a
// JSON body of "event_type", "user_properties" and "event_properties", then the device's
// properties at the top level (a device key replaces an event key of the same name).
struct AnalyticsEndpoint final : codrel::EndPoint {
    AnalyticsEvent event{};
    AnalyticsProperties eventProperties;
    AnalyticsProperties userProperties;
    codrel::TextDictionary deviceProperties;

    AnalyticsEndpoint() = default;
    AnalyticsEndpoint(AnalyticsEvent event, AnalyticsProperties eventProperties, AnalyticsProperties userProperties,
                      codrel::TextDictionary deviceProperties)
        : event(event),
          eventProperties(std::move(eventProperties)),
          userProperties(std::move(userProperties)),
          deviceProperties(std::move(deviceProperties)) {}

    std::optional<std::string> path() const override { return "/"; }
    codrel::HTTPMethod method() const override { return codrel::HTTPMethod::post; }
    std::optional<codrel::TextDictionary> headers() const override;
    std::optional<nlohmann::json> bodyParameters() const override;
};

}  // namespace parlon
