#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "platform/error/Error.h"
#include "platform/update/Appcast.h"

namespace platform {

// A package may not be larger than this, whatever the feed says.
inline constexpr std::uint64_t kMaxUpdateSize = 512ull * 1024 * 1024;

// Keeps a downloaded package only when it is exactly as long as the feed said and its signature
// checks out under the deployment's key: then it is written into a fresh private (0700) folder
// under `updatesFolder`, mode 0600, and its path returned. Otherwise nothing stays on disk.
std::expected<std::filesystem::path, Error> storeVerifiedDownload(std::span<const std::uint8_t> package,
                                                                  const AppcastItem& item,
                                                                  std::span<const std::uint8_t> publicKey,
                                                                  const std::filesystem::path& updatesFolder);

}  // namespace platform
