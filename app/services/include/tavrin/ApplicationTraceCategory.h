/*
 * Ties each trace category to the text that stands for it in a footprint line, through a switch
 * for lookups and a list of the cases for walking them. A new category has to be added to the
 * enumeration, the switch and the list.
 */
#pragma once

#include <array>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace tavrin {

// The program's own categories of trace footprints.
enum class ApplicationTraceCategory { auth, main, location, preferences, vpn, error };

// The views point at string literals, so a name may be kept and used later on another thread.
constexpr std::string_view rawValue(ApplicationTraceCategory category) {
    switch (category) {
        case ApplicationTraceCategory::auth:
            return "auth";
        case ApplicationTraceCategory::main:
            return "main";
        case ApplicationTraceCategory::location:
            return "location";
        case ApplicationTraceCategory::preferences:
            return "preferences";
        case ApplicationTraceCategory::vpn:
            return "vpn";
        case ApplicationTraceCategory::error:
            return "error";
    }
    // Reached only by a value cast from outside the enumerators; its name is empty.
    return {};
}

}  // namespace tavrin

template <>
struct platform::RawValues<tavrin::ApplicationTraceCategory> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "ApplicationTraceCategory";
    static constexpr std::array allCases{
        tavrin::ApplicationTraceCategory::auth,     tavrin::ApplicationTraceCategory::main,
        tavrin::ApplicationTraceCategory::location, tavrin::ApplicationTraceCategory::preferences,
        tavrin::ApplicationTraceCategory::vpn,      tavrin::ApplicationTraceCategory::error};
};
