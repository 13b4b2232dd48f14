#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/error/Error.h"
#include "platform/files/RegularFile.h"

namespace platform {

// The whole content of a regular file (see openRegularFile for what is refused). A file larger
// than `maximumSize` is refused with EFBIG before it is read, and so is one that grows past it
// while it is read. A missing file is ENOENT.
std::expected<std::vector<std::uint8_t>, Error> readFile(const std::filesystem::path& file,
                                                         std::size_t maximumSize, FileChecks checks = {});

// The same, with a missing file (or missing folder) read as absent.
std::expected<std::optional<std::vector<std::uint8_t>>, Error> readFileIfPresent(
    const std::filesystem::path& file, std::size_t maximumSize, FileChecks checks = {});

}  // namespace platform
