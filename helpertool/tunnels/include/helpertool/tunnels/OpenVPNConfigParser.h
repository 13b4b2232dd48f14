#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helpertool::tunnels {

// One directive of an OpenVPN configuration as OpenVPN itself reads it.
struct OpenVPNDirective {
    std::string name{};                       // a leading "--" removed, as OpenVPN does
    std::vector<std::string> arguments{};     // unquoted, unescaped
    std::optional<std::string> inlineBody{};  // a <tag>…</tag> block: the lines between the tags
    std::size_t line = 0;                     // 1-based, for refusal texts
};

inline constexpr std::size_t kMaxOpenVPNLine = 4096;
// OpenVPN's own bounds: 16 parameters on a line (it drops the rest silently, so we refuse), 256
// bytes each.
inline constexpr std::size_t kMaxOpenVPNParameters = 16;
inline constexpr std::size_t kMaxOpenVPNParameterLength = 256;

// Reads a configuration text with OpenVPN's rules: one directive a line, leading blanks skipped;
// "#" or ";" where a parameter would start ends the line; double quotes with backslash escapes of
// "\", '"' and blanks (any other escaped character is an error), single quotes without escapes;
// a line holding only "<tag>" opens an inline block that ends at the first line whose text, after
// leading blanks, begins with "</tag>". A NUL byte, a line over 4 KiB, an unclosed quote or block
// and the other errors OpenVPN would stop on are refused. The error is a text for the caller.
std::expected<std::vector<OpenVPNDirective>, std::string> parseOpenVPNConfig(std::string_view text);

// One parameter in double quotes, '"' and '\' escaped: read back as itself by the rules above,
// in a configuration file and on the management socket alike.
std::string openVPNQuoted(std::string_view text);

}  // namespace helpertool::tunnels
