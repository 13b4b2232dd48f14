#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "gorvath/DataProviderFactory.h"
#include "parlon/LocationAddress.h"
#include "parlon/LocationResponse.h"
#include "platform/base/Guarded.h"
#include "platform/error/Error.h"

namespace gorvath {

// Serves the location categories and addresses from their data files, each kept in memory after
// its first successful read until the cache is cleared (by the provider after a reload that the
// backend's events asked for). Any thread may read or clear.
class LocationsProvider {
public:
    class Cache {
    public:
        std::shared_ptr<const parlon::LocationResponse> locations() const { return locations_.get(); }
        std::optional<std::vector<parlon::LocationAddress>> addresses() const { return addresses_.get(); }
        void setLocations(std::shared_ptr<const parlon::LocationResponse> value) { locations_.set(std::move(value)); }
        void setAddresses(std::vector<parlon::LocationAddress> value) { addresses_.set(std::move(value)); }
        // Empties both entries.
        void clear() {
            locations_.set(nullptr);
            addresses_.set(std::nullopt);
        }

    private:
        platform::Guarded<std::shared_ptr<const parlon::LocationResponse>> locations_;
        platform::Guarded<std::optional<std::vector<parlon::LocationAddress>>> addresses_;
    };

    LocationsProvider(std::shared_ptr<DataProviderFactory> factory, std::shared_ptr<Cache> cache)
        : dataProviderFactory_(std::move(factory)), cache_(std::move(cache)) {}

    // The cached value, else the file deciphered with the passphrase (which then fills the cache):
    // its read error, or parsingFileError with the cache untouched.
    std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error> locationsCategories(
        std::string_view passphrase);
    std::expected<std::vector<parlon::LocationAddress>, platform::Error> locationsAddresses(std::string_view passphrase);

    const std::shared_ptr<Cache>& cache() const { return cache_; }

private:
    const std::shared_ptr<DataProviderFactory> dataProviderFactory_;
    const std::shared_ptr<Cache> cache_;
};

}  // namespace gorvath
