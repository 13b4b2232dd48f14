#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace platform {

// One cookie as the cookie engine keeps it.
struct HTTPCookie {
    std::string name{};
    std::string value{};
    // A leading "." (or `includeSubdomains`) lets subdomains see it.
    std::string domain{};
    bool includeSubdomains = false;
    std::string path = "/";
    bool isSecure = false;
    bool isHTTPOnly = false;
    // No value: a session cookie.
    std::optional<std::chrono::system_clock::time_point> expiresDate{};

    friend bool operator==(const HTTPCookie&, const HTTPCookie&) = default;
};

}  // namespace platform
