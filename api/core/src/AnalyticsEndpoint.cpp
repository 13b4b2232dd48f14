/*
 * Builds the headers and the JSON body for one analytics event, with user and event properties as
 * nested objects.
 */
#include "parlon/AnalyticsEndpoint.h"

namespace parlon {

namespace {

nlohmann::json jsonObject(const AnalyticsProperties& properties) {
    auto object = nlohmann::json::object();
    for (const auto& [key, value] : properties) object[key] = value;
    return object;
}

}  // namespace

std::optional<codrel::TextDictionary> AnalyticsEndpoint::headers() const {
    return codrel::TextDictionary{{"Accept-Language", "en-US,en;"}};
}

std::optional<nlohmann::json> AnalyticsEndpoint::bodyParameters() const {
    auto body = nlohmann::json::object();
    body["event_type"] = std::string(rawValue(event));
    body["user_properties"] = jsonObject(userProperties);
    body["event_properties"] = jsonObject(eventProperties);
    // Device entries go in last and at the top level, so one named like a key set above replaces
    // it.
    for (const auto& [key, value] : deviceProperties) body[key] = value;
    return body;
}

}  // namespace parlon
