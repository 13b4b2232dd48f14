#pragma once

#include <array>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace facetta {

enum class CustomScheme { tavrin };

constexpr std::string_view rawValue(CustomScheme) { return "tavrin"; }

// Whether a text handed to the program is a URL of the scheme. A scheme is case-insensitive
// (RFC 3986): "TAVRIN:", "Tavrin:" and "tavrin:" are all ours. The one answer to that question,
// for the program's start, a later start's forwarding and the scheme's handler alike.
bool isCustomSchemeURL(std::string_view text, CustomScheme scheme = CustomScheme::tavrin);

}  // namespace facetta

template <>
struct platform::RawValues<facetta::CustomScheme> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "CustomScheme";
    static constexpr std::array allCases{facetta::CustomScheme::tavrin};
};
