#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "gorvath/DataProviderFactory.h"
#include "parlon/LocationAddress.h"
#include "parlon/LocationResponse.h"
#include "platform/base/CacheEntry.h"
#include "platform/error/Error.h"

namespace gorvath {

// Serves the location categories and addresses from their data files, each kept in memory after
// its first successful read until a new file replaces it (a reload stored a download, or the
// backend's events asked for one) and the entry is forgotten. Any thread may read or forget.
class LocationsProvider {
public:
    // Each list read from its file. A read that began before the entry was forgotten keeps
    // nothing: it may have deciphered the file that the forgetting was about.
    struct Cache {
        platform::CacheEntry<std::shared_ptr<const parlon::LocationResponse>> locations;
        platform::CacheEntry<std::vector<parlon::LocationAddress>> addresses;
        // Forgets both entries.
        void clear() {
            locations.forget();
            addresses.forget();
        }
    };

    LocationsProvider(std::shared_ptr<DataProviderFactory> factory, std::shared_ptr<Cache> cache)
        : dataProviderFactory_(std::move(factory)), cache_(std::move(cache)) {}

    // The cached value, else the file deciphered with the passphrase (which then fills the cache,
    // unless the entry was forgotten meanwhile): its read error, or parsingFileError with the
    // cache untouched.
    std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error> locationsCategories(
        std::string_view passphrase);
    std::expected<std::vector<parlon::LocationAddress>, platform::Error> locationsAddresses(std::string_view passphrase);

    const std::shared_ptr<Cache>& cache() const { return cache_; }

private:
    const std::shared_ptr<DataProviderFactory> dataProviderFactory_;
    const std::shared_ptr<Cache> cache_;
};

}  // namespace gorvath
