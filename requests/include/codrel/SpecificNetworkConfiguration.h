#pragma once

#include <concepts>
#include <memory>
#include <mutex>

#include "codrel/NetworkConfigurable.h"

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

    std::shared_ptr<SessionProvider> sessionProvider() const override {
        std::lock_guard lock(mutex_);
        return sessionProvider_;
    }
    void setSessionProvider(std::shared_ptr<SessionProvider> provider) {
        std::lock_guard lock(mutex_);
        sessionProvider_ = std::move(provider);
    }

    PinningMode pinningMode() const override {
        std::lock_guard lock(mutex_);
        return pinningMode_;
    }
    void setPinningMode(PinningMode mode) {
        std::lock_guard lock(mutex_);
        pinningMode_ = std::move(mode);
    }

private:
    const platform::URL apiURL_;
    mutable std::mutex mutex_;
    std::shared_ptr<SessionProvider> sessionProvider_;
    PinningMode pinningMode_;
};

}  // namespace codrel
