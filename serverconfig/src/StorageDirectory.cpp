/*
 * Works out the directory for the data files, a folder named after the main bundle's identifier
 * inside the data home, and makes sure it exists. It keeps no state, so each call repeats the
 * checks.
 */
#include "gorvath/StorageDirectory.h"

#include <iostream>

#include "platform/bundle/Bundle.h"
#include "platform/urlsession/URL.h"
#include "platform/xdg/EnsureDirectory.h"
#include "platform/xdg/XdgDirectories.h"

namespace gorvath {

std::expected<std::filesystem::path, platform::Error> storageDirectory() {
    const std::filesystem::path support = platform::dataHome() / platform::Bundle::folderName();
    // The outer folder is ensured before the one inside it, and either failure ends the call.
    if (auto made = platform::ensureDirectory(support); !made) return std::unexpected(std::move(made.error()));
    const auto identifier = platform::Bundle::main()->bundleIdentifier();
    if (!identifier) {
        return std::unexpected(platform::Error(std::string(kMainBundleIdentifierAbsentDomain), 0,
                                               "The main bundle has no identifier."));
    }
    std::filesystem::path directory = support / *identifier;
    if (auto made = platform::ensureDirectory(directory); !made) return std::unexpected(std::move(made.error()));
    // Appending an empty part adds the trailing slash that marks the URL as a directory. The line
    // is printed on each successful call, even when the directory was already there.
    std::cout << "[DataProvider] Successfully create directory at path: "
              << platform::URL::fileURL((directory / "").string()).absoluteString() << std::endl;
    return directory;
}

}  // namespace gorvath
