#pragma once

#include <memory>
#include <mutex>

#include "gorvath/GorvathProvider.h"
#include "placora/LocationsProvider.h"
#include "platform/base/Guarded.h"

namespace placora {

// The server configuration provider as the locations module sees it. Its change handler hears
// the provider's notices of new location lists; it registers with the provider when a handler is
// first set, and so must be owned by a shared pointer by then.
class GorvathLocationsProvider : public LocationsProvider,
                                 public gorvath::GorvathObserver,
                                 public std::enable_shared_from_this<GorvathLocationsProvider> {
public:
    explicit GorvathLocationsProvider(std::shared_ptr<gorvath::GorvathProvider> provider);

    std::expected<std::shared_ptr<const parlon::LocationResponse>, platform::Error> fetchLocationsCategories() override;
    std::expected<std::vector<parlon::LocationAddress>, platform::Error> fetchLocationsAddresses() override;
    void reloadConfigs(ReloadCompletion completion) override;
    void reloadLocationsCategories(ReloadCompletion completion) override;
    void reloadLocationsAddress(ReloadCompletion completion) override;
    void setChangeHandler(ChangeHandler handler) override;

    void gorvathProviderDidUpdateData(gorvath::GorvathProvider& provider) override;

private:
    const std::shared_ptr<gorvath::GorvathProvider> provider_;
    platform::Guarded<ChangeHandler> changeHandler_;
    std::once_flag registered_;
};

}  // namespace placora
