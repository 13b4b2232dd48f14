/*
 * Joins the data home and the bundle's folder name, and hands out the path only after the
 * directory is ensured; otherwise the caller gets that step's error.
 */
#include "ApplicationSupportFolder.h"

#include <string>

#include "platform/bundle/Bundle.h"
#include "platform/xdg/EnsureDirectory.h"
#include "platform/xdg/XdgDirectories.h"

namespace tessary::detail {

std::expected<std::filesystem::path, platform::Error> applicationSupportDirectory() {
    auto folder = platform::dataHome() / std::string(platform::Bundle::folderName());
    if (auto made = platform::ensureDirectory(folder); !made) return std::unexpected(std::move(made.error()));
    return folder;
}

}  // namespace tessary::detail
