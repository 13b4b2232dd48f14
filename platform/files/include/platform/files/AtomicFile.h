#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/error/Error.h"

namespace platform {

// Replaces the file with `contents` so that a reader, or the disk after a crash, holds the old or
// the new content whole, never a part: a temporary ".<name>.XXXXXX" of `mode` (whatever the umask)
// beside it in its folder, which must exist; every byte written, fsync, rename, then fsync of the
// folder so that the rename itself is durable. On failure the temporary is gone and the old file
// untouched, unless only the final folder sync failed: the file is then new but maybe not durable.
std::expected<void, Error> writeFileAtomically(const std::filesystem::path& file,
                                               std::span<const std::uint8_t> contents, mode_t mode = 0600);

// The same for text.
std::expected<void, Error> writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                                               mode_t mode = 0600);

}  // namespace platform
