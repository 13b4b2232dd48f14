#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace parlon {

// The links from which the application update is obtained.
struct UpdateInfo {
    static constexpr std::string_view kTypeName = "UpdateInfo";

    std::vector<std::string> urls;
    std::int64_t version = 0;

    static UpdateInfo decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace parlon
