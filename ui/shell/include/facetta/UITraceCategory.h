#pragma once

#include <array>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace facetta {

// The category under which the program files the interface's trace lines.
enum class UITraceCategory { location };

constexpr std::string_view rawValue(UITraceCategory) { return "location"; }

}  // namespace facetta

template <>
struct platform::RawValues<facetta::UITraceCategory> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "UITraceCategory";
    static constexpr std::array allCases{facetta::UITraceCategory::location};
};
