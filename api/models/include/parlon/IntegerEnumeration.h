#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/json/DecodingContext.h"
#include "platform/json/DecodingError.h"

namespace parlon {

// The cases of an enumeration with integer raw values, specialised beside each one:
//     static constexpr std::string_view kTypeName;
//     static constexpr std::array<E, N> allCases;  // declaration order
template <class E>
struct IntegerEnumeration;

template <class E>
concept IntegerRawEnumeration = std::is_enum_v<E> && requires {
    { IntegerEnumeration<E>::kTypeName } -> std::convertible_to<std::string_view>;
    IntegerEnumeration<E>::allCases;
};

template <IntegerRawEnumeration E>
constexpr std::int64_t rawValue(E value) {
    return static_cast<std::int64_t>(std::to_underlying(value));
}

// The case of exactly this raw value; nothing for any other integer.
template <IntegerRawEnumeration E>
constexpr std::optional<E> fromRaw(std::int64_t raw) {
    for (const E value : IntegerEnumeration<E>::allCases) {
        if (rawValue(value) == raw) return value;
    }
    return std::nullopt;
}

// Reads one JSON integer; one outside the enumeration fails the record that holds it with
// dataCorrupted, naming the enumeration and the integer.
template <IntegerRawEnumeration E>
E decodeEnumeration(const platform::json::DecodingContext& context) {
    const auto raw = context.value<std::int64_t>();
    if (context.failed()) return E{};
    if (const auto value = fromRaw<E>(raw)) return *value;
    context.fail(platform::json::DecodingErrorKind::dataCorrupted,
                 "Cannot initialize " + std::string(IntegerEnumeration<E>::kTypeName) +
                     " from invalid Int value " + std::to_string(raw));
    return E{};
}

}  // namespace parlon
