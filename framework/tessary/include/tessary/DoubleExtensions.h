#pragma once

namespace tessary {

// Seconds of a minute and of an hour, for intervals counted in seconds.
inline constexpr double minute = 60;
inline constexpr double hour = 3600;

}  // namespace tessary
