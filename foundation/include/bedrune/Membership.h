#pragma once

#include <concepts>
#include <memory>
#include <ranges>
#include <type_traits>
#include <typeinfo>

#include "platform/base/TypeTraits.h"

// Membership tests over an argument list:
//
//     bedrune::isOne(status, Status::connected, Status::connecting)
//     bedrune::except(status, Status::disconnected)
//     bedrune::isOne(*view, typeid(Button), typeid(Label))      // the exact runtime type
//     bedrune::containsOne(protocols, Protocol::udp, Protocol::tcp)
//     bedrune::containsOne(protocols, otherProtocols)
namespace bedrune {

namespace detail {

template <class Range, class Element>
concept RangeOf = std::ranges::input_range<Range> &&
    std::same_as<std::remove_cvref_t<std::ranges::range_value_t<Range>>, std::remove_cvref_t<Element>>;

template <class Listed, class T>
concept ComparableWith = std::equality_comparable_with<const T&, const Listed&>;

// A listed value that compares with the elements and is not itself a sequence of them.
template <class Listed, class Element>
concept ListedElement = ComparableWith<Listed, Element> && !RangeOf<Listed, Element>;

using platform::IsSharedPtr;

}  // namespace detail

// True when some listed value equals the value; false for an empty list.
template <class T, detail::ComparableWith<T>... List>
constexpr bool isOne(const T& value, const List&... list) {
    return ((value == list) || ...);
}

// True when no listed value equals the value; true for an empty list.
template <class T, detail::ComparableWith<T>... List>
constexpr bool except(const T& value, const List&... list) {
    return !isOne(value, list...);
}

// True when the object's own runtime type is exactly one of the listed types (a subclass does
// not match). A shared pointer is looked through (an empty one never matches), and a value that
// is not of class type never matches.
template <class T, std::same_as<std::type_info>... Types>
requires(sizeof...(Types) > 0) bool isOne(const T& value, const Types&... types) {
    if constexpr (detail::IsSharedPtr<T>::value) {
        return value != nullptr && isOne(*value, types...);
    } else if constexpr (std::is_class_v<T>) {
        const std::type_info& own = typeid(value);  // dynamic for polymorphic types
        return ((own == types) || ...);
    } else {
        return false;
    }
}

// True when some element of the sequence equals some listed value; the walk stops at the first
// such element. An empty sequence or list gives false.
template <std::ranges::input_range Sequence,
          detail::ListedElement<std::ranges::range_value_t<Sequence>>... List>
constexpr bool containsOne(const Sequence& sequence, const List&... list) {
    for (const auto& element : sequence) {
        if (isOne(element, list...)) return true;
    }
    return false;
}

// True when some element of the sequence equals some element of the other sequence, which is
// searched anew for each element examined.
template <std::ranges::input_range Sequence, detail::RangeOf<std::ranges::range_value_t<Sequence>> Other>
requires std::equality_comparable<std::ranges::range_value_t<Sequence>>
constexpr bool containsOne(const Sequence& sequence, const Other& other) {
    for (const auto& element : sequence) {
        for (const auto& candidate : other) {
            if (element == candidate) return true;
        }
    }
    return false;
}

}  // namespace bedrune
