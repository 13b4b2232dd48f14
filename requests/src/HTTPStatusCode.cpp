/*
 * Translates between HTTP status numbers, the HTTPStatusCode enumerators, their names and their
 * categories. One table pairs the enumerators with their names, and the lookups by number and by
 * enumerator search it from front to back. The category of a code is found by rounding its number
 * down to a full hundred and searching the list of categories for the result. The functions change
 * no state, and a failed lookup shows in the result, not as an exception.
 */
#include "codrel/HTTPStatusCode.h"

#include <algorithm>

namespace codrel {

// The size is written out, so it has to change together with the entries: one entry too many does
// not compile, while one too few leaves an empty entry at the end that the lookups would search as
// well. An enumerator left out of the table is unknown to httpStatusCode and has an empty name.
// The order does not affect results as long as no code appears twice.
const std::array<HTTPStatusCodeCase, 61> kHTTPStatusCodeCases = {
    HTTPStatusCodeCase{HTTPStatusCode::continue_, "continue"},
    HTTPStatusCodeCase{HTTPStatusCode::switchingProtocols, "switchingProtocols"},
    HTTPStatusCodeCase{HTTPStatusCode::processing, "processing"},
    HTTPStatusCodeCase{HTTPStatusCode::ok, "ok"},
    HTTPStatusCodeCase{HTTPStatusCode::created, "created"},
    HTTPStatusCodeCase{HTTPStatusCode::accepted, "accepted"},
    HTTPStatusCodeCase{HTTPStatusCode::nonAuthoritativeInformation, "nonAuthoritativeInformation"},
    HTTPStatusCodeCase{HTTPStatusCode::noContent, "noContent"},
    HTTPStatusCodeCase{HTTPStatusCode::resetContent, "resetContent"},
    HTTPStatusCodeCase{HTTPStatusCode::partialContent, "partialContent"},
    HTTPStatusCodeCase{HTTPStatusCode::multiStatus, "multiStatus"},
    HTTPStatusCodeCase{HTTPStatusCode::alreadyReported, "alreadyReported"},
    HTTPStatusCodeCase{HTTPStatusCode::iMUsed, "iMUsed"},
    HTTPStatusCodeCase{HTTPStatusCode::multipleChoices, "multipleChoices"},
    HTTPStatusCodeCase{HTTPStatusCode::movedPermanently, "movedPermanently"},
    HTTPStatusCodeCase{HTTPStatusCode::found, "found"},
    HTTPStatusCodeCase{HTTPStatusCode::seeOther, "seeOther"},
    HTTPStatusCodeCase{HTTPStatusCode::notModified, "notModified"},
    HTTPStatusCodeCase{HTTPStatusCode::useProxy, "useProxy"},
    HTTPStatusCodeCase{HTTPStatusCode::switchProxy, "switchProxy"},
    HTTPStatusCodeCase{HTTPStatusCode::temporaryRedirect, "temporaryRedirect"},
    HTTPStatusCodeCase{HTTPStatusCode::permanentRedirect, "permanentRedirect"},
    HTTPStatusCodeCase{HTTPStatusCode::badRequest, "badRequest"},
    HTTPStatusCodeCase{HTTPStatusCode::unauthorized, "unauthorized"},
    HTTPStatusCodeCase{HTTPStatusCode::paymentRequired, "paymentRequired"},
    HTTPStatusCodeCase{HTTPStatusCode::forbidden, "forbidden"},
    HTTPStatusCodeCase{HTTPStatusCode::notFound, "notFound"},
    HTTPStatusCodeCase{HTTPStatusCode::methodNotAllowed, "methodNotAllowed"},
    HTTPStatusCodeCase{HTTPStatusCode::notAcceptable, "notAcceptable"},
    HTTPStatusCodeCase{HTTPStatusCode::proxyAuthenticationRequired, "proxyAuthenticationRequired"},
    HTTPStatusCodeCase{HTTPStatusCode::requestTimeout, "requestTimeout"},
    HTTPStatusCodeCase{HTTPStatusCode::conflict, "conflict"},
    HTTPStatusCodeCase{HTTPStatusCode::gone, "gone"},
    HTTPStatusCodeCase{HTTPStatusCode::lengthRequired, "lengthRequired"},
    HTTPStatusCodeCase{HTTPStatusCode::preconditionFailed, "preconditionFailed"},
    HTTPStatusCodeCase{HTTPStatusCode::payloadTooLarge, "payloadTooLarge"},
    HTTPStatusCodeCase{HTTPStatusCode::uriTooLong, "uriTooLong"},
    HTTPStatusCodeCase{HTTPStatusCode::unsupportedMediaType, "unsupportedMediaType"},
    HTTPStatusCodeCase{HTTPStatusCode::rangeNotSatisfiable, "rangeNotSatisfiable"},
    HTTPStatusCodeCase{HTTPStatusCode::expectationFailed, "expectationFailed"},
    HTTPStatusCodeCase{HTTPStatusCode::imATeapot, "imATeapot"},
    HTTPStatusCodeCase{HTTPStatusCode::misdirectedRequest, "misdirectedRequest"},
    HTTPStatusCodeCase{HTTPStatusCode::unprocessableEntity, "unprocessableEntity"},
    HTTPStatusCodeCase{HTTPStatusCode::locked, "locked"},
    HTTPStatusCodeCase{HTTPStatusCode::failedDependency, "failedDependency"},
    HTTPStatusCodeCase{HTTPStatusCode::upgradeRequired, "upgradeRequired"},
    HTTPStatusCodeCase{HTTPStatusCode::preconditionRequired, "preconditionRequired"},
    HTTPStatusCodeCase{HTTPStatusCode::tooManyRequests, "tooManyRequests"},
    HTTPStatusCodeCase{HTTPStatusCode::requestHeaderFieldsTooLarge, "requestHeaderFieldsTooLarge"},
    HTTPStatusCodeCase{HTTPStatusCode::unavailableForLegalReasons, "unavailableForLegalReasons"},
    HTTPStatusCodeCase{HTTPStatusCode::internalServerError, "internalServerError"},
    HTTPStatusCodeCase{HTTPStatusCode::notImplemented, "notImplemented"},
    HTTPStatusCodeCase{HTTPStatusCode::badGateway, "badGateway"},
    HTTPStatusCodeCase{HTTPStatusCode::serviceUnavailable, "serviceUnavailable"},
    HTTPStatusCodeCase{HTTPStatusCode::gatewayTimeout, "gatewayTimeout"},
    HTTPStatusCodeCase{HTTPStatusCode::httpVersionNotSupported, "httpVersionNotSupported"},
    HTTPStatusCodeCase{HTTPStatusCode::variantAlsoNegotiates, "variantAlsoNegotiates"},
    HTTPStatusCodeCase{HTTPStatusCode::insufficientStorage, "insufficientStorage"},
    HTTPStatusCodeCase{HTTPStatusCode::loopDetected, "loopDetected"},
    HTTPStatusCodeCase{HTTPStatusCode::notExtended, "notExtended"},
    HTTPStatusCodeCase{HTTPStatusCode::networkAuthenticationRequired, "networkAuthenticationRequired"},
};

// Compares the number with the raw value of the entries, so 404 gives notFound, while a number
// without an entry, such as 0, gives nullopt rather than an enumerator that the table does not
// hold.
std::optional<HTTPStatusCode> httpStatusCode(int rawValue) {
    const auto found = std::ranges::find(kHTTPStatusCodeCases, rawValue, [](const HTTPStatusCodeCase& entry) {
        // The qualifier is needed: inside this function the parameter rawValue hides the function
        // of the same name.
        return codrel::rawValue(entry.code);
    });
    if (found == kHTTPStatusCodeCases.end()) return std::nullopt;
    return found->code;
}

// Expects the raw value of a category, not a status code; category() does the rounding before it
// calls this.
std::optional<HTTPStatusCategory> httpStatusCategory(int rawValue) {
    for (const auto category : kHTTPStatusCategoryAllCases) {
        if (codrel::rawValue(category) == rawValue) return category;
    }
    return std::nullopt;
}

HTTPStatusCategory category(HTTPStatusCode code) {
    // Integer division drops the last two digits: 404 / 100 is 4, and 4 * 100 is 400, which is
    // then looked up. A hundred that no category has becomes unknown, so callers get a category
    // for any code.
    return httpStatusCategory(rawValue(code) / 100 * 100).value_or(HTTPStatusCategory::unknown);
}

// A code without an entry gives an empty view, and CodrelError::text() would then print
// "withStatus()". Otherwise the view refers to the text of the table, which lasts as long as the
// program.
std::string_view name(HTTPStatusCode code) {
    const auto found = std::ranges::find(kHTTPStatusCodeCases, code, &HTTPStatusCodeCase::code);
    return found == kHTTPStatusCodeCases.end() ? std::string_view() : found->name;
}

}  // namespace codrel
