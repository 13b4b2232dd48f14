#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// Reads one entry of a user-dirs.dirs file, whose lines look like
//   XDG_DOCUMENTS_DIR="$HOME/Documents"
// The value is in double quotes, with backslash escapes, and either begins with $HOME (expanded
// to `home`) or is absolute; other values are ignored. The last valid line for the name wins.
// Absent when the file cannot be read or names no valid folder.
std::optional<std::filesystem::path> userDirFromFile(const std::filesystem::path& file, std::string_view name,
                                                     const std::filesystem::path& home);

}  // namespace platform
