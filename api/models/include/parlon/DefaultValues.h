#pragma once

#include <string>
#include <string_view>

#include "parlon/Location.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The user's default connection choices as the backend keeps them.
struct DefaultValues {
    static constexpr std::string_view kTypeName = "DefaultValues";

    std::string protocol;
    Location location;

    static DefaultValues decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
