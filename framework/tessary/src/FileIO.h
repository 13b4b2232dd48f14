#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/error/Error.h"

namespace tessary::detail {

using Bytes = std::vector<std::uint8_t>;

// Everything left to read from the descriptor; an error (EFBIG) once it holds more than
// `maximumSize` bytes, so that a file that grows while it is read stays bounded.
std::expected<Bytes, platform::Error> readToEnd(int fd, std::size_t maximumSize);

// The whole file, not following a symbolic link in its last component; absent when there is no
// file.
std::expected<std::optional<Bytes>, platform::Error> readFileIfPresent(const std::filesystem::path& file,
                                                                       std::size_t maximumSize);

}  // namespace tessary::detail
