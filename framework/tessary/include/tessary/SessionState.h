#pragma once

#include <array>
#include <string>

#include "tessary/CaseIterable.h"

namespace tessary {

// Whether the backend session is usable.
enum class SessionState { valid = 0, invalid = 1, pending = 2 };

inline constexpr std::array<SessionState, 3> kSessionStateAllCases = {
    SessionState::valid, SessionState::invalid, SessionState::pending};

constexpr int rawValue(SessionState state) { return static_cast<int>(state); }

template <>
inline constexpr std::span<const SessionState> kAllCases<SessionState> = kSessionStateAllCases;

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
