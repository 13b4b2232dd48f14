#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/error/Error.h"

namespace platform {

// The file's whole content; absent when there is no file.
std::expected<std::optional<std::string>, Error> readWholeFile(const std::filesystem::path& file);

// Renames the file to "<file>.corrupt" without replacing anything there (".corrupt.1",
// ".corrupt.2", … when taken); gives the name it now has.
std::expected<std::filesystem::path, Error> setFileAside(const std::filesystem::path& file);

}  // namespace platform
