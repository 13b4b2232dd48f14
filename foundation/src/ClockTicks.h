#pragma once

#include <time.h>

#include <cstdint>

namespace bedrune::detail {

// The clock's reading in nanoseconds: its ticks, at a ratio of 1/1.
template <clockid_t Clock>
std::uint64_t clockTicks() {
    timespec now{};
    ::clock_gettime(Clock, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace bedrune::detail
