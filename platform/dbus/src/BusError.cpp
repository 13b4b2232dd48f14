#include "BusError.h"

#include <cstring>
#include <string>

#include "platform/dbus/DBusConnection.h"

namespace platform::detail {

Error busError(int result, const sd_bus_error* error) {
    const int number = result < 0 ? -result : result;
    std::string description;
    if (error != nullptr && sd_bus_error_is_set(error)) {
        description = error->name;
        // A peer may send an error name without a message; appending null is undefined behaviour.
        if (error->message != nullptr) description += std::string(": ") + error->message;
    } else {
        description = std::strerror(number);
    }
    return Error(std::string(DBusConnection::kErrorDomain), number, std::move(description));
}

}  // namespace platform::detail
