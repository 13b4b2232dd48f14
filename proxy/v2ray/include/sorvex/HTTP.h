#pragma once

#include <string>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace sorvex::V2RaySettings {

// The HTTP/2 transport ("httpSettings"); "host" is always a list, also of one name or none.
struct HTTP {
    std::vector<std::string> host{};
    std::string path{};

    static HTTP decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings
