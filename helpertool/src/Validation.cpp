/*
 * Checks text and numbers before they are used as addresses, host names, interface names or ports.
 * The parsers return a typed value or nullopt, and the larger checks build on the smaller:
 * parseCIDR and isHostName both call parseIPAddress.
 */
#include "helpertool/Validation.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>

namespace helpertool {

namespace {

// Plain ASCII ranges, so the result does not depend on the locale and bytes above 127 are refused.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetterOrDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<IPAddress> parseIPAddress(std::string_view text) {
    // inet_pton reads up to a NUL, so a NUL would hide what follows it; "%" would be a zone.
    if (text.empty() || text.size() > 64 || text.find('\0') != std::string_view::npos ||
        text.find('%') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string terminated(text);
    unsigned char bytes[16] = {};
    char printed[INET6_ADDRSTRLEN] = {};
    for (const int family : {AF_INET, AF_INET6}) {
        if (::inet_pton(family, terminated.c_str(), bytes) == 1 &&
            ::inet_ntop(family, bytes, printed, sizeof printed) != nullptr) {
            // The text returned is the printed form, not the input: "2001:DB8:0:0::1" becomes
            // "2001:db8::1", so equal addresses compare equal as text.
            return IPAddress{.family = family, .text = printed};
        }
    }
    return std::nullopt;
}

bool isHostName(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    if (parseIPAddress(text)) return false;
    // A numeric last label is no top-level domain: "1.2.3" would resolve as the address 1.2.0.3.
    const std::string_view last = text.substr(text.rfind('.') == std::string_view::npos ? 0 : text.rfind('.') + 1);
    // all_of is true for an empty range, so a name with a trailing dot, such as "host.", is
    // refused here as well.
    if (std::ranges::all_of(last, isDigit)) return false;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further dot the label runs to the end: "a.bc" gives "a" from 0 to 1, then "bc"
        // from 2 to 4, where the loop breaks.
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view label = text.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        if (!std::ranges::all_of(label, [](char c) { return isLetterOrDigit(c) || c == '-'; })) return false;
        start = end + 1;
        if (end == text.size()) break;
    }
    return true;
}

std::optional<CIDR> parseCIDR(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto address = parseIPAddress(text.substr(0, slash));
    const std::string_view prefixText = text.substr(slash + 1);
    // At most three digits fit an int, so the conversion below cannot overflow and its result
    // needs no check.
    if (!address || prefixText.empty() || prefixText.size() > 3 || !std::ranges::all_of(prefixText, isDigit)) {
        return std::nullopt;
    }
    int prefix = 0;
    std::from_chars(prefixText.data(), prefixText.data() + prefixText.size(), prefix);
    if (prefix > (address->family == AF_INET ? 32 : 128)) return std::nullopt;
    return CIDR{.address = *address, .prefix = prefix};
}

bool isInterfaceName(std::string_view text) {
    // Linux allows 15 characters plus the closing NUL, and refuses "." and ".." as names.
    if (text.empty() || text.size() > 15 || text == "." || text == "..") return false;
    return std::ranges::all_of(text, [](char c) { return isLetterOrDigit(c) || c == '_' || c == '.' || c == '-'; });
}

std::optional<std::uint16_t> parsePort(std::int64_t value) {
    // The range is checked before the cast, which would otherwise wrap 65537 to 1.
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
    // Five digits reach at most 99999, so nothing overflows, and the numeric overload then refuses
    // "70000" and "0". Signs and spaces fail the digit test.
    if (text.empty() || text.size() > 5 || !std::ranges::all_of(text, isDigit)) return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return parsePort(value);
}

bool isPlainText(std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; without it the view would end there and be
    // empty. Empty text passes.
    return text.size() <= kMaxTextLength && text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

}  // namespace helpertool
