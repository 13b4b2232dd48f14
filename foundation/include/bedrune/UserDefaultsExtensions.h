#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "bedrune/JSONCoding.h"
#include "platform/defaults/DefaultsValue.h"
#include "platform/defaults/UserDefaults.h"

// Typed access to a user-defaults suite. Every call goes to the suite; nothing is cached.
//
//     auto port = bedrune::value<std::int64_t>(defaults, "port");          // a stored integer
//     bedrune::setValue(defaults, "port", std::optional<std::int64_t>());   // removes the key
//     auto kind = bedrune::value<Protocol>(defaults, "protocol", protocolFromRaw);
//     auto model = bedrune::codable<Model>(defaults, "model");              // JSON in bytes
namespace bedrune {

namespace detail {

// An enumeration with raw values: `rawValue(e)` found by argument-dependent lookup.
template <class T>
concept RawRepresentable = std::is_enum_v<T> && requires(T value) {
    rawValue(value);
};

template <RawRepresentable T>
using RawType = std::remove_cvref_t<decltype(rawValue(std::declval<T>()))>;

// A text raw value is stored as text.
template <class Raw>
using StoredRaw = std::conditional_t<std::is_convertible_v<Raw, std::string_view>, std::string, Raw>;

// A key of text raw value.
template <class Key>
concept TextKey = RawRepresentable<Key> && std::is_convertible_v<RawType<Key>, std::string_view>;

}  // namespace detail

// A stored value read as T: nothing when the key is absent or holds another kind of value
// (a text read as an integer gives nothing). T is one of the kinds of DefaultsValue, a
// DefaultsValue itself, an integer type (a stored integer within its range) or float.
template <class T>
std::optional<T> value(const platform::UserDefaults& defaults, std::string_view key) {
    if constexpr (std::same_as<T, platform::DefaultsValue>) {
        return defaults.objectForKey(key);
    } else if constexpr (std::same_as<T, bool> || std::same_as<T, std::int64_t> || std::same_as<T, double>) {
        return defaults.get<T>(key);
    } else if constexpr (std::integral<T>) {
        const auto stored = defaults.get<std::int64_t>(key);
        if (!stored) return std::nullopt;
        if constexpr (std::is_unsigned_v<T>) {
            if (*stored < 0 || static_cast<std::uint64_t>(*stored) > std::numeric_limits<T>::max()) {
                return std::nullopt;
            }
        } else {
            if (*stored < std::numeric_limits<T>::min() || *stored > std::numeric_limits<T>::max()) {
                return std::nullopt;
            }
        }
        return static_cast<T>(*stored);
    } else if constexpr (std::same_as<T, float>) {
        const auto stored = defaults.get<double>(key);
        if (!stored) return std::nullopt;
        return static_cast<float>(*stored);
    } else {
        return defaults.get<T>(key);
    }
}

// Stores the value as the matching kind, or removes the key when it is absent.
template <class T>
void setValue(platform::UserDefaults& defaults, std::string_view key, const std::optional<T>& value) {
    if (!value) {
        defaults.removeObject(key);
        return;
    }
    if constexpr (std::same_as<T, float>) {
        defaults.set(key, platform::DefaultsValue(static_cast<double>(*value)));
    } else if constexpr (std::unsigned_integral<T> && !std::same_as<T, bool>) {
        // Integers are stored in 64 signed bits; a larger one cannot be kept as an integer.
        if (static_cast<std::uint64_t>(*value) >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return;
        }
        defaults.set(key, platform::DefaultsValue(static_cast<std::int64_t>(*value)));
    } else {
        defaults.set(key, platform::DefaultsValue(*value));
    }
}

// An enumeration stored as its raw value: nothing when the key is absent, holds another kind of
// value or a raw value that `fromRaw` does not know. `fromRaw` gives a T or an optional T.
template <detail::RawRepresentable T, class FromRaw>
std::optional<T> value(const platform::UserDefaults& defaults, std::string_view key, FromRaw&& fromRaw) {
    using Stored = detail::StoredRaw<detail::RawType<T>>;
    const auto raw = value<Stored>(defaults, key);
    if (!raw) return std::nullopt;
    return std::optional<T>(fromRaw(*raw));
}

template <detail::RawRepresentable T>
void setValue(platform::UserDefaults& defaults, std::string_view key, const std::optional<T>& value) {
    using Stored = detail::StoredRaw<detail::RawType<T>>;
    setValue(defaults, key,
             value ? std::optional<Stored>(Stored(rawValue(*value))) : std::optional<Stored>());
}

// The same, keyed by an enumeration whose raw value is text.
template <class T, detail::TextKey Key>
std::optional<T> value(const platform::UserDefaults& defaults, Key key) {
    return value<T>(defaults, std::string_view(rawValue(key)));
}

template <class T, detail::TextKey Key>
void setValue(platform::UserDefaults& defaults, Key key, const std::optional<T>& value) {
    setValue(defaults, std::string_view(rawValue(key)), value);
}

// A value kept as JSON bytes: nothing when the key is absent, holds no bytes or does not decode.
template <class T>
std::optional<T> codable(const platform::UserDefaults& defaults, std::string_view key) {
    const auto data = defaults.dataForKey(key);
    if (!data) return std::nullopt;
    return fromJSONData<T>(*data);
}

// Stores the value's JSON bytes; an absent value removes the key, and a value that does not
// encode (a non-finite number, say) stores nothing, so the old data stays.
template <class T>
void setCodable(platform::UserDefaults& defaults, std::string_view key, const std::optional<T>& value) {
    if (!value) {
        defaults.removeObject(key);
        return;
    }
    if (auto data = toJSONData(*value, JSONEncoder{}))
        defaults.set(key, platform::DefaultsValue(std::move(*data)));
}

// `obtain` and `store`: the same JSON coding through the reader and writer of bytes.
template <class T>
std::optional<T> obtain(const platform::UserDefaults& defaults, std::string_view key) {
    return codable<T>(defaults, key);
}

template <class T>
void store(platform::UserDefaults& defaults, const T& encodable, std::string_view key) {
    setCodable(defaults, key, std::optional<T>(encodable));
}

}  // namespace bedrune
