#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "parlon/IntegerEnumeration.h"

namespace parlon {

// How urgently to move to the newest application version. Decoded from one JSON integer, never encoded.
enum class UpdateSchema : std::int64_t { regular = 0, force = 1 };

template <>
struct IntegerEnumeration<UpdateSchema> {
    static constexpr std::string_view kTypeName = "UpdateSchema";
    static constexpr std::array allCases{UpdateSchema::regular, UpdateSchema::force};
};

}  // namespace parlon
