#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/Error.h"

namespace platform {

// Errors of the system VPN manager and of the service behind it.
inline constexpr std::string_view kSystemVPNErrorDomain = "SystemVPNErrorDomain";

enum class SystemVPNErrorCode : std::int64_t {
    configurationInvalid = 1,   // a field the service refuses, or none stored to start
    configurationDisabled = 2,  // the stored configuration is not enabled
    serviceUnreachable = 3,     // nothing accepts on the service's socket
    readWriteFailed = 4,        // the stored configuration could not be read or written
    startFailed = 5,            // charon could not be started or refused the connection
};

Error systemVPNError(SystemVPNErrorCode code, std::string description);

// The description of "service unreachable": IKEv2 needs the helper program on Linux.
inline constexpr std::string_view kSystemVPNServiceUnreachableDescription =
    "The system VPN service of the helper program (tavrin-helper) is not running: IKEv2 connections need the "
    "helper program installed";

}  // namespace platform
