#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "gorvath/DataProvider.h"
#include "gorvath/DataType.h"

namespace gorvath {

// Makes each of the three data providers on first use and keeps it, so that every user of one
// factory shares the same three objects. Any thread may ask.
class DataProviderFactory {
    struct Private {
        explicit Private() = default;
    };

public:
    // `bundle` defaults to the library's resource bundle.
    static std::shared_ptr<DataProviderFactory> create(Referrer referrer, DataProvider::BundleSource bundle = {});

    DataProviderFactory(Private, Referrer referrer, DataProvider::BundleSource bundle);

    Referrer referrer() const { return referrer_; }

    std::shared_ptr<DataProvider> locationsCategoriesDataProvider();
    std::shared_ptr<DataProvider> locationsAddressesDataProvider();
    std::shared_ptr<DataProvider> configsDataProvider();

    std::shared_ptr<DataProvider> provider(DataType type);
    // In the order asked; a type asked twice gives its one provider twice.
    std::vector<std::shared_ptr<DataProvider>> providers(const std::vector<DataType>& types);

private:
    template <class P>
    std::shared_ptr<DataProvider> lazily(std::shared_ptr<DataProvider>& slot);

    const Referrer referrer_;
    const DataProvider::BundleSource bundle_;
    std::mutex mutex_;
    std::shared_ptr<DataProvider> locationsCategories_;
    std::shared_ptr<DataProvider> locationsAddresses_;
    std::shared_ptr<DataProvider> configs_;
};

// Copies the seed of every data file that does not exist yet, in the order categories,
// addresses, configurations; an existing file, even an empty one, is never replaced. A seed that
// cannot be read or stored prints one line and leaves its file missing; the others go on.
void seedDataFiles(DataProviderFactory& factory);

}  // namespace gorvath
