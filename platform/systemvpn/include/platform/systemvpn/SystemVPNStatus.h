#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace platform {

// The state of the system VPN manager's connection. It is carried as an integer: the service
// behind the manager runs in another process and may report a number outside the six known ones,
// which a reader must be ready for.
enum class SystemVPNStatus : std::int64_t {
    invalid = 0,        // no configuration, or one that is not enabled
    disconnected = 1,
    connecting = 2,
    connected = 3,
    reasserting = 4,    // the tunnel dropped and is being brought back
    disconnecting = 5,
};

// The case name, or the number of a status outside the known ones.
std::string description(SystemVPNStatus status);

}  // namespace platform

template <>
struct platform::RawValues<platform::SystemVPNStatus> {
    using RawValue = std::int64_t;
    static constexpr std::string_view kTypeName = "SystemVPNStatus";
    static constexpr std::array allCases{
        platform::SystemVPNStatus::invalid,   platform::SystemVPNStatus::disconnected,
        platform::SystemVPNStatus::connecting, platform::SystemVPNStatus::connected,
        platform::SystemVPNStatus::reasserting, platform::SystemVPNStatus::disconnecting};
};
