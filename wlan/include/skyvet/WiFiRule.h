/*
 * Gives the four rules their text form, which the JSON of a network record also uses, and lists
 * them with a type name for the platform's raw-value support.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace skyvet {

// What to do when a network is joined: connect the VPN, disconnect it, do nothing, or ask.
enum class WiFiRule { connect, disconnect, skip, ask };

constexpr std::string_view rawValue(WiFiRule rule) {
    switch (rule) {
        case WiFiRule::connect:
            return "connect";
        case WiFiRule::disconnect:
            return "disconnect";
        case WiFiRule::skip:
            return "skip";
        case WiFiRule::ask:
            return "ask";
    }
    // Reached just by a value outside the four enumerators, such as one cast from an integer; its
    // text is then empty.
    return {};
}

inline std::string description(WiFiRule rule) { return std::string(rawValue(rule)); }

}  // namespace skyvet

template <>
struct platform::RawValues<skyvet::WiFiRule> {
    using RawValue = std::string_view;
    static constexpr std::string_view kTypeName = "WiFiRule";
    // A new enumerator needs a place here as well as a case in rawValue; a plain array does not
    // make the compiler ask for it.
    static constexpr std::array allCases{skyvet::WiFiRule::connect, skyvet::WiFiRule::disconnect,
                                         skyvet::WiFiRule::skip, skyvet::WiFiRule::ask};
};
