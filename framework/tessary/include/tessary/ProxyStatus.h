/*
 * Names the four proxy states and ties each to a fixed text, which serves as raw value and as
 * description.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace tessary {

enum class ProxyStatus { running, stopped, enabling, disabling };

constexpr std::string_view rawValue(ProxyStatus status) {
    switch (status) {
        case ProxyStatus::running:
            return "running";
        case ProxyStatus::stopped:
            return "stopped";
        case ProxyStatus::enabling:
            return "enabling";
        case ProxyStatus::disabling:
            return "disabling";
    }
    // Reached only by a value cast from outside the enumerators; the text is then empty.
    return {};
}

inline std::string description(ProxyStatus status) { return std::string(rawValue(status)); }

}  // namespace tessary

// A new state must be added to this list by hand as well as to the switch above.
template <>
struct platform::RawValues<tessary::ProxyStatus> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "ProxyStatus";
    static constexpr std::array allCases{tessary::ProxyStatus::running, tessary::ProxyStatus::stopped,
                                         tessary::ProxyStatus::enabling, tessary::ProxyStatus::disabling};
};
