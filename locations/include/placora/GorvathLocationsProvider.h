#pragma once

#include <memory>

#include "gorvath/GorvathProvider.h"
#include "placora/LocationsProvider.h"

namespace placora {

// The server configuration provider as the locations module sees it.
class GorvathLocationsProvider : public LocationsProvider {
public:
    explicit GorvathLocationsProvider(std::shared_ptr<gorvath::GorvathProvider> provider);

    std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error> fetchLocationsCategories() override;
    std::expected<std::vector<parlon::LocationAddress>, platform::Error> fetchLocationsAddresses() override;
    void reloadConfigs(ReloadCompletion completion) override;
    void reloadLocationsCategories(ReloadCompletion completion) override;
    void reloadLocationsAddress(ReloadCompletion completion) override;

private:
    const std::shared_ptr<gorvath::GorvathProvider> provider_;
};

}  // namespace placora
