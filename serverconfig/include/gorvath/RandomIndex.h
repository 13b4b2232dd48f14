#pragma once

#include <cstddef>

namespace gorvath {

// A uniformly drawn index below `count` (which must not be 0), from the kernel's random source: a
// 64-bit value scaled by the count, redrawn while it falls in the low range that would favour
// some indexes.
std::size_t randomIndex(std::size_t count);

}  // namespace gorvath
