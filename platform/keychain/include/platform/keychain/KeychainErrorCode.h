#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/Error.h"

namespace platform {

// Errors of the keychain layer itself. Failures reported by the Secret Service or the bus keep
// their own domain and code.
inline constexpr std::string_view kKeychainErrorDomain = "platform.keychain";

enum class KeychainErrorCode : std::int64_t {
    // Neither DBUS_SESSION_BUS_ADDRESS nor $XDG_RUNTIME_DIR/bus names a session bus.
    noSessionBus = 1,
    // A call got no answer within its time-out.
    timedOut = 2,
    // The Secret Service has no default collection.
    noDefaultCollection = 3,
    // The default collection or an item is locked and stays locked.
    locked = 4,
    // The Secret Service returned no secret for an item.
    unreadableSecret = 5,
    // An attribute value is not UTF-8 text without NUL characters.
    invalidAttribute = 6,
    // A call failed without saying why.
    failed = 7,
};

inline Error keychainError(KeychainErrorCode code, std::string description) {
    return Error(std::string(kKeychainErrorDomain), static_cast<std::int64_t>(code), std::move(description));
}

}  // namespace platform
