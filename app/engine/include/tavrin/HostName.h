#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// The host name of an address such as "https://api.example.test/v2"; none when it does not parse
// or names no host.
std::optional<std::string> hostName(std::string_view address);

}  // namespace tavrin
