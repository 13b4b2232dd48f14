#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace parlon {

// How urgently to move to the newest application version. Decoded from one JSON integer, never encoded.
enum class UpdateSchema : std::int64_t { regular = 0, force = 1 };

}  // namespace parlon

template <>
struct platform::RawValues<parlon::UpdateSchema> {
    using RawValue = std::int64_t;
    static constexpr std::string_view kTypeName = "UpdateSchema";
    static constexpr std::array allCases{parlon::UpdateSchema::regular, parlon::UpdateSchema::force};
};
