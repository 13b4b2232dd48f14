#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bedrune {

// Properties of the main bundle, read afresh on every call.

// S × 10 + B: the short version and the build number, each without its dots, read as a decimal
// integer (0 when missing or not a number): short version "1.2" and build "3" give 123. A value
// that does not fit gives 0.
std::int64_t appVersion();
// "CFBundleShortVersionString".
std::optional<std::string> appMajorVersion();
// "CFBundleIdentifier".
std::optional<std::string> appIdentifier();
// "CFBundleVersion".
std::optional<std::string> bundleVersion();
// "Version: " and the short version ("Version: " alone without one).
std::string facebookAppVersionString();
// "CFBundleDisplayName", else "CFBundleName", else empty.
std::string applicationName();

}  // namespace bedrune
