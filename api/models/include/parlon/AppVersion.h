#pragma once

#include <cstdint>
#include <string_view>

#include "parlon/UpdateSchema.h"
#include "platform/json/DecodingContext.h"

namespace parlon {

// The newest application version and how urgently to move to it. Decoded only.
struct AppVersion {
    static constexpr std::string_view kTypeName = "AppVersion";

    std::int64_t lastVersion = 0;
    UpdateSchema update = UpdateSchema::regular;

    // Reads "update" before "version".
    static AppVersion decode(const platform::json::DecodingContext& c);
};

}  // namespace parlon
