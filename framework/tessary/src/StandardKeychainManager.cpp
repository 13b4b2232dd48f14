/*
 * Builds a keychain manager from four choices, by handing KeychainManager::with a callback that
 * fills in the settings.
 */
#include "tessary/StandardKeychainManager.h"

#include <utility>

#include "bedrune/KeychainSettings.h"

namespace tessary {

std::shared_ptr<bedrune::KeychainManager> standardKeychainManager(bool synchronizable,
                                                                  bedrune::Accessibility accessibility,
                                                                  std::optional<std::string> accessGroup,
                                                                  std::string serviceIdentifier) {
    // Captures by reference and moves from two parameters, so the callback must run once at most,
    // and before this function returns.
    return bedrune::KeychainManager::with([&](bedrune::KeychainSettings& settings) {
        settings.setSynchronizable(synchronizable);
        settings.setAccessibility(accessibility);
        settings.setAccessGroup(std::move(accessGroup));
        settings.setService(std::move(serviceIdentifier));
    });
}

}  // namespace tessary
