#pragma once

#include <expected>
#include <filesystem>

#include "platform/error/Error.h"

namespace platform {

// Creates the folder and any missing parents, each with mode 0700 whatever the umask. Folders
// that exist already are left as they are; a path whose part is not a folder is an error.
std::expected<void, Error> ensureDirectory(const std::filesystem::path& path);

}  // namespace platform
