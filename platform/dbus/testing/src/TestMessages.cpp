/*
 * Writes test values into sd-bus messages and opens the connections they are sent on. Plain values
 * pass through one visitor that derives the D-Bus type from the stored alternative; typed mock
 * values pass through another that follows the type text they carry and recurses into containers.
 * The append functions return a negative errno and stop at the first failure, leaving the message
 * partly built, so the caller must then discard it.
 */
#include "TestMessages.h"

#include <cerrno>
#include <cstring>

namespace platform_dbus_testing::detail {

namespace {

// The letters used here must agree with typeOf() below and with signatureOf() in DBusMock.cpp, or
// a value would not fit the signature announced for it.
struct Appender {
    sd_bus_message* message;
    int operator()(std::monostate) const { return -EINVAL; }
    int operator()(bool value) const {
        // sd-bus reads a Boolean through a pointer to int, so the address of a one-byte bool would
        // not do.
        const int raw = value ? 1 : 0;
        return sd_bus_message_append_basic(message, 'b', &raw);
    }
    int operator()(std::int64_t value) const { return sd_bus_message_append_basic(message, 'x', &value); }
    int operator()(std::uint64_t value) const { return sd_bus_message_append_basic(message, 't', &value); }
    int operator()(double value) const { return sd_bus_message_append_basic(message, 'd', &value); }
    int operator()(const std::string& value) const { return sd_bus_message_append_basic(message, 's', value.c_str()); }
    // Containers go through MockValue, which carries their type.
    int operator()(const platform::DBusBytes&) const { return -EINVAL; }
    int operator()(const platform::DBusArray&) const { return -EINVAL; }
    int operator()(const platform::DBusDictionary&) const { return -EINVAL; }
};

// Gives the contents signature for a variant around the value: an int64, alternative 2, gives "x".
const char* typeOf(const platform::DBusValue& value) {
    static const char* const types[] = {"", "b", "x", "t", "d", "s", "", "", ""};
    static_assert(std::size(types) == std::variant_size_v<platform::DBusValueBase>);
    return types[value.index()];
}

// Declared ahead because containers call back into it for their elements.
int appendMockValue(sd_bus_message* message, const MockValue& value);

// Visits the stored value with its declared type at hand. `type` is a reference, so the visitor
// must not outlive the MockValue it came from.
struct MockAppender {
    sd_bus_message* message;
    const std::string& type;

    int operator()(bool value) const {
        const int raw = value ? 1 : 0;
        return sd_bus_message_append_basic(message, 'b', &raw);
    }
    // The sign survives the unsigned detour: -5 becomes 2^64 - 5, and the cast to 32 bits in
    // appendInteger() gives -5 again.
    int operator()(std::int64_t value) const { return appendInteger(static_cast<std::uint64_t>(value)); }
    int operator()(std::uint64_t value) const { return appendInteger(value); }
    int operator()(double value) const { return sd_bus_message_append_basic(message, 'd', &value); }
    int operator()(const std::string& value) const {
        // The type's first letter decides between a text and an object path, which share the same
        // storage.
        return sd_bus_message_append_basic(message, type.at(0), value.c_str());
    }
    int operator()(const std::vector<std::uint8_t>& value) const {
        return sd_bus_message_append_array(message, 'y', value.data(), value.size());
    }
    int operator()(const MockValue::List& elements) const {
        // A List stands for two things: with type "v" it is a variant's single content, otherwise
        // an array whose element type follows the "a", so "ao" holds elements of type "o".
        const bool isVariant = type == "v";
        // Checked before front(), which needs an element.
        if (isVariant && elements.size() != 1) return -EINVAL;
        const std::string contents = isVariant ? elements.front().type : type.substr(1);
        int result = sd_bus_message_open_container(message, isVariant ? 'v' : 'a', contents.c_str());
        for (auto element = elements.begin(); result >= 0 && element != elements.end(); ++element) {
            // A D-Bus array has one element type, so a list of type "as" holding a uint32 is
            // refused.
            result = element->type == contents ? appendMockValue(message, *element) : -EINVAL;
        }
        return result < 0 ? result : sd_bus_message_close_container(message);
    }
    int operator()(const MockValue::Dictionary& entries) const {
        int result = sd_bus_message_open_container(message, 'a', "{sv}");
        for (auto entry = entries.begin(); result >= 0 && entry != entries.end(); ++entry) {
            result = sd_bus_message_open_container(message, 'e', "sv");
            if (result >= 0) result = sd_bus_message_append_basic(message, 's', entry->first.c_str());
            // Wrapping the value sends it through the List branch above, which writes its own
            // type: uint32(3) becomes a variant with contents "u".
            if (result >= 0) result = appendMockValue(message, MockValue::variant(entry->second));
            if (result >= 0) result = sd_bus_message_close_container(message);
        }
        return result < 0 ? result : sd_bus_message_close_container(message);
    }

    // Integers go in the width their type names.
    int appendInteger(std::uint64_t raw) const {
        // sd-bus reads as many bytes as the type letter implies, so the value must first sit in a
        // variable of that width. Too large a value is cut: 300 as 'y' goes out as 44.
        switch (type.at(0)) {
            case 'y': {
                const auto value = static_cast<std::uint8_t>(raw);
                return sd_bus_message_append_basic(message, 'y', &value);
            }
            case 'i': {
                const auto value = static_cast<std::int32_t>(raw);
                return sd_bus_message_append_basic(message, 'i', &value);
            }
            case 'u': {
                const auto value = static_cast<std::uint32_t>(raw);
                return sd_bus_message_append_basic(message, 'u', &value);
            }
            case 'x':
            case 't':
                return sd_bus_message_append_basic(message, type.at(0), &raw);
            default:
                return -EINVAL;
        }
    }
};

int appendMockValue(sd_bus_message* message, const MockValue& value) {
    // The visitor relies on this: at(0) and substr(1) would throw on an empty type.
    if (value.type.empty()) return -EINVAL;
    return std::visit(MockAppender{message, value.type}, value.value);
}

}  // namespace

int appendMockValues(sd_bus_message* message, const std::vector<MockValue>& values) {
    for (const auto& value : values) {
        if (const int result = appendMockValue(message, value); result < 0) return result;
    }
    return 0;
}

std::expected<TestClient, std::string> TestClient::open(const std::string& address) {
    sd_bus* bus = nullptr;
    int result = sd_bus_new(&bus);
    if (result >= 0) result = sd_bus_set_address(bus, address.c_str());
    // Must precede the start: as a bus client the connection says Hello to the daemon and gets a
    // unique name, without which it could not exchange messages there.
    if (result >= 0) result = sd_bus_set_bus_client(bus, 1);
    if (result >= 0) result = sd_bus_start(bus);
    if (result < 0) {
        // Also reached when sd_bus_new failed and bus is still null, which this call accepts.
        sd_bus_flush_close_unref(bus);
        return std::unexpected("cannot connect to the private bus: " + describe(result));
    }
    return TestClient(bus);
}

TestClient::~TestClient() {
    // Null after a move, when another TestClient owns the connection.
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
}

int appendValues(sd_bus_message* message, const std::vector<platform::DBusValue>& values, bool asVariants) {
    for (const auto& value : values) {
        int result = 0;
        if (asVariants && (result = sd_bus_message_open_container(message, 'v', typeOf(value))) < 0) return result;
        if ((result = std::visit(Appender{message}, value.base())) < 0) return result;
        if (asVariants && (result = sd_bus_message_close_container(message)) < 0) return result;
    }
    return 0;
}

std::string describe(int result, const sd_bus_error* error) {
    if (error != nullptr && sd_bus_error_is_set(error)) {
        return std::string(error->name) + ": " + (error->message != nullptr ? error->message : "");
    }
    // Without a D-Bus error only the negative errno is left; strerror wants it positive.
    return std::strerror(-result);
}

}  // namespace platform_dbus_testing::detail
