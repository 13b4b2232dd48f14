#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "sorvex/V2RayEnumeration.h"

namespace sorvex::V2RaySettings {

// The core's logging ("log"): where the access and error logs go, and how much it logs.
struct Log {
    // Not an order of severity.
    enum class Level { none, warning, debug, info, error };

    std::optional<std::string> access{};
    std::optional<std::string> error{};
    Level loglevel = Level::info;

    static Log decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;
};

}  // namespace sorvex::V2RaySettings

template <>
struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::Log::Level> {
    using Level = Log::Level;
    static constexpr std::string_view kTypeName = "Level";
    static constexpr std::array kCases{Case{Level::none, "none"}, Case{Level::warning, "warning"},
                                       Case{Level::debug, "debug"}, Case{Level::info, "info"},
                                       Case{Level::error, "error"}};
};
