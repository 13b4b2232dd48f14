/*
 * Turns the body of an sd-bus message into plain DBusValues that own their data. decodeValues()
 * walks the top level and asks a Decoder for one value at a time; next() looks at the coming type
 * and either reads it directly or enters the container and is called again for the contents. The
 * message's own read position is the shared state, so reads must follow the order of the body and
 * a container must be left before what follows it is read. The first error ends the whole
 * decoding.
 */
#include "MessageDecoding.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/dbus/DBusConnection.h"

namespace platform::detail {

namespace {

// A header field a message lacks (no sender on a direct connection, say) comes as null, and a
// string built from null is undefined behaviour.
std::string text(const char* value) { return value == nullptr ? std::string() : std::string(value); }

Error refused(const std::string& why) {
    return Error(std::string(DBusConnection::kErrorDomain), EBADMSG, "unreadable message: " + why);
}

class Decoder {
public:
    explicit Decoder(sd_bus_message* message) : message_(message) {}

    // The next complete value; the message stands after it.
    std::expected<DBusValue, Error> next(int depth) {
        char type = 0;
        const char* contents = nullptr;
        // 0 means the end of the container or body, which is as much an error here as a negative
        // result: callers ask only where a value is due.
        if (sd_bus_message_peek_type(message_, &type, &contents) <= 0) return std::unexpected(refused("value missing"));
        switch (type) {
            case SD_BUS_TYPE_ARRAY:
            case SD_BUS_TYPE_STRUCT:
            case SD_BUS_TYPE_VARIANT:
            case SD_BUS_TYPE_DICT_ENTRY:
                // Bounds the recursion, since the sender decides how deep values nest. A top-level
                // a{sv} shows the count: the array is at 0, its variant at 2 because the entry is
                // a level of its own, and the variant's content at 3.
                if (depth >= kMaxValueNesting) return std::unexpected(refused("values nested too deep"));
                // Read whole, without entering the array.
                if (type == SD_BUS_TYPE_ARRAY && text(contents) == "y") return bytes();
                return container(type, text(contents), depth + 1);
            default:
                return basic(type);
        }
    }

private:
    template <class Raw, class Stored>
    std::expected<DBusValue, Error> read(char type) {
        Raw value{};
        // A failed or empty read leaves `value` unset: a truncated or mistyped message stops here.
        if (sd_bus_message_read_basic(message_, type, &value) <= 0) return std::unexpected(refused("value cut short"));
        // The cast to Stored selects the variant alternative: a byte 7 is kept as std::uint64_t 7,
        // so callers need look for only two integer types.
        return DBusValue(static_cast<Stored>(value));
    }

    std::expected<DBusValue, Error> basic(char type) {
        switch (type) {
            case SD_BUS_TYPE_BOOLEAN: {
                // sd-bus writes a BOOLEAN as an int, so a bool-sized variable would be overrun.
                int value = 0;
                if (sd_bus_message_read_basic(message_, type, &value) <= 0) return std::unexpected(refused("value cut short"));
                return DBusValue(value != 0);
            }
            case SD_BUS_TYPE_BYTE:
                return read<std::uint8_t, std::uint64_t>(type);
            case SD_BUS_TYPE_UINT16:
                return read<std::uint16_t, std::uint64_t>(type);
            case SD_BUS_TYPE_UINT32:
                return read<std::uint32_t, std::uint64_t>(type);
            case SD_BUS_TYPE_UINT64:
                return read<std::uint64_t, std::uint64_t>(type);
            case SD_BUS_TYPE_INT16:
                return read<std::int16_t, std::int64_t>(type);
            case SD_BUS_TYPE_INT32:
                return read<std::int32_t, std::int64_t>(type);
            case SD_BUS_TYPE_INT64:
                return read<std::int64_t, std::int64_t>(type);
            case SD_BUS_TYPE_DOUBLE:
                return read<double, double>(type);
            case SD_BUS_TYPE_STRING:
            case SD_BUS_TYPE_OBJECT_PATH:
            case SD_BUS_TYPE_SIGNATURE: {
                const char* value = nullptr;
                if (sd_bus_message_read_basic(message_, type, &value) <= 0) return std::unexpected(refused("value cut short"));
                // The characters belong to the message; text() copies them.
                return DBusValue(text(value));
            }
            default:
                return std::unexpected(refused(std::string("unexpected type '") + type + "'"));
        }
    }

    std::expected<DBusValue, Error> container(char type, const std::string& contents, int depth) {
        if (sd_bus_message_enter_container(message_, type, contents.c_str()) <= 0) {
            return std::unexpected(refused("container cut short"));
        }
        std::expected<DBusValue, Error> value;
        if (type == SD_BUS_TYPE_VARIANT) {
            // A variant holds exactly one value, which is returned in its place without a wrapper.
            value = next(depth);
        } else if (type == SD_BUS_TYPE_ARRAY && contents.starts_with("{")) {
            // The contents of an array are its element type, so a{ss} arrives here as {ss}.
            value = dictionary(contents, depth);
        } else if (type == SD_BUS_TYPE_DICT_ENTRY) {
            // Only inside a dictionary, which reads its entries itself.
            value = std::unexpected(refused("dictionary entry outside a dictionary"));
        } else {
            value = elements(depth);
        }
        // Leaving puts the message behind the container for the next read. After a failed value
        // this is skipped, so the first error is kept.
        if (value && sd_bus_message_exit_container(message_) < 0) return std::unexpected(refused("container cut short"));
        return value;
    }

    std::expected<DBusValue, Error> bytes() {
        const void* data = nullptr;
        std::size_t size = 0;
        if (sd_bus_message_read_array(message_, SD_BUS_TYPE_BYTE, &data, &size) < 0) {
            return std::unexpected(refused("byte array cut short"));
        }
        const auto* first = static_cast<const std::uint8_t*>(data);
        // Copied out of the message; for an empty array the data pointer is not used.
        return DBusValue(size == 0 ? DBusBytes() : DBusBytes(first, first + size));
    }

    // The values of an array or a structure, to its end.
    std::expected<DBusValue, Error> elements(int depth) {
        // The depth was already raised for this container, so its elements share it. An empty
        // array gives an empty DBusArray.
        DBusArray values;
        while (sd_bus_message_at_end(message_, 0) == 0) {
            auto element = next(depth);
            if (!element) return std::unexpected(element.error());
            values.push_back(std::move(*element));
        }
        return DBusValue(std::move(values));
    }

    std::expected<DBusValue, Error> dictionary(const std::string& contents, int depth) {
        // "{sv}": a text key and one complete value.
        if (contents.size() < 4 || contents[1] != SD_BUS_TYPE_STRING) {
            return std::unexpected(refused("dictionary keys are not texts"));
        }
        // Strips the braces: {sv} becomes sv, the form in which sd-bus wants the entry's contents.
        const std::string entry = contents.substr(1, contents.size() - 2);
        DBusDictionary entries;
        for (;;) {
            const int entered = sd_bus_message_enter_container(message_, SD_BUS_TYPE_DICT_ENTRY, entry.c_str());
            if (entered < 0) return std::unexpected(refused("dictionary entry cut short"));
            // 0 is the end of the array, so an empty dictionary stops here at once.
            if (entered == 0) break;
            const char* key = nullptr;
            if (sd_bus_message_read_basic(message_, SD_BUS_TYPE_STRING, &key) <= 0) {
                return std::unexpected(refused("dictionary key cut short"));
            }
            auto value = next(depth + 1);
            if (!value) return std::unexpected(value.error());
            // A repeated key keeps its last value.
            entries.insert_or_assign(text(key), std::move(*value));
            if (sd_bus_message_exit_container(message_) < 0) return std::unexpected(refused("dictionary entry cut short"));
        }
        return DBusValue(std::move(entries));
    }

    // Borrowed: the message must outlive the decoder, which does not unref it.
    sd_bus_message* message_;
};

}  // namespace

std::expected<std::vector<DBusValue>, Error> decodeValues(sd_bus_message* message) {
    Decoder decoder(message);
    std::vector<DBusValue> values;
    for (;;) {
        const int atEnd = sd_bus_message_at_end(message, 0);
        if (atEnd < 0) return std::unexpected(refused("body unreadable"));
        // A message without arguments ends here at once and gives an empty vector.
        if (atEnd > 0) break;
        auto value = decoder.next(0);
        if (!value) return std::unexpected(value.error());
        values.push_back(std::move(*value));
    }
    return values;
}

std::expected<DBusSignal, Error> decodeSignal(sd_bus_message* message) {
    // An unreadable body yields no signal at all. The header fields below do not depend on the
    // read position, so they can be fetched after the body was consumed.
    auto arguments = decodeValues(message);
    if (!arguments) return std::unexpected(arguments.error());
    return DBusSignal{text(sd_bus_message_get_sender(message)), text(sd_bus_message_get_path(message)),
                      text(sd_bus_message_get_interface(message)), text(sd_bus_message_get_member(message)),
                      std::move(*arguments)};
}

}  // namespace platform::detail
