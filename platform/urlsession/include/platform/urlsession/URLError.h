#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error/Error.h"

namespace platform {

inline constexpr std::string_view kURLErrorDomain = "NSURLErrorDomain";

// The URL-loading codes this layer produces (and a few others callers name).
enum URLErrorCode : std::int64_t {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorDNSLookupFailed = -1006,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorCallIsActive = -1019,
    URLErrorDataNotAllowed = -1020,
    URLErrorInternationalRoamingOff = -1018,
    URLErrorAppTransportSecurityRequiresSecureConnection = -1022,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateUntrusted = -1202,
};

// An error of "NSURLErrorDomain" with the code's own short description.
Error makeURLError(std::int64_t code);
// The same with a description that says more than the code's own.
Error makeURLError(std::int64_t code, std::string description);
// The short English sentence for a code.
std::string urlErrorDescription(std::int64_t code);

}  // namespace platform
