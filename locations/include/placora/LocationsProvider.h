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
// catalogue and addresses, read afresh on every call, the reloads of the data files, and word
// of a change of what it serves.
class LocationsProvider {
public:
    using ReloadCompletion = std::function<void(bool succeeded)>;
    using ChangeHandler = std::function<void()>;

    virtual ~LocationsProvider() = default;

    virtual std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error>
    fetchLocationsCategories() = 0;
    virtual std::expected<std::vector<parlon::LocationAddress>, platform::Error> fetchLocationsAddresses() = 0;

    virtual void reloadConfigs(ReloadCompletion completion) = 0;
    virtual void reloadLocationsCategories(ReloadCompletion completion) = 0;
    virtual void reloadLocationsAddress(ReloadCompletion completion) = 0;

    // The handler hears that the catalogue or the addresses served may have changed (a reload
    // stored a new file, or the backend had the lists downloaded again), on the thread that
    // learnt of it, before a reload's completion runs. A later handler replaces the earlier one.
    virtual void setChangeHandler(ChangeHandler handler) = 0;
};

}  // namespace placora
