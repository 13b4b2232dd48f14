/*
 * Finds the app's data folder, creating it under the data home when needed, and the user's
 * documents folder.
 */
#include "bedrune/Folder.h"

#include <string>

#include "bedrune/FileURL.h"
#include "bedrune/Logger.h"
#include "platform/bundle/Bundle.h"
#include "platform/xdg/EnsureDirectory.h"
#include "platform/xdg/XdgDirectories.h"

namespace bedrune {

std::optional<std::filesystem::path> Folder::applicationDataDirectory() {
    const auto dataHome = platform::dataHome();
    if (!platform::ensureDirectory(dataHome)) return std::nullopt;
    // Without a bundle identifier the app gets no folder, though the data home has been ensured by
    // then.
    if (!platform::Bundle::main()->bundleIdentifier()) return std::nullopt;

    auto folder = dataHome / std::string(platform::Bundle::folderName());
    if (platform::ensureDirectory(folder)) {
        Logger::log("[Folder] Successfully create directory at path: " + fileURLString(folder));
    } else {
        Logger::log("[Folder] Cannot create directory at path: " + fileURLString(folder));
    }
    // The path is returned after a failed creation too; only the log tells the two apart.
    return folder;
}

std::optional<std::filesystem::path> Folder::documentsDirectory() { return platform::documentsDir(); }

}  // namespace bedrune
