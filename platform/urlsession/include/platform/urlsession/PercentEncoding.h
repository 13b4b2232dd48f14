#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The bytes a percent-encoder leaves as they are: ASCII letters and digits, the `marks`, and
// (with `keepsEscapes`) a "%" that already starts an escape of two hexadecimal digits. Every
// other byte becomes "%" and two upper-case hexadecimal digits.
struct PercentEncodingSet {
    std::string_view marks;
    bool keepsEscapes = false;
};

// A query name or value: RFC 3986's unreserved characters only, so that "&", "=", "+" and "%"
// inside it stay data.
inline constexpr PercentEncodingSet kQueryValueAllowed{.marks = "-._~"};

// One path segment that carries data (a token, a name): unreserved characters only, so that
// "/", "?", "#" and "%" inside it stay data.
inline constexpr PercentEncodingSet kPathSegmentAllowed{.marks = "-._~"};

// A route's path of several segments: a path's own characters (unreserved, sub-delimiters,
// ":", "@" and "/") pass, and an escape already written is not escaped again, so that a route
// may name a segment pre-encoded.
inline constexpr PercentEncodingSet kRoutePathAllowed{.marks = "-._~!$&'()*+,;=:@/", .keepsEscapes = true};

// A file-system path in a file URL, as log lines show it: the route path's characters without
// ";", which that form escapes, and every "%" escaped, since a file name may hold one.
inline constexpr PercentEncodingSet kFilePathAllowed{.marks = "-._~!$&'()*+,=:@/"};

std::string percentEncoded(std::string_view text, const PercentEncodingSet& allowed);

// The bytes the escapes stand for, every other byte as it is; none when a "%" does not start an
// escape of two hexadecimal digits. The result may hold any byte, NUL and line breaks included.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace platform
