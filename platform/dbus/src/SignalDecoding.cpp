#include "SignalDecoding.h"

#include <cstdint>
#include <optional>

namespace platform::detail {

namespace {

// A header field a message lacks (no sender on a direct connection, say) comes as null, and a
// string built from null is undefined behaviour.
std::string text(const char* value) { return value == nullptr ? std::string() : std::string(value); }

template <class Raw, class Stored>
std::optional<DBusValue> readAs(sd_bus_message* message, char type) {
    Raw value{};
    // A failed or empty read leaves `value` unset: a truncated or mistyped message stops here.
    if (sd_bus_message_read_basic(message, type, &value) <= 0) return std::nullopt;
    return DBusValue(static_cast<Stored>(value));
}

// None when the message cannot be read further. Every read checks its result, so that an
// argument whose body is missing or of another type never yields an unset value.
std::optional<DBusValue> readArgument(sd_bus_message* message, char type) {
    switch (type) {
        case SD_BUS_TYPE_BOOLEAN: {
            int value = 0;
            if (sd_bus_message_read_basic(message, type, &value) <= 0) return std::nullopt;
            return DBusValue(value != 0);
        }
        case SD_BUS_TYPE_BYTE:
            return readAs<std::uint8_t, std::uint64_t>(message, type);
        case SD_BUS_TYPE_UINT16:
            return readAs<std::uint16_t, std::uint64_t>(message, type);
        case SD_BUS_TYPE_UINT32:
            return readAs<std::uint32_t, std::uint64_t>(message, type);
        case SD_BUS_TYPE_UINT64:
            return readAs<std::uint64_t, std::uint64_t>(message, type);
        case SD_BUS_TYPE_INT16:
            return readAs<std::int16_t, std::int64_t>(message, type);
        case SD_BUS_TYPE_INT32:
            return readAs<std::int32_t, std::int64_t>(message, type);
        case SD_BUS_TYPE_INT64:
            return readAs<std::int64_t, std::int64_t>(message, type);
        case SD_BUS_TYPE_DOUBLE:
            return readAs<double, double>(message, type);
        case SD_BUS_TYPE_STRING:
        case SD_BUS_TYPE_OBJECT_PATH:
        case SD_BUS_TYPE_SIGNATURE: {
            const char* value = nullptr;
            if (sd_bus_message_read_basic(message, type, &value) <= 0) return std::nullopt;
            return DBusValue(text(value));
        }
        default:
            // Containers and descriptors are not copied out; the place is kept.
            if (sd_bus_message_skip(message, nullptr) < 0) return std::nullopt;
            return DBusValue(std::monostate{});
    }
}

}  // namespace

DBusSignal decodeSignal(sd_bus_message* message) {
    DBusSignal signal{text(sd_bus_message_get_sender(message)), text(sd_bus_message_get_path(message)),
                      text(sd_bus_message_get_interface(message)), text(sd_bus_message_get_member(message)),
                      {}};
    for (;;) {
        char type = 0;
        const char* contents = nullptr;
        // The end of the arguments, or a message that cannot be read on: stop there.
        if (sd_bus_message_peek_type(message, &type, &contents) <= 0) break;
        auto argument = readArgument(message, type);
        if (!argument) break;
        signal.arguments.push_back(std::move(*argument));
    }
    return signal;
}

}  // namespace platform::detail
