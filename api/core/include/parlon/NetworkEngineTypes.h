#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "platform/error/Error.h"

namespace parlon {

// The result and reason types of the network engine. The engine inherits them, so that its
// users name them `NetworkEngine::Result<T>`, `NetworkEngine::SessionInvalidReason` and
// `NetworkEngine::DGAFailReason`; the parts below the engine name them through this base.
struct NetworkEngineTypes {
    // A success value, or a non-empty list of errors (the mapped error first).
    template <class T>
    using Result = std::expected<T, std::vector<platform::Error>>;

    // Why observers hear that the session ended.
    enum class SessionInvalidReason : std::uint8_t { refreshFailed, logout, tokensInvalid };
    static constexpr std::array kAllSessionInvalidReasons{
        SessionInvalidReason::refreshFailed, SessionInvalidReason::logout, SessionInvalidReason::tokensInvalid};

    // Part of the engine's interface; nothing in the library produces one.
    enum class DGAFailReason : std::uint8_t { noInternetConnection, noDomains };
    static constexpr std::array kAllDGAFailReasons{DGAFailReason::noInternetConnection,
                                                   DGAFailReason::noDomains};
};

}  // namespace parlon
