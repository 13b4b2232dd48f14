#pragma once

#include <string_view>

namespace bedrune {

// Posted with the Reachability as sender after each change of its flags.
inline constexpr std::string_view reachabilityChanged = "reachabilityChanged";

}  // namespace bedrune
