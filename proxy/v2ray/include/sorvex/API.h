/*
 * Models the core's "api" section as a plain value made of a tag and a list of services. The table
 * at the end ties each service to its JSON text; it stands after the namespace closes because it
 * specializes a template for an enum that must be declared first.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// The core's control interface ("api"): the tag its traffic is routed under and the services on.
struct API {
    enum class Service { handlerService, loggerService, statsService };

    std::string tag{};
    std::vector<Service> services{};

    static API decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::API::Service> {
    using Service = API::Service;
    static constexpr std::string_view kTypeName = "Service";
    // The texts start with a capital letter and the enumerators do not, so statsService pairs with
    // "StatsService"; a new service needs its own entry here.
    static constexpr std::array kCases{Case{Service::handlerService, "HandlerService"},
                                       Case{Service::loggerService, "LoggerService"},
                                       Case{Service::statsService, "StatsService"}};
};
