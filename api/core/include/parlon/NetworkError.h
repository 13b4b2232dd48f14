#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/Error.h"

namespace parlon {

// What the backend client reports to its callers. A case's position is its code in the domain
// "Parlon.NetworkError"; its description is its message. Nothing in the library produces
// `offline`.
enum class NetworkError : std::uint8_t {
    networkConnectionLost,
    unknown,
    decodeError,
    userNotLoggedIn,
    offline,
    networkEngineProcessed,
    badResponse,
    invalidCredentials,
    serviceUnavailable,
};

inline constexpr std::array kAllNetworkErrors{
    NetworkError::networkConnectionLost, NetworkError::unknown,
    NetworkError::decodeError,           NetworkError::userNotLoggedIn,
    NetworkError::offline,               NetworkError::networkEngineProcessed,
    NetworkError::badResponse,           NetworkError::invalidCredentials,
    NetworkError::serviceUnavailable,
};

inline constexpr std::string_view kNetworkErrorDomain = "Parlon.NetworkError";

// The short title and the sentence shown to the user; present for every case.
std::optional<std::string> name(NetworkError error);
std::optional<std::string> message(NetworkError error);

// The error as a platform error carrying the case.
platform::Error makeError(NetworkError error);

// The request layer's errors as the client reports them: an HTTP status of 401, 422 or 503 and
// the transport and decoding kinds become their own case, every other request-layer error
// `networkEngineProcessed`. Any error of another kind (a URL-loading error, say) comes back
// unchanged, payload included.
platform::Error networkError(const platform::Error& error);

}  // namespace parlon

template <>
struct platform::ErrorTraits<parlon::NetworkError> {
    static std::string domain(const parlon::NetworkError&) { return std::string(parlon::kNetworkErrorDomain); }
    static std::int64_t code(const parlon::NetworkError& error) { return static_cast<std::int64_t>(error); }
    static std::string description(const parlon::NetworkError& error) {
        return parlon::message(error).value_or("");
    }
};
