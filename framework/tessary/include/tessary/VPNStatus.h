#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tessary/CaseIterable.h"

namespace tessary {

enum class VPNStatus { invalid, connecting, reasserting, disconnecting, connected, disconnected };

inline constexpr std::array<VPNStatus, 6> kVPNStatusAllCases = {
    VPNStatus::invalid,       VPNStatus::connecting, VPNStatus::reasserting,
    VPNStatus::disconnecting, VPNStatus::connected,  VPNStatus::disconnected};

constexpr std::string_view rawValue(VPNStatus status) {
    switch (status) {
        case VPNStatus::invalid:
            return "invalid";
        case VPNStatus::connecting:
            return "connecting";
        case VPNStatus::reasserting:
            return "reasserting";
        case VPNStatus::disconnecting:
            return "disconnecting";
        case VPNStatus::connected:
            return "connected";
        case VPNStatus::disconnected:
            return "disconnected";
    }
    return {};
}

template <>
inline constexpr std::span<const VPNStatus> kAllCases<VPNStatus> = kVPNStatusAllCases;

// Log lines show the case name, which is the raw value.
inline std::string description(VPNStatus status) { return std::string(rawValue(status)); }

}  // namespace tessary
