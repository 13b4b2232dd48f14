#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "parlon/LocationAddress.h"
#include "parlon/LocationResponse.h"
#include "platform/error/Error.h"

namespace placora {

// What the locations module needs of the server configuration provider: the cached location
// catalogue and addresses, read afresh on every call, and the reloads of the data files.
class LocationsProvider {
public:
    using ReloadCompletion = std::function<void(bool succeeded)>;

    virtual ~LocationsProvider() = default;

    virtual std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error>
    fetchLocationsCategories() = 0;
    virtual std::expected<std::vector<parlon::LocationAddress>, platform::Error> fetchLocationsAddresses() = 0;

    virtual void reloadConfigs(ReloadCompletion completion) = 0;
    virtual void reloadLocationsCategories(ReloadCompletion completion) = 0;
    virtual void reloadLocationsAddress(ReloadCompletion completion) = 0;
};

}  // namespace placora
