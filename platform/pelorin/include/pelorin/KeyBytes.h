#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelorin {

// The 32 bytes of a Curve25519 key, private or public.
inline constexpr std::size_t kKeyLength = 32;
using KeyBytes = std::array<std::uint8_t, kKeyLength>;

}  // namespace pelorin
