/*
 * Defines the session states with integer raw values and a separate text for each, so the number
 * and the description of a state differ: pending is 2 as a raw value and "pending" as text.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/base/RawValueEnumeration.h"

namespace tessary {

// Whether the backend session is usable; the raw value is the integer tag.
enum class SessionState { valid = 0, invalid = 1, pending = 2 };

inline std::string description(SessionState state) {
    switch (state) {
        case SessionState::valid:
            return "valid";
        case SessionState::invalid:
            return "invalid";
        case SessionState::pending:
            return "pending";
    }
    return "valid";
}

}  // namespace tessary

// The list is kept by hand, so a new state belongs here too.
template <>
struct platform::RawValues<tessary::SessionState> {
    using RawValue = int;
    static constexpr std::string_view kTypeName = "SessionState";
    static constexpr std::array allCases{tessary::SessionState::valid, tessary::SessionState::invalid,
                                         tessary::SessionState::pending};
};
