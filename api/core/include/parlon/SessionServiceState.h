#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace parlon {

// The session's state as the session service last announced it (`SessionService::State`).
enum class SessionServiceState : std::uint8_t { sessionValid, refreshFailed, forceInvalidate, tokensInvalid };

inline constexpr std::array kAllSessionServiceStates{SessionServiceState::sessionValid,
                                                     SessionServiceState::refreshFailed,
                                                     SessionServiceState::forceInvalidate,
                                                     SessionServiceState::tokensInvalid};

std::string description(SessionServiceState state);

}  // namespace parlon
