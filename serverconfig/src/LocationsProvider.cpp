/*
 * Serves location categories and addresses from a shared cache and falls back to the stored data
 * files. On a miss, the file's bytes are trimmed, decrypted with the passphrase and kept in the
 * cache before they are returned. Nothing is downloaded here.
 */
#include "gorvath/LocationsProvider.h"

#include "StoredText.h"
#include "gorvath/Cipherer.h"
#include "gorvath/GorvathError.h"

namespace gorvath {

std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error> LocationsProvider::locationsCategories(
    std::string_view passphrase) {
    const auto cached = cache_->locations.read();
    // The cached value is itself a pointer, so both the entry and the pointer are tested.
    if (cached.value && *cached.value) return *cached.value;
    auto bytes = dataProviderFactory_->locationsCategoriesDataProvider()->storedData();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto value = Cipherer().decrypt<std::shared_ptr<const parlon::LocationResponse>>(storedText(*bytes), passphrase);
    // A null response is treated like a failed decryption, so it is neither cached nor returned.
    if (!value || !*value) return std::unexpected(makeError(GorvathError::parsingFileError));
    cache_->locations.keep(*value, cached);
    return std::move(*value);
}

std::expected<std::vector<parlon::LocationAddress>, platform::Error> LocationsProvider::locationsAddresses(
    std::string_view passphrase) {
    auto cached = cache_->addresses.read();
    // An empty address list is a valid cached value and does not cause another read.
    if (cached.value) return std::move(*cached.value);
    auto bytes = dataProviderFactory_->locationsAddressesDataProvider()->storedData();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto value = Cipherer().decrypt<std::vector<parlon::LocationAddress>>(storedText(*bytes), passphrase);
    if (!value) return std::unexpected(makeError(GorvathError::parsingFileError));
    cache_->addresses.keep(*value, cached);
    return std::move(*value);
}

}  // namespace gorvath
