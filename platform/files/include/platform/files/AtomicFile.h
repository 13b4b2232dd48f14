#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/error/Error.h"

namespace platform {

// What a replaced file must outlive.
enum class Durability {
    // A power loss: the file and its rename are on the disk before the write returns.
    powerLoss,
    // A crash of the program, not of the machine: for files that describe what a reboot clears
    // anyway (running children, routes) or that each use writes anew (a child's run-time
    // configuration), which need no wait for the disk.
    programCrash,
};

// Replaces the file with `contents` so that a reader, or the disk after a crash, holds the old or
// the new content whole, never a part: a temporary ".<name>.XXXXXX" of `mode` (whatever the umask)
// beside it in its folder, which must exist; every byte written, then rename. For a power loss,
// fsync before the rename and of the folder after it, so that the rename itself is durable. On
// failure the temporary is gone and the old file untouched, unless only the final folder sync
// failed: the file is then new but maybe not durable.
std::expected<void, Error> writeFileAtomically(const std::filesystem::path& file,
                                               std::span<const std::uint8_t> contents, mode_t mode = 0600,
                                               Durability durability = Durability::powerLoss);

// The same for text.
std::expected<void, Error> writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                                               mode_t mode = 0600,
                                               Durability durability = Durability::powerLoss);

}  // namespace platform
