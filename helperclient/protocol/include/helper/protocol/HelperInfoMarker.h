#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace helper::protocol {

// The helper program carries its version in a marker the build writes into it,
//   TAVRIN_HELPER_INFO{"CFBundleVersion":"<version>"}
// so that a copy's version can be read without running it.
inline constexpr std::string_view kHelperInfoMarkerPrefix = "TAVRIN_HELPER_INFO";

// The "CFBundleVersion" text of the first marker in the file that parses; none when the file, a
// marker or a string entry is missing.
std::optional<std::string> readHelperVersion(const std::filesystem::path& program);

}  // namespace helper::protocol
