#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/RawValueEnumeration.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/DecodingError.h"

// Every enumeration of the V2Ray model is a string in the document. Each one has one table of its
// cases and their texts, in declaration order, beside its declaration:
//
//     template <>
//     struct sorvex::V2RaySettings::CaseTable<sorvex::V2RaySettings::Network> {
//         static constexpr std::string_view kTypeName = "Network";
//         static constexpr std::array kCases{Case{Network::udp, "udp"}, Case{Network::tcp, "tcp"}, …};
//     };
//
// Everything else comes from that table: `rawValue`, `platform::fromRaw` and `platform::allCases`
// (exact, case-sensitive), the text the writer puts in the document and the one reading function.
namespace sorvex::V2RaySettings {

template <class E>
struct Case {
    E value{};
    std::string_view text{};
};

template <class E>
struct CaseTable;

template <class E>
concept TabledEnumeration = std::is_enum_v<E> && requires {
    { CaseTable<E>::kTypeName } -> std::convertible_to<std::string_view>;
    CaseTable<E>::kCases;
};

template <TabledEnumeration E>
constexpr std::string_view rawValue(E value) {
    for (const Case<E>& entry : CaseTable<E>::kCases) {
        if (entry.value == value) return entry.text;
    }
    return {};
}

namespace detail {

template <class E, std::size_t N>
constexpr std::array<E, N> valuesOf(const std::array<Case<E>, N>& cases) {
    std::array<E, N> values{};
    for (std::size_t index = 0; index < N; ++index) values[index] = cases[index].value;
    return values;
}

// True when the table lists the cases in declaration order from the first, none skipped.
template <class E, std::size_t N>
constexpr bool inDeclarationOrder(const std::array<Case<E>, N>& cases) {
    for (std::size_t index = 0; index < N; ++index) {
        if (static_cast<std::size_t>(cases[index].value) != index) return false;
    }
    return true;
}

}  // namespace detail

// What the writer puts under a key: the case's text, absent for an absent case, and a list of
// texts for a list of cases.
template <TabledEnumeration E>
constexpr std::string_view encoded(E value) {
    return rawValue(value);
}

template <TabledEnumeration E>
std::optional<std::string_view> encoded(const std::optional<E>& value) {
    if (!value) return std::nullopt;
    return rawValue(*value);
}

template <TabledEnumeration E>
std::vector<std::string_view> encoded(const std::vector<E>& values) {
    std::vector<std::string_view> texts;
    texts.reserve(values.size());
    for (const E value : values) texts.push_back(rawValue(value));
    return texts;
}

// Reads one case from its JSON string: a value that is not a string is typeMismatch (null is
// valueNotFound), and a string that names no case, letter case included, is dataCorrupted.
template <TabledEnumeration E>
E decodeEnumeration(const platform::json::DecodingContext& c) {
    const auto text = c.value<std::string>();
    if (c.failed()) return E{};
    if (const auto value = platform::fromRaw<E>(text)) return *value;
    c.fail(
        platform::json::DecodingErrorKind::dataCorrupted,
        "Cannot initialize " + std::string(CaseTable<E>::kTypeName) + " from invalid String value " + text);
    return E{};
}

}  // namespace sorvex::V2RaySettings

template <sorvex::V2RaySettings::TabledEnumeration E>
struct platform::RawValues<E> {
    static_assert(
        sorvex::V2RaySettings::detail::inDeclarationOrder(sorvex::V2RaySettings::CaseTable<E>::kCases),
        "a table of cases lists them in declaration order");

    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = sorvex::V2RaySettings::CaseTable<E>::kTypeName;
    static constexpr auto allCases =
        sorvex::V2RaySettings::detail::valuesOf(sorvex::V2RaySettings::CaseTable<E>::kCases);
};
