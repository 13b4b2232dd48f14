#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

using NotificationUserInfo = std::map<std::string, std::any, std::less<>>;

// What a notification centre hands its observers. The sender, when there is one, is the object
// that posted it (compare identities with owner_before, or cast it back to its known type).
struct Notification {
    std::string name;
    std::shared_ptr<void> sender;
    NotificationUserInfo userInfo;
};

}  // namespace platform
