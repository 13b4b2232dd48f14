#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace testbed {

// The permission bits (mode & 07777) of the file or folder; absent when it does not exist.
std::optional<mode_t> permissionsOf(const std::filesystem::path& path);

// The whole content of the file; absent when it cannot be opened.
std::optional<std::string> readFile(const std::filesystem::path& path);

}  // namespace testbed
