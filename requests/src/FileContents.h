#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "platform/error/Error.h"

namespace codrel::detail {

// The whole file, or the POSIX error that stopped reading it (a folder is EISDIR).
std::expected<std::vector<std::uint8_t>, platform::Error> fileContents(const std::filesystem::path& path);

}  // namespace codrel::detail
