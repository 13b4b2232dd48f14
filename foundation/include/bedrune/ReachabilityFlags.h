#pragma once

#include <cstdint>
#include <string>

namespace bedrune {

// Reachability flags as a 32-bit set with fixed bit values.
using ReachabilityFlags = std::uint32_t;

namespace reachability_flags {
inline constexpr ReachabilityFlags transientConnection = 0x1;
inline constexpr ReachabilityFlags reachable = 0x2;
inline constexpr ReachabilityFlags connectionRequired = 0x4;
inline constexpr ReachabilityFlags connectionOnTraffic = 0x8;
inline constexpr ReachabilityFlags interventionRequired = 0x10;
inline constexpr ReachabilityFlags connectionOnDemand = 0x20;
inline constexpr ReachabilityFlags isLocalAddress = 0x10000;
inline constexpr ReachabilityFlags isDirect = 0x20000;
}  // namespace reachability_flags

// Ten characters, a dash for each clear bit: no cellular bit, R, a blank, then c t i C D l d.
std::string reachabilityFlagsText(ReachabilityFlags flags);

}  // namespace bedrune
