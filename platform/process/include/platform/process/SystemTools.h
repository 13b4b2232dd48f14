#pragma once

#include <string_view>

namespace platform {

// Absolute paths of the system tools, as found when the build was configured.
std::string_view lsofPath();
std::string_view psPath();
std::string_view killPath();

}  // namespace platform
