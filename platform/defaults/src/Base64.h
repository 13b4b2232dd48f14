#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Standard Base64 (RFC 4648, with padding).
std::string base64Encode(const std::vector<std::uint8_t>& bytes);
// Absent unless the text is canonical padded Base64 of the standard alphabet.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace platform
