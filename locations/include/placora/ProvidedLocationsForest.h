#pragma once

#include <memory>

#include "placora/LocationsForestProvider.h"
#include "placora/LocationsProvider.h"

namespace placora {

// The provider's cached catalogue as a forest: read afresh on every call, nothing filtered,
// sorted or matched against the lists. The relations are copied; the descriptions share the
// catalogue they read.
class ProvidedLocationsForest : public LocationsForestProvider {
public:
    explicit ProvidedLocationsForest(std::shared_ptr<LocationsProvider> provider);

    LocationsForest provideData() override;

private:
    const std::shared_ptr<LocationsProvider> provider_;
};

}  // namespace placora
