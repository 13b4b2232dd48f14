#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace tessary {

// The state of a VPN tunnel as its back-end reports it.
enum class VPNStatus {
    invalid,        // no tunnel configured in the back-end (nothing set up yet, or it was removed)
    connecting,     // a start is under way: the tunnel is being built and carries no traffic yet
    reasserting,    // the tunnel dropped and its back-end is bringing it back by itself
    disconnecting,  // a stop is under way: the tunnel is being torn down
    connected,      // the tunnel is up and the machine's traffic goes through it
    disconnected,   // no tunnel: traffic leaves as it would without the client
};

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

// Log lines show the case name, which is the raw value.
inline std::string description(VPNStatus status) { return std::string(rawValue(status)); }

}  // namespace tessary

template <>
struct platform::RawValues<tessary::VPNStatus> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "VPNStatus";
    static constexpr std::array allCases{tessary::VPNStatus::invalid,       tessary::VPNStatus::connecting,
                                         tessary::VPNStatus::reasserting,   tessary::VPNStatus::disconnecting,
                                         tessary::VPNStatus::connected,     tessary::VPNStatus::disconnected};
};
