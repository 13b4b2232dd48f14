#include "CookieLines.h"

#include <charconv>
#include <vector>

namespace platform::detail {

namespace {

constexpr std::string_view kHTTPOnlyPrefix = "#HttpOnly_";

}  // namespace

std::string cookieLine(const HTTPCookie& cookie) {
    std::string line;
    if (cookie.isHTTPOnly) {
        line += kHTTPOnlyPrefix;
    }
    line += cookie.domain;
    line += '\t';
    line += cookie.includeSubdomains ? "TRUE" : "FALSE";
    line += '\t';
    line += cookie.path.empty() ? "/" : cookie.path;
    line += '\t';
    line += cookie.isSecure ? "TRUE" : "FALSE";
    line += '\t';
    const long long expires =
        cookie.expiresDate
            ? std::chrono::duration_cast<std::chrono::seconds>(cookie.expiresDate->time_since_epoch()).count()
            : 0;
    line += std::to_string(expires);
    line += '\t';
    line += cookie.name;
    line += '\t';
    line += cookie.value;
    return line;
}

std::optional<HTTPCookie> cookieFromLine(std::string_view line) {
    HTTPCookie cookie;
    if (line.starts_with(kHTTPOnlyPrefix)) {
        cookie.isHTTPOnly = true;
        line.remove_prefix(kHTTPOnlyPrefix.size());
    } else if (line.starts_with('#')) {
        return std::nullopt;
    }
    std::vector<std::string_view> fields;
    while (fields.size() < 6) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return std::nullopt;
        }
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    cookie.domain = fields[0];
    cookie.includeSubdomains = fields[1] == "TRUE";
    cookie.path = fields[2];
    cookie.isSecure = fields[3] == "TRUE";
    long long expires = 0;
    auto [end, error] = std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), expires);
    if (error != std::errc() || end != fields[4].data() + fields[4].size()) {
        return std::nullopt;
    }
    if (expires != 0) {
        cookie.expiresDate = std::chrono::system_clock::time_point(std::chrono::seconds(expires));
    }
    cookie.name = fields[5];
    cookie.value = line;
    return cookie;
}

}  // namespace platform::detail
