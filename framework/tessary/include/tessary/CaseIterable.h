#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tessary {

// The cases of an enumeration with raw values, in declaration order. Each enumeration's header
// specialises it; `rawValue(e)` is found beside the enumeration.
template <class T>
inline constexpr std::span<const T> kAllCases{};

template <class T>
constexpr std::span<const T> allCases() {
    return kAllCases<T>;
}

template <class T>
using RawValueType = std::remove_cvref_t<decltype(rawValue(std::declval<T>()))>;

// The case whose raw value is exactly `raw` (letter case included), or none.
template <class T>
constexpr std::optional<T> fromRaw(const RawValueType<T>& raw) {
    for (const T value : kAllCases<T>) {
        if (rawValue(value) == raw) return value;
    }
    return std::nullopt;
}

}  // namespace tessary
