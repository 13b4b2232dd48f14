#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace bedrune::detail {

// True when the text holds nothing but white space and newlines (Unicode's White_Space set).
bool isBlank(std::string_view text);

// "[<time> <name>] ": the UTC time as "2024-05-01 09:03:07 +0000" and the main bundle's
// "CFBundleName" (empty when it has none; the blank before "]" stays).
std::string logPrefix(std::chrono::system_clock::time_point now);

}  // namespace bedrune::detail
