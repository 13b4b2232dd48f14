#include "RequestHeadCheck.h"

#include <algorithm>
#include <string_view>

#include "platform/urlsession/URLError.h"

namespace platform::detail {

namespace {

// RFC 7230's tchar.
bool isTokenCharacter(char c) {
    static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kMarks.find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) { return !text.empty() && std::ranges::all_of(text, isTokenCharacter); }

bool breaksLine(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

Error refusal(const std::string& reason) {
    return makeURLError(URLErrorBadURL, reason + " The request was not sent.");
}

}  // namespace

std::optional<Error> requestHeadFault(const URLRequest& request) {
    if (!isToken(request.httpMethod())) {
        return refusal("The request's method is not an HTTP token.");
    }
    for (const auto& field : request.allHTTPHeaderFields().fields()) {
        if (!isToken(field.name)) {
            return refusal("A header field name is not an HTTP token.");
        }
        if (breaksLine(field.value)) {
            return refusal("The value of the header field \"" + field.name + "\" holds CR, LF or NUL.");
        }
    }
    return std::nullopt;
}

}  // namespace platform::detail
