/*
 * Pins how NetworkError values present themselves and how failures from the request layer are
 * translated into them. One test walks the full list of cases with their names, messages and
 * codes. The other two feed errors to networkError() and check what comes back: either a
 * NetworkError in its own domain, or the input as it was. Results are read through the type-erased
 * platform error, whose as<T>() yields null when it holds another type.
 */
#include <gtest/gtest.h>

#include <string>

#include "codrel/CodrelError.h"
#include "parlon/NetworkError.h"
#include "platform/json/DecodingError.h"
#include "platform/urlsession/URLError.h"

namespace parlon {
namespace {

using codrel::CodrelError;
using codrel::HTTPStatusCode;

TEST(NetworkErrorTest, EachCaseHasItsNameMessageAndCode) {
    const struct {
        NetworkError error;
        const char* name;
        const char* message;
    } cases[] = {
        {NetworkError::networkConnectionLost, "URL Error", "The network connection was lost"},
        {NetworkError::unknown, "Unknown Error", "Something went wrong"},
        {NetworkError::decodeError, "Decode Error", "Error during decoding"},
        {NetworkError::userNotLoggedIn, "User Not Logged In", "Sorry, you must log in first"},
        {NetworkError::offline, "You are offline", "It seems that you are offline"},
        {NetworkError::networkEngineProcessed, "Internal Error", "Internal Error"},
        {NetworkError::badResponse, "Bad Response", "Bad Response"},
        {NetworkError::invalidCredentials, "The email or password you entered is incorrect",
         "The email or password you entered is incorrect"},
        {NetworkError::serviceUnavailable, "Service Temporarily Unavailable", "Service Temporarily Unavailable"},
    };
    // The table has to follow the order of kAllNetworkErrors, because the loop pairs the two by
    // index. The assertion ends the test on a length mismatch, before the loop could index past
    // the shorter list.
    ASSERT_EQ(std::size(cases), kAllNetworkErrors.size());
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& row = cases[index];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kAllNetworkErrors[index], row.error);
        EXPECT_EQ(name(row.error), row.name);
        EXPECT_EQ(message(row.error), row.message);
        const auto error = makeError(row.error);
        EXPECT_EQ(error.domain(), "Parlon.NetworkError");
        // A case's code is its position in the list: networkConnectionLost is 0, userNotLoggedIn
        // 3, serviceUnavailable 8. Inserting or moving a case therefore shifts the codes behind
        // it.
        EXPECT_EQ(error.code(), static_cast<std::int64_t>(index));
        EXPECT_EQ(error.description(), row.message);
        ASSERT_NE(error.as<NetworkError>(), nullptr);
        EXPECT_EQ(*error.as<NetworkError>(), row.error);
    }
}

TEST(NetworkErrorTest, RequestLayerErrorsMapToTheirCase) {
    const struct {
        const char* name;
        CodrelError input;
        NetworkError expected;
    } cases[] = {
        {"401", CodrelError::withStatus(HTTPStatusCode::unauthorized), NetworkError::userNotLoggedIn},
        {"422", CodrelError::withStatus(HTTPStatusCode::unprocessableEntity), NetworkError::invalidCredentials},
        {"503", CodrelError::withStatus(HTTPStatusCode::serviceUnavailable), NetworkError::serviceUnavailable},
        {"500", CodrelError::withStatus(HTTPStatusCode::internalServerError), NetworkError::networkEngineProcessed},
        {"connection lost", CodrelError::networkConnectionLost(), NetworkError::networkConnectionLost},
        {"unknown", CodrelError::unknown(), NetworkError::unknown},
        {"bad response", CodrelError::badResponse(), NetworkError::badResponse},
        {"decode error", CodrelError::decodeError(), NetworkError::decodeError},
        {"malformed URL", CodrelError::malformedURL(), NetworkError::networkEngineProcessed},
        {"retry", CodrelError::retry(), NetworkError::networkEngineProcessed},
    };
    // 401, 422 and 503 have cases of their own, while 500, a malformed URL and a retry share
    // networkEngineProcessed, so the case alone doesn't tell those three apart.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto mapped = networkError(row.input.error());
        ASSERT_NE(mapped.as<NetworkError>(), nullptr);
        EXPECT_EQ(*mapped.as<NetworkError>(), row.expected);
        EXPECT_EQ(mapped.domain(), kNetworkErrorDomain);
    }
}

TEST(NetworkErrorTest, OtherErrorsPassThroughUnchanged) {
    auto offline = platform::makeURLError(platform::URLErrorNotConnectedToInternet);
    const auto mapped = networkError(offline);
    EXPECT_EQ(mapped.domain(), "NSURLErrorDomain");
    EXPECT_EQ(mapped.code(), -1009);
    EXPECT_EQ(mapped.description(), offline.description());
    // NetworkError has an offline case, yet networkError() doesn't produce it here: the caller
    // still sees the URL error with -1009.
    EXPECT_EQ(mapped.as<NetworkError>(), nullptr);

    const auto cancelled = networkError(platform::makeURLError(platform::URLErrorCancelled));
    // Code -999 has to survive the mapping, since callers recognise a cancelled request by this
    // domain and code.
    EXPECT_TRUE(cancelled.is(platform::kURLErrorDomain, -999));

    // A concrete DecodingError keeps its type and coding path, unlike CodrelError::decodeError,
    // which becomes NetworkError::decodeError.
    const auto corrupted = networkError(platform::Error::from(
        platform::json::DecodingError{platform::json::DecodingErrorKind::dataCorrupted, "Date", "no date"}));
    ASSERT_NE(corrupted.as<platform::json::DecodingError>(), nullptr);
    EXPECT_EQ(corrupted.as<platform::json::DecodingError>()->codingPath, "Date");
}

}  // namespace
}  // namespace parlon
