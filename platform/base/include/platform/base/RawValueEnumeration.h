#pragma once

#include <concepts>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace platform {

// Enumerations with raw values. Each one specialises this beside its declaration:
//
//     template <>
//     struct platform::RawValues<tessary::VPNStatus> {
//         using RawValue = std::string_view;             // or an integer type
//         static constexpr std::string_view kTypeName = "VPNStatus";
//         static constexpr std::array allCases{...};     // declaration order
//     };
//
// A text-backed enumeration declares `rawValue(E)` beside the type (found by argument-dependent
// lookup); an integer-backed one gets `rawValue` from its underlying value.
template <class E>
struct RawValues;

template <class E>
concept RawValueEnumeration = std::is_enum_v<E> && requires {
    typename RawValues<E>::RawValue;
    RawValues<E>::allCases;
    { RawValues<E>::kTypeName } -> std::convertible_to<std::string_view>;
};

template <RawValueEnumeration E>
    requires std::integral<typename RawValues<E>::RawValue>
constexpr typename RawValues<E>::RawValue rawValue(E value) {
    return static_cast<typename RawValues<E>::RawValue>(std::to_underlying(value));
}

template <RawValueEnumeration E>
constexpr std::span<const E> allCases() {
    return RawValues<E>::allCases;
}

// The case whose raw value is exactly `raw` (letter case included), or none.
template <RawValueEnumeration E>
constexpr std::optional<E> fromRaw(const typename RawValues<E>::RawValue& raw) {
    for (const E value : RawValues<E>::allCases) {
        if (rawValue(value) == raw) return value;
    }
    return std::nullopt;
}

}  // namespace platform
