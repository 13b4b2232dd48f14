#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform {

struct DBusValue;

// An array of bytes ("ay"), kept as bytes: a network name need not be text.
using DBusBytes = std::vector<std::uint8_t>;
// Any other array ("as", "ao", "au", …) and a structure's fields, in order.
using DBusArray = std::vector<DBusValue>;
// A dictionary with text keys ("a{sv}", "a{ss}", …).
using DBusDictionary = std::map<std::string, DBusValue>;

using DBusValueBase = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, DBusBytes,
                                   DBusArray, DBusDictionary>;

// One value of a message as plain data. Texts, object paths and signatures are strings; signed
// and unsigned integers widen to 64 bits; a variant is unwrapped to the value it holds. A signal
// argument that could not be copied out (none so far) keeps its place as monostate.
struct DBusValue : DBusValueBase {
    using DBusValueBase::DBusValueBase;
    using DBusValueBase::operator=;

    const DBusValueBase& base() const { return *this; }
    bool operator==(const DBusValue& other) const { return base() == other.base(); }
};

// The value of type T that `value` holds, or null.
template <class T>
const T* dbusValueAs(const DBusValue& value) {
    return std::get_if<T>(&value.base());
}

// The entry `key` of a dictionary as a T, or null when it is missing or of another type.
template <class T>
const T* dbusEntryAs(const DBusDictionary& dictionary, const std::string& key) {
    auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : dbusValueAs<T>(found->second);
}

}  // namespace platform
