#pragma once

#include <systemd/sd-bus.h>

#include <expected>
#include <vector>

#include "platform/dbus/DBusSignal.h"
#include "platform/error/Error.h"

namespace platform::detail {

// How deep containers may nest in a message we read. A peer's message is outside input: deeper
// nesting is refused rather than followed, so that no message can exhaust the stack.
inline constexpr int kMaxValueNesting = 16;

// Copies the message's remaining values out, one per complete type. A value nested deeper than
// kMaxValueNesting, a descriptor, a dictionary whose keys are not texts, or a message that
// cannot be read on is an error of DBusConnection::kErrorDomain (EBADMSG).
std::expected<std::vector<DBusValue>, Error> decodeValues(sd_bus_message* message);

// A signal's header fields and arguments.
std::expected<DBusSignal, Error> decodeSignal(sd_bus_message* message);

}  // namespace platform::detail
