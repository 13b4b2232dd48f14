#pragma once

#include <optional>
#include <string>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/HTTPHeaders.h"

namespace sorvex::V2RaySettings {

// The web-socket transport ("wsSettings"). The core of this platform refuses "headers" in this
// list form; the writer of the proxy document never sets them.
struct WebSocket {
    std::string path{};
    std::optional<HTTPHeaders> headers{};

    static WebSocket decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings
