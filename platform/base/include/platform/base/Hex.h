#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class HexCase { lower, upper };

// The digit of a nibble (0–15).
char hexDigit(unsigned nibble, HexCase letterCase);

// Two digits per byte, no separators.
std::string hexEncode(std::span<const std::uint8_t> bytes, HexCase letterCase);

// The value of one hexadecimal digit of either case, or none.
std::optional<unsigned> hexValue(char digit);

// The bytes of two digits each, no separators; none for an odd length or a non-digit.
std::optional<std::vector<std::uint8_t>> hexDecode(std::string_view text);

}  // namespace platform
