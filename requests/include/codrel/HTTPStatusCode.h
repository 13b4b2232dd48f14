#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace codrel {

// The HTTP status codes the request layer knows, in declaration order. `continue` is a C++
// keyword, so its case carries a trailing underscore.
enum class HTTPStatusCode : int {
    continue_ = 100,
    switchingProtocols = 101,
    processing = 102,
    ok = 200,
    created = 201,
    accepted = 202,
    nonAuthoritativeInformation = 203,
    noContent = 204,
    resetContent = 205,
    partialContent = 206,
    multiStatus = 207,
    alreadyReported = 208,
    iMUsed = 226,
    multipleChoices = 300,
    movedPermanently = 301,
    found = 302,
    seeOther = 303,
    notModified = 304,
    useProxy = 305,
    switchProxy = 306,
    temporaryRedirect = 307,
    permanentRedirect = 308,
    badRequest = 400,
    unauthorized = 401,
    paymentRequired = 402,
    forbidden = 403,
    notFound = 404,
    methodNotAllowed = 405,
    notAcceptable = 406,
    proxyAuthenticationRequired = 407,
    requestTimeout = 408,
    conflict = 409,
    gone = 410,
    lengthRequired = 411,
    preconditionFailed = 412,
    payloadTooLarge = 413,
    uriTooLong = 414,
    unsupportedMediaType = 415,
    rangeNotSatisfiable = 416,
    expectationFailed = 417,
    imATeapot = 418,
    misdirectedRequest = 421,
    unprocessableEntity = 422,
    locked = 423,
    failedDependency = 424,
    upgradeRequired = 426,
    preconditionRequired = 428,
    tooManyRequests = 429,
    requestHeaderFieldsTooLarge = 431,
    unavailableForLegalReasons = 451,
    internalServerError = 500,
    notImplemented = 501,
    badGateway = 502,
    serviceUnavailable = 503,
    gatewayTimeout = 504,
    httpVersionNotSupported = 505,
    variantAlsoNegotiates = 506,
    insufficientStorage = 507,
    loopDetected = 508,
    notExtended = 510,
    networkAuthenticationRequired = 511,
};

// The class of a status code, named by the first code of its hundred.
enum class HTTPStatusCategory : int {
    unknown = 0,
    informational = 100,
    success = 200,
    redirection = 300,
    clientError = 400,
    serverError = 500,
};

struct HTTPStatusCodeCase {
    HTTPStatusCode code;
    std::string_view name;
};

// Every case in declaration order, with the case's name.
extern const std::array<HTTPStatusCodeCase, 61> kHTTPStatusCodeCases;

inline constexpr std::array<HTTPStatusCategory, 6> kHTTPStatusCategoryAllCases = {
    HTTPStatusCategory::unknown,     HTTPStatusCategory::informational, HTTPStatusCategory::success,
    HTTPStatusCategory::redirection, HTTPStatusCategory::clientError,   HTTPStatusCategory::serverError,
};

constexpr int rawValue(HTTPStatusCode code) { return static_cast<int>(code); }
constexpr int rawValue(HTTPStatusCategory category) { return static_cast<int>(category); }

// The case of a number; none for a number without one.
std::optional<HTTPStatusCode> httpStatusCode(int rawValue);
// Exactly 0, 100, 200, 300, 400 and 500 have a category.
std::optional<HTTPStatusCategory> httpStatusCategory(int rawValue);

HTTPStatusCategory category(HTTPStatusCode code);
std::string_view name(HTTPStatusCode code);

}  // namespace codrel
