#pragma once

// A value's two text forms in logs: `describe(x)` is the plain form (a text as it is),
// `debugDescribe(x)` the debug form (a text quoted and escaped). Inside optionals, lists and
// dictionaries every element takes its debug form, as the platform's printing does:
//
//     describe(std::string("a"))                 a
//     debugDescribe(std::string("a"))            "a"
//     describe(std::optional<int>(5))            Optional(5)        (nil when empty)
//     describe(std::vector<std::string>{"a"})    ["a"]
//     describe(std::map<std::string, int>{})     [:]
//     describe(2.0), describe(0.25)              2.0, 0.25
//     describe(error)                            Error Domain=NSURLErrorDomain Code=-1009 "…"
//
// A type of our own gets a text form by one mechanism, the name `description`: a member
// `std::string description() const`, or a free `std::string description(const T&)` in the type's
// namespace, found by argument-dependent lookup (for enumerations, which cannot have members, and
// for records whose field is already called description).
// When its debug form differs it also offers `debugDescription` the same way; otherwise the debug
// form is the description. A type that holds secrets offers no form that shows them.

#include <concepts>
#include <cstddef>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/base/TypeTraits.h"
#include "platform/error/Error.h"

namespace platform {

// The text in double quotes, with \" \\ \' \n \r \t \0 escaped and every other ASCII control
// character as \u{XX} (two upper-case hexadecimal digits: ESC is \u{1B}).
std::string debugString(std::string_view text);

namespace detail {

std::string describeDouble(double value);
std::string describeFloat(float value);
std::string describeError(const Error& error);

template <class T>
concept Text = std::same_as<T, std::string> || std::same_as<T, std::string_view> ||
    std::same_as<T, const char*> || std::same_as<T, char*>;

template <class T>
concept Integer =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
    !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

template <class T>
concept MemberDescription = requires(const T& value) {
    { value.description() } -> std::convertible_to<std::string>;
};
template <class T>
concept FreeDescription = requires(const T& value) {
    { description(value) } -> std::convertible_to<std::string>;
};
template <class T>
concept MemberDebugDescription = requires(const T& value) {
    { value.debugDescription() } -> std::convertible_to<std::string>;
};
template <class T>
concept FreeDebugDescription = requires(const T& value) {
    { debugDescription(value) } -> std::convertible_to<std::string>;
};

using platform::IsOptional;

// Ranges whose elements are key-value pairs print as dictionaries.
template <class T>
concept PairRange = std::ranges::input_range<T> && requires(const std::ranges::range_value_t<T>& entry) {
    entry.first;
    entry.second;
};

template <class T>
consteval bool describable() {
    if constexpr (std::same_as<T, Error> || MemberDescription<T> || FreeDescription<T> ||
                  std::same_as<T, bool> || Integer<T> || std::same_as<T, double> || std::same_as<T, float> ||
                  Text<T> ||
                  (std::is_array_v<T> && std::same_as<std::remove_cv_t<std::remove_extent_t<T>>, char>)) {
        return true;
    } else if constexpr (IsOptional<T>::value) {
        return describable<typename T::value_type>();
    } else if constexpr (PairRange<T>) {
        using Entry = std::ranges::range_value_t<T>;
        return describable<std::remove_cvref_t<decltype(std::declval<Entry>().first)>>() &&
               describable<std::remove_cvref_t<decltype(std::declval<Entry>().second)>>();
    } else if constexpr (std::ranges::input_range<T>) {
        // A range of itself (a JSON value, a path) has no list form.
        using Element = std::remove_cvref_t<std::ranges::range_value_t<T>>;
        if constexpr (std::same_as<Element, T>) {
            return false;
        } else {
            return describable<Element>();
        }
    } else {
        return false;
    }
}

}  // namespace detail

// Anything `describe` turns into text.
template <class T>
concept Describable = detail::describable<std::remove_cvref_t<T>>();

template <Describable T>
std::string debugDescribe(const T& value);

// `Optional(<debug form>)`, or `nil`.
template <Describable T>
std::string debugOptional(const std::optional<T>& value) {
    return value ? "Optional(" + debugDescribe(*value) + ")" : "nil";
}

template <Describable T>
std::string describe(const T& value) {
    using Value = std::remove_cvref_t<T>;
    if constexpr (std::same_as<Value, Error>) {
        return detail::describeError(value);
    } else if constexpr (detail::MemberDescription<Value>) {
        return value.description();
    } else if constexpr (detail::FreeDescription<Value>) {
        return description(value);
    } else if constexpr (std::same_as<Value, bool>) {
        return value ? "true" : "false";
    } else if constexpr (detail::Integer<Value>) {
        return std::to_string(value);
    } else if constexpr (std::same_as<Value, double>) {
        return detail::describeDouble(value);
    } else if constexpr (std::same_as<Value, float>) {
        return detail::describeFloat(value);
    } else if constexpr (std::is_pointer_v<Value>) {
        return value == nullptr ? "nil" : std::string(value);
    } else if constexpr (detail::Text<Value> || std::is_array_v<Value>) {
        return std::string(value);
    } else if constexpr (detail::IsOptional<Value>::value) {
        return debugOptional(value);
    } else if constexpr (detail::PairRange<Value>) {
        if (std::ranges::empty(value)) return "[:]";
        std::string text = "[";
        for (const auto& entry : value) {
            if (text.size() > 1) text += ", ";
            text += debugDescribe(entry.first) + ": " + debugDescribe(entry.second);
        }
        return text + "]";
    } else {
        std::string text = "[";
        for (const auto& element : value) {
            if (text.size() > 1) text += ", ";
            text += debugDescribe(element);
        }
        return text + "]";
    }
}

template <Describable T>
std::string debugDescribe(const T& value) {
    using Value = std::remove_cvref_t<T>;
    if constexpr (std::is_pointer_v<Value>) {
        return value == nullptr ? "nil" : debugString(value);
    } else if constexpr (detail::Text<Value> || std::is_array_v<Value>) {
        return debugString(value);
    } else if constexpr (detail::MemberDebugDescription<Value>) {
        return value.debugDescription();
    } else if constexpr (detail::FreeDebugDescription<Value>) {
        return debugDescription(value);
    } else {
        return describe(value);
    }
}

}  // namespace platform
