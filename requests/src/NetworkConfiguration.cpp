/*
 * Bundles the API address, the session provider and the pinning mode into one shared configuration
 * object. The provider is shared with whoever else holds it, and a null one is stored as it is,
 * not refused.
 */
#include "codrel/NetworkConfiguration.h"

namespace codrel {

std::shared_ptr<NetworkConfiguration> NetworkConfiguration::create(
    platform::URL apiURL, std::shared_ptr<SessionProvider> sessionProvider, PinningMode pinningMode) {
    return std::make_shared<NetworkConfiguration>(std::move(apiURL), std::move(sessionProvider),
                                                  std::move(pinningMode));
}

NetworkConfiguration::NetworkConfiguration(platform::URL apiURL,
                                           std::shared_ptr<SessionProvider> sessionProvider,
                                           PinningMode pinningMode)
    : apiURL_(std::move(apiURL)),
      sessionProvider_(std::move(sessionProvider)),
      pinningMode_(std::move(pinningMode)) {}

}  // namespace codrel
