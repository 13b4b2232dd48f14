/*
 * Holds the address, session provider and pinning mode that requests are built from. The address
 * is fixed at construction and read without a lock. Provider and mode sit behind separate guards,
 * so replacing both takes two steps, and a reader in between can see the new provider with the old
 * mode.
 */
#pragma once

#include <concepts>
#include <memory>

#include "codrel/NetworkConfigurable.h"
#include "platform/base/Guarded.h"

namespace codrel {

// A configuration made with a provider of a given kind and no headers of its own. Provider and
// pinning mode may be replaced from any thread.
template <std::derived_from<SessionProvider> Provider>
class SpecificNetworkConfiguration : public NetworkConfigurable {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<SpecificNetworkConfiguration> create(platform::URL apiURL,
                                                                std::shared_ptr<Provider> sessionProvider,
                                                                PinningMode pinningMode) {
        return std::make_shared<SpecificNetworkConfiguration>(
            Private(), std::move(apiURL), std::move(sessionProvider), std::move(pinningMode));
    }
    SpecificNetworkConfiguration(Private, platform::URL apiURL, std::shared_ptr<Provider> sessionProvider,
                                 PinningMode pinningMode)
        : apiURL_(std::move(apiURL)),
          sessionProvider_(std::move(sessionProvider)),
          pinningMode_(std::move(pinningMode)) {}

    platform::URL apiURL() const override { return apiURL_; }

    std::shared_ptr<SessionProvider> sessionProvider() const override { return sessionProvider_.get(); }
    // Takes any `SessionProvider`, not just the `Provider` kind that `create` demands, so the kind
    // is not assured afterwards. It must not be null: `UploadDispatcher` calls through the
    // provider unchecked.
    void setSessionProvider(std::shared_ptr<SessionProvider> provider) {
        sessionProvider_.set(std::move(provider));
    }

    PinningMode pinningMode() const override { return pinningMode_.get(); }
    void setPinningMode(PinningMode mode) { pinningMode_.set(std::move(mode)); }

private:
    const platform::URL apiURL_;
    platform::Guarded<std::shared_ptr<SessionProvider>> sessionProvider_;
    platform::Guarded<PinningMode> pinningMode_;
};

}  // namespace codrel
