#pragma once

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace sorvex::V2RaySettings {

// The core's traffic statistics ("stats"): its presence alone turns them on. Written as {}; any
// value under its key reads as a section, while null reads as no section at all.
struct Stats {
    static Stats decode(const platform::json::DecodingContext&) { return {}; }
    void encode(platform::json::ObjectEncoder&) const {}
};

}  // namespace sorvex::V2RaySettings
