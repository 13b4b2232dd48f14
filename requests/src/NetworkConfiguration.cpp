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

PinningMode NetworkConfiguration::pinningMode() const {
    std::lock_guard lock(mutex_);
    return pinningMode_;
}

void NetworkConfiguration::setPinningMode(PinningMode mode) {
    std::lock_guard lock(mutex_);
    pinningMode_ = std::move(mode);
}

}  // namespace codrel
