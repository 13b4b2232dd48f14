#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tessary::detail {

// The upper-case hyphenated text form of 16 bytes: "8-4-4-4-12" hexadecimal digits.
std::string uuidText(const std::array<std::uint8_t, 16>& bytes);

// A new random (version 4) UUID's text.
std::string randomUUIDText();

}  // namespace tessary::detail
