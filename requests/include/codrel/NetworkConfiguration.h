#pragma once

#include <memory>

#include "codrel/NetworkConfigurable.h"
#include "platform/base/Guarded.h"

namespace codrel {

// One backend host: base address, session provider, pinning mode, and (in subclasses) the
// headers of every request. Address and provider never change; the pinning mode may be
// replaced from any thread.
class NetworkConfiguration : public NetworkConfigurable {
public:
    static std::shared_ptr<NetworkConfiguration> create(platform::URL apiURL,
                                                        std::shared_ptr<SessionProvider> sessionProvider,
                                                        PinningMode pinningMode);
    // For subclasses' `create`.
    NetworkConfiguration(platform::URL apiURL, std::shared_ptr<SessionProvider> sessionProvider,
                         PinningMode pinningMode);

    platform::URL apiURL() const override { return apiURL_; }
    std::shared_ptr<SessionProvider> sessionProvider() const override { return sessionProvider_; }
    PinningMode pinningMode() const override { return pinningMode_.get(); }
    void setPinningMode(PinningMode mode) { pinningMode_.set(std::move(mode)); }

private:
    const platform::URL apiURL_;
    const std::shared_ptr<SessionProvider> sessionProvider_;
    platform::Guarded<PinningMode> pinningMode_;
};

}  // namespace codrel
