/*
 * Hands out one DataProvider per kind of data and fills in data files that do not exist yet.
 * Providers are made on first use with the factory's referrer and bundle source, then kept in
 * their slots, so readers and the fetcher work on the same objects. seedDataFiles goes through
 * those providers and copies the bundled seed wherever a file is absent.
 */
#include "gorvath/DataProviderFactory.h"

#include <iostream>

#include "gorvath/ResourceBundle.h"
#include "platform/describe/Describe.h"

namespace gorvath {

std::shared_ptr<DataProviderFactory> DataProviderFactory::create(Referrer referrer, DataProvider::BundleSource bundle) {
    // An empty source would fail when seedData calls it, so the process-wide bundle takes its
    // place.
    if (!bundle) bundle = &resourceBundle;
    return std::make_shared<DataProviderFactory>(Private(), referrer, std::move(bundle));
}

DataProviderFactory::DataProviderFactory(Private, Referrer referrer, DataProvider::BundleSource bundle)
    : referrer_(referrer), bundle_(std::move(bundle)) {}

template <class P>
std::shared_ptr<DataProvider> DataProviderFactory::lazily(std::shared_ptr<DataProvider>& slot) {
    // The lock covers both the test and the creation; without it, two threads making the first
    // call could each build a provider.
    const std::lock_guard lock(mutex_);
    if (!slot) slot = std::make_shared<P>(referrer_, bundle_);
    return slot;
}

std::shared_ptr<DataProvider> DataProviderFactory::locationsCategoriesDataProvider() {
    return lazily<LocationsCategoriesDataProvider>(locationsCategories_);
}

std::shared_ptr<DataProvider> DataProviderFactory::locationsAddressesDataProvider() {
    return lazily<LocationsAddressesDataProvider>(locationsAddresses_);
}

std::shared_ptr<DataProvider> DataProviderFactory::configsDataProvider() { return lazily<ConfigsDataProvider>(configs_); }

std::shared_ptr<DataProvider> DataProviderFactory::provider(DataType type) {
    switch (type) {
        case DataType::locationsCategories:
            return locationsCategoriesDataProvider();
        case DataType::locationsAddresses:
            return locationsAddressesDataProvider();
        case DataType::configs:
            return configsDataProvider();
    }
    // Reached only by a value outside the enumerators; callers dereference the result without a
    // check.
    return nullptr;
}

std::vector<std::shared_ptr<DataProvider>> DataProviderFactory::providers(const std::vector<DataType>& types) {
    std::vector<std::shared_ptr<DataProvider>> result;
    result.reserve(types.size());
    // The result follows the order of types, and a type listed twice yields the same provider
    // twice.
    for (const DataType type : types) result.push_back(provider(type));
    return result;
}

void seedDataFiles(DataProviderFactory& factory) {
    for (const auto& provider :
         factory.providers({DataType::locationsCategories, DataType::locationsAddresses, DataType::configs})) {
        // An existing file may hold a newer download, so a seed never replaces it.
        if (provider->fileExists()) continue;
        auto seed = provider->seedData();
        // A seed that cannot be read and one that cannot be written end in the same result. The
        // failure is logged and the loop goes on to the next provider.
        auto seeded = seed ? provider->store(*seed) : std::unexpected(std::move(seed.error()));
        if (!seeded) {
            std::cout << "🚏 Gorvath: Error ocurred while preparing data files with " << provider->typeName() << ": "
                      << platform::describe(seeded.error()) << std::endl;
        }
    }
}

}  // namespace gorvath
