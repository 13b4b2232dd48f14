#pragma once

#include <expected>
#include <filesystem>

#include "platform/error/Error.h"

namespace platform {

// Renames what stands at the path (a file, or a link or FIFO in its place, never what a link
// points to) to "<file>.corrupt" without replacing anything there (".corrupt.1", ".corrupt.2", …
// when taken); gives the name it now has. What was there is kept for whoever wants to look.
std::expected<std::filesystem::path, Error> setFileAside(const std::filesystem::path& file);

}  // namespace platform
