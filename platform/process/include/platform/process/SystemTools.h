#pragma once

#include <string_view>

namespace platform {

// Absolute paths of the system tools, as found when the build was configured.
std::string_view lsofPath();
std::string_view psPath();
std::string_view killPath();
// Opens an address or file with the desktop's default program.
std::string_view xdgOpenPath();

}  // namespace platform
