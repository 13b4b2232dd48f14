#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace parlon {

// The kind of a node of the location forest, coded as its integer.
enum class NodeType : std::int64_t { category = 0, country = 1, region = 2 };

}  // namespace parlon

template <>
struct platform::RawValues<parlon::NodeType> {
    using RawValue = std::int64_t;
    static constexpr std::string_view kTypeName = "NodeType";
    static constexpr std::array allCases{parlon::NodeType::category, parlon::NodeType::country,
                                         parlon::NodeType::region};
};
