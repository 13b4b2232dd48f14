#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/error/Error.h"

namespace platform {

// The kinds of remote notification an application asks for, as a mask.
enum RemoteNotificationType : std::uint32_t {
    kRemoteNotificationBadge = 1 << 0,
    kRemoteNotificationSound = 1 << 1,
    kRemoteNotificationAlert = 1 << 2,
};

inline constexpr std::string_view kRemoteNotificationsErrorDomain = "tavrin.RemoteNotifications";
inline constexpr std::int64_t kNoRemoteNotificationService = 1;

// A device token, or why there is none.
using RemoteNotificationRegistration = std::expected<std::vector<std::uint8_t>, Error>;

// Asks for remote notifications of the given kinds. A Linux desktop has no service that issues a
// device token: the completion runs once, before the call returns, with an error that says so,
// and no token is ever delivered.
void registerForRemoteNotifications(std::uint32_t types, const std::function<void(RemoteNotificationRegistration)>& completion);

}  // namespace platform
