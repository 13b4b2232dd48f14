#pragma once

#include <expected>
#include <filesystem>

#include "platform/error/Error.h"

namespace tessary::detail {

// The application-support folder, $XDG_DATA_HOME/tavrin (the application-data folder too),
// looked up afresh and made with mode 0700 when missing.
std::expected<std::filesystem::path, platform::Error> applicationSupportDirectory();

}  // namespace tessary::detail
