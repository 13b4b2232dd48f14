#pragma once

#include <string>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace sorvex::V2RaySettings {

// The local domain-socket transport ("dsSettings"): the socket's file-system path.
struct DomainSocket {
    std::string path{};

    static DomainSocket decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings
