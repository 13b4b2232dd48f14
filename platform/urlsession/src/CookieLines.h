#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/urlsession/HTTPCookie.h"

namespace platform::detail {

// A cookie in the Netscape cookie-file form that libcurl's cookie engine reads and lists.
std::string cookieLine(const HTTPCookie& cookie);
std::optional<HTTPCookie> cookieFromLine(std::string_view line);

}  // namespace platform::detail
