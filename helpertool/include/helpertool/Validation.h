#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace helpertool {

// Every value from a caller is parsed into its type here, and only the helper's own printing of
// it reaches nft, ip, resolvectl, a file or a program.

inline constexpr std::size_t kMaxListEntries = 4096;
inline constexpr std::size_t kMaxTextLength = 1024;

struct IPAddress {
    int family = 0;    // AF_INET or AF_INET6
    std::string text;  // as inet_ntop prints it
};

// An IPv4 or IPv6 literal (inet_pton), without a zone suffix, without a NUL.
std::optional<IPAddress> parseIPAddress(std::string_view text);

// 1 to 253 characters; dot-separated labels of 1 to 63 of [A-Za-z0-9-], none starting or ending
// with "-". Not an IP literal (those parse above).
bool isHostName(std::string_view text);

struct CIDR {
    IPAddress address;
    int prefix = 0;
    std::string text() const { return address.text + "/" + std::to_string(prefix); }
};

// An address as above, "/", and a prefix of 0-32 (IPv4) or 0-128 (IPv6) in decimal digits.
std::optional<CIDR> parseCIDR(std::string_view text);

// [A-Za-z0-9_.-]{1,15}, and not "." or "..".
bool isInterfaceName(std::string_view text);

std::optional<std::uint16_t> parsePort(std::int64_t value);
std::optional<std::uint16_t> parsePort(std::string_view text);

// No NUL, CR or LF, at most kMaxTextLength bytes.
bool isPlainText(std::string_view text);

}  // namespace helpertool
