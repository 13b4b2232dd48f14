/*
 * Answers a registration at once on the caller's thread and keeps nothing; the requested kinds are
 * ignored.
 */
#include "platform/push/RemoteNotifications.h"

#include <string>

namespace platform {

void registerForRemoteNotifications(std::uint32_t, const std::function<void(RemoteNotificationRegistration)>& completion) {
    // Calling an empty std::function would throw std::bad_function_call.
    if (!completion) return;
    completion(std::unexpected(Error(std::string(kRemoteNotificationsErrorDomain), kNoRemoteNotificationService,
                                     "No remote-notification service issues device tokens on this desktop")));
}

}  // namespace platform
