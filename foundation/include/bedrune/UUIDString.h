#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace bedrune {

// The upper-case hyphenated text form of 16 bytes: "8-4-4-4-12" hexadecimal digits.
std::string uuidString(const std::array<std::uint8_t, 16>& bytes);

// A new random (version 4) UUID in that form.
std::string randomUUIDString();

}  // namespace bedrune
