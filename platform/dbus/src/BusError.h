#pragma once

#include <systemd/sd-bus.h>

#include "platform/error/Error.h"

namespace platform::detail {

// An sd-bus failure as an Error of DBusConnection::kErrorDomain: the code is the errno, the
// description the bus's error name and message when the peer sent one.
Error busError(int result, const sd_bus_error* error = nullptr);

}  // namespace platform::detail
