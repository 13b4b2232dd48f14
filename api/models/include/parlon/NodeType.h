#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "parlon/IntegerEnumeration.h"

namespace parlon {

// The kind of a node of the location forest, coded as its integer.
enum class NodeType : std::int64_t { category = 0, country = 1, region = 2 };

template <>
struct IntegerEnumeration<NodeType> {
    static constexpr std::string_view kTypeName = "NodeType";
    static constexpr std::array allCases{NodeType::category, NodeType::country, NodeType::region};
};

}  // namespace parlon
