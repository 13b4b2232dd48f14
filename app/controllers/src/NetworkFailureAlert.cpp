/*
 * Turns an error into the alert to show, or into nullopt when no alert is due. The app's own
 * network errors are judged first by their enumerator; other errors must count as connection
 * errors and are then split by code into no internet or service unreachable.
 */
#include "tavrin/NetworkFailureAlert.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "codrel/NetworkConnectionError.h"
#include "parlon/NetworkError.h"
#include "platform/urlsession/URLError.h"

namespace tavrin {

std::optional<ApplicationAlert> networkFailureAlert(const platform::Error& error) {
    if (const auto* failure = error.as<parlon::NetworkError>()) {
        switch (*failure) {
            case parlon::NetworkError::offline:
                return ApplicationAlert::noInternetConnection();
            case parlon::NetworkError::networkConnectionLost:
            case parlon::NetworkError::serviceUnavailable:
                return ApplicationAlert::serviceUnreachable();
            case parlon::NetworkError::unknown:
            case parlon::NetworkError::decodeError:
            case parlon::NetworkError::userNotLoggedIn:
            case parlon::NetworkError::networkEngineProcessed:
            case parlon::NetworkError::badResponse:
            case parlon::NetworkError::invalidCredentials:
                return std::nullopt;
        }
        // Reached only if the value matches no enumerator listed above; it too shows no alert.
        return std::nullopt;
    }
    // The codes below are compared without looking at the domain, so errors that are not
    // connection errors must be turned away first.
    if (!codrel::networkConnectionError(error)) return std::nullopt;
    // Without a network the route or the name lookup fails first; a time-out, a refused connection
    // or one dropped midway happen with both in place: the service fails, not the network.
    static constexpr std::array<std::int64_t, 6> kOffline = {
        platform::URLErrorNotConnectedToInternet, platform::URLErrorDataNotAllowed,
        platform::URLErrorInternationalRoamingOff, platform::URLErrorCallIsActive,
        platform::URLErrorCannotFindHost,           platform::URLErrorDNSLookupFailed};
    // A failed name lookup is in the list and gives the no internet alert; a time-out is not, and
    // falls through to service unreachable.
    if (std::ranges::find(kOffline, error.code()) != kOffline.end()) return ApplicationAlert::noInternetConnection();
    return ApplicationAlert::serviceUnreachable();
}

}  // namespace tavrin
