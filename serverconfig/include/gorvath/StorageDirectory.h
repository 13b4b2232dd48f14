#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/error/Error.h"

namespace gorvath {

inline constexpr std::string_view kMainBundleIdentifierAbsentDomain = "main bundle identifier is absent";

// The folder of the data files: $XDG_DATA_HOME/tavrin/<main bundle identifier>, made (0700) when
// missing. Looked up and made afresh on every call, each of which prints the folder to standard
// output.
std::expected<std::filesystem::path, platform::Error> storageDirectory();

}  // namespace gorvath
