#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace codrel::detail {

// Standard alphabet, with padding, without line breaks.
std::string base64(const std::vector<std::uint8_t>& bytes);

}  // namespace codrel::detail
