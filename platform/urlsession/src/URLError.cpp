/*
 * Turns a numeric URL-loading error code into an Error that carries the domain kURLErrorDomain,
 * the code and an English sentence. The one-argument makeURLError looks the sentence up with
 * urlErrorDescription and passes both on to the two-argument overload, which builds the Error.
 */
#include "platform/urlsession/URLError.h"

namespace platform {

// A code without a case still gets a sentence, the one under default, so the result is never
// empty. For example, URLErrorTimedOut gives "The request timed out.", while URLErrorUnknown has
// no case and gives "An unknown error occurred."
std::string urlErrorDescription(std::int64_t code) {
    switch (code) {
        case URLErrorCancelled:
            return "The request was cancelled.";
        case URLErrorBadURL:
            return "The URL is malformed.";
        case URLErrorTimedOut:
            return "The request timed out.";
        case URLErrorUnsupportedURL:
            return "The URL is not supported.";
        case URLErrorCannotFindHost:
            return "A server with the specified hostname could not be found.";
        case URLErrorCannotConnectToHost:
            return "Could not connect to the server.";
        case URLErrorNetworkConnectionLost:
            return "The network connection was lost.";
        case URLErrorDNSLookupFailed:
            return "The host name could not be resolved.";
        case URLErrorHTTPTooManyRedirects:
            return "There were too many redirects.";
        case URLErrorNotConnectedToInternet:
            return "The Internet connection appears to be offline.";
        case URLErrorCallIsActive:
            return "A call is active.";
        case URLErrorDataNotAllowed:
            return "Data is not allowed on this connection.";
        case URLErrorInternationalRoamingOff:
            return "International roaming is off.";
        case URLErrorAppTransportSecurityRequiresSecureConnection:
            return "A secure connection is required to reach this server.";
        case URLErrorSecureConnectionFailed:
            return "A secure connection to the server could not be made.";
        case URLErrorServerCertificateUntrusted:
            return "The certificate for this server is invalid.";
        default:
            return "An unknown error occurred.";
    }
}

Error makeURLError(std::int64_t code) { return makeURLError(code, urlErrorDescription(code)); }

// Takes the description as given, for callers with a text of their own; the code is not checked
// against the table above.
Error makeURLError(std::int64_t code, std::string description) {
    return Error(std::string(kURLErrorDomain), code, std::move(description));
}

}  // namespace platform
