#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform_dbus_testing {

// A value to send to a mock, with its D-Bus type: what a template's helpers take (texts, object
// paths, integers, Booleans, byte arrays, lists, a variant, a dictionary of variants).
struct MockValue {
    using List = std::vector<MockValue>;
    using Dictionary = std::map<std::string, MockValue>;

    std::string type;  // one complete D-Bus type: "s", "o", "u", "ay", "ao", "v", "a{sv}", …
    std::variant<bool, std::int64_t, std::uint64_t, double, std::string, std::vector<std::uint8_t>, List, Dictionary>
        value;

    static MockValue text(std::string value) { return {"s", std::move(value)}; }
    static MockValue path(std::string value) { return {"o", std::move(value)}; }
    static MockValue boolean(bool value) { return {"b", value}; }
    static MockValue byte(std::uint8_t value) { return {"y", std::uint64_t{value}}; }
    static MockValue int32(std::int32_t value) { return {"i", std::int64_t{value}}; }
    static MockValue uint32(std::uint32_t value) { return {"u", std::uint64_t{value}}; }
    static MockValue bytes(std::vector<std::uint8_t> value) { return {"ay", std::move(value)}; }
    // A list of elements of `elementType`.
    static MockValue list(const std::string& elementType, List elements) {
        return {"a" + elementType, std::move(elements)};
    }
    // A variant holding the value with its own type.
    static MockValue variant(MockValue inner) { return {"v", List{std::move(inner)}}; }
    // "a{sv}": each entry's value goes in a variant of its own type.
    static MockValue dictionary(Dictionary entries) { return {"a{sv}", std::move(entries)}; }
};

}  // namespace platform_dbus_testing
