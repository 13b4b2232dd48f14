/*
 * Reads and writes one data file in the storage directory and finds the bundled seed it can start
 * from. The file and resource names come from fileName and resourceStem, and filePath is worked
 * out anew on each call, so a storage directory that cannot be made shows up as an error of the
 * call in hand.
 */
#include "gorvath/DataProvider.h"

#include <sys/stat.h>

#include "gorvath/StorageDirectory.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ReadFile.h"

namespace gorvath {

std::expected<std::filesystem::path, platform::Error> DataProvider::filePath() const {
    auto directory = storageDirectory();
    if (!directory) return std::unexpected(std::move(directory.error()));
    return *directory / std::string(fileName());
}

bool DataProvider::fileExists() const {
    auto path = filePath();
    if (!path) return false;
    struct stat status {};
    // A path that cannot be built and a failing stat both count as no file, which makes
    // seedDataFiles try to store the seed.
    return ::stat(path->c_str(), &status) == 0;
}

std::string DataProvider::resourceName() const {
    // The referrer picks between two seeds of the same stem; a stem "x" gives "x_alpha" for tavrin
    // and "x_omega" otherwise.
    return std::string(resourceStem()) + (referrer_ == Referrer::tavrin ? "_alpha" : "_omega");
}

std::expected<DataProvider::Bytes, platform::Error> DataProvider::seedData() const {
    const auto bundle = bundle_();
    const auto resource = bundle ? bundle->path(resourceName(), "txt") : std::nullopt;
    // A missing bundle and a bundle without the resource give the same error.
    if (!resource) return std::unexpected(platform::Error::from(DataProviderError::fileNotFound));
    // The installation's seeds belong to root, not to the user the client runs as.
    return platform::readFile(*resource, kMaximumFileSize, {.followLinks = false, .ownedByUser = false});
}

std::expected<DataProvider::Bytes, platform::Error> DataProvider::storedData() const {
    auto path = filePath();
    if (!path) return std::unexpected(std::move(path.error()));
    return platform::readFile(*path, kMaximumFileSize);
}

std::expected<void, platform::Error> DataProvider::store(std::span<const std::uint8_t> bytes) const {
    auto path = filePath();
    if (!path) return std::unexpected(std::move(path.error()));
    // Mode 0600 lets only the owning user read or write the file.
    return platform::writeFileAtomically(*path, bytes, 0600);
}

}  // namespace gorvath
