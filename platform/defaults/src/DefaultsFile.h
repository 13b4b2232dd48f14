#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/Error.h"

namespace platform {

// The file's whole content; absent when there is no file.
std::expected<std::optional<std::string>, Error> readWholeFile(const std::filesystem::path& file);

// Replaces the file with `contents` so that a reader sees the old or the new text, never a part:
// a temporary file in the same folder (created 0700 if missing), fsync, rename. Mode 0600.
std::expected<void, Error> writeFileAtomically(const std::filesystem::path& file, std::string_view contents);

// Renames the file to "<file>.corrupt" without replacing anything there (".corrupt.1",
// ".corrupt.2", … when taken); gives the name it now has.
std::expected<std::filesystem::path, Error> setFileAside(const std::filesystem::path& file);

}  // namespace platform
