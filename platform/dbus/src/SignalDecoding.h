#pragma once

#include <systemd/sd-bus.h>

#include "platform/dbus/DBusSignal.h"

namespace platform::detail {

// Copies a signal's header fields and arguments out of the message.
DBusSignal decodeSignal(sd_bus_message* message);

}  // namespace platform::detail
