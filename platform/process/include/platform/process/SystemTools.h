#pragma once

#include <string_view>

namespace platform {

// Absolute paths of the system tools, as found when the build was configured.
std::string_view lsofPath();
std::string_view psPath();
std::string_view killPath();
// Opens an address or file with the desktop's default program.
std::string_view xdgOpenPath();
// Runs a program as root once an administrator agrees; installs Debian packages.
std::string_view pkexecPath();
std::string_view aptGetPath();

}  // namespace platform
