#pragma once

#include <memory>

#include "parlon/LocationAccess.h"
#include "placora/FavoriteLocationsManagement.h"
#include "placora/LocationsProvider.h"

namespace placora {

// What the locations module is configured from (Placora::Context). Every field is required.
struct PlacoraContext {
    std::shared_ptr<LocationsProvider> locationsProvider;
    std::shared_ptr<parlon::LocationAccess> locationAccessor;
    std::shared_ptr<FavoriteLocationsManagement> favoritesContainer;
};

}  // namespace placora
