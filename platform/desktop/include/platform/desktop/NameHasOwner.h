#pragma once

#include <chrono>
#include <string>

class QDBusConnection;

namespace platform {

// Whether some connection owns the bus name `name`, asked of the bus and waited for at most
// `timeout` on the calling thread. No bus, no answer in time or an error all read as false.
bool nameHasOwner(const QDBusConnection& connection, const std::string& name,
                  std::chrono::milliseconds timeout);

}  // namespace platform
