/*
 * Translates transport errors into the engine's own NetworkError values and supplies their names
 * and messages. networkError is the entry point for a failed run: a CodrelError goes through
 * fromCodrel, and through fromStatus if its kind is withStatus, while other errors pass unchanged.
 * The texts come from one table, textsOf.
 */
#include "parlon/NetworkError.h"

#include "codrel/CodrelError.h"

namespace parlon {

namespace {

// Views of string literals, which live as long as the program; name and message copy them into
// strings.
struct Texts {
    std::string_view name;
    std::string_view message;
};

constexpr Texts textsOf(NetworkError error) {
    switch (error) {
        case NetworkError::networkConnectionLost:
            return {"URL Error", "The network connection was lost"};
        case NetworkError::unknown:
            return {"Unknown Error", "Something went wrong"};
        case NetworkError::decodeError:
            return {"Decode Error", "Error during decoding"};
        case NetworkError::userNotLoggedIn:
            return {"User Not Logged In", "Sorry, you must log in first"};
        case NetworkError::offline:
            return {"You are offline", "It seems that you are offline"};
        case NetworkError::networkEngineProcessed:
            return {"Internal Error", "Internal Error"};
        case NetworkError::badResponse:
            return {"Bad Response", "Bad Response"};
        case NetworkError::invalidCredentials:
            return {"The email or password you entered is incorrect",
                    "The email or password you entered is incorrect"};
        case NetworkError::serviceUnavailable:
            return {"Service Temporarily Unavailable", "Service Temporarily Unavailable"};
    }
    // Reached when no case matches. name and message then give an empty string, not nullopt.
    return {};
}

// Three statuses keep a meaning of their own: 401, 422 and 503. The rest, such as 404 or 500,
// become networkEngineProcessed.
NetworkError fromStatus(codrel::HTTPStatusCode status) {
    switch (status) {
        case codrel::HTTPStatusCode::unauthorized:
            return NetworkError::userNotLoggedIn;
        case codrel::HTTPStatusCode::unprocessableEntity:
            return NetworkError::invalidCredentials;
        case codrel::HTTPStatusCode::serviceUnavailable:
            return NetworkError::serviceUnavailable;
        default:
            return NetworkError::networkEngineProcessed;
    }
}

NetworkError fromCodrel(const codrel::CodrelError& error) {
    using Kind = codrel::CodrelError::Kind;
    switch (error.kind()) {
        case Kind::withStatus:
            return fromStatus(*error.status());
        case Kind::networkConnectionLost:
            return NetworkError::networkConnectionLost;
        case Kind::unknown:
            return NetworkError::unknown;
        case Kind::badResponse:
            return NetworkError::badResponse;
        case Kind::decodeError:
            return NetworkError::decodeError;
        // Callers see both of these only as an internal error.
        case Kind::malformedURL:
        case Kind::retry:
            return NetworkError::networkEngineProcessed;
    }
    return NetworkError::networkEngineProcessed;
}

}  // namespace

std::optional<std::string> name(NetworkError error) { return std::string(textsOf(error).name); }

std::optional<std::string> message(NetworkError error) { return std::string(textsOf(error).message); }

platform::Error makeError(NetworkError error) { return platform::Error::from(error); }

// Only a CodrelError is translated, so a cancelled URL call, for example, keeps its own code.
platform::Error networkError(const platform::Error& error) {
    if (const auto* codrelError = error.as<codrel::CodrelError>()) return makeError(fromCodrel(*codrelError));
    return error;
}

}  // namespace parlon
