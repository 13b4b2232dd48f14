#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/urlsession/HTTPHeaders.h"
#include "platform/urlsession/URL.h"

namespace platform {

// The head of an HTTP answer: where it came from (after redirects), its status and its fields.
class HTTPURLResponse {
public:
    HTTPURLResponse(URL url, int statusCode, HTTPHeaders headers)
        : url_(std::move(url)), statusCode_(statusCode), headers_(std::move(headers)) {}

    const URL& url() const { return url_; }
    int statusCode() const { return statusCode_; }
    const HTTPHeaders& allHeaderFields() const { return headers_; }
    std::optional<std::string> value(std::string_view field) const { return headers_.value(field); }

private:
    URL url_;
    int statusCode_;
    HTTPHeaders headers_;
};

}  // namespace platform
