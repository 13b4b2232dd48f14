#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bedrune/Loggable.h"
#include "gorvath/ServerProtocol.h"
#include "gorvath/VPNServer.h"
#include "gorvath/VPNServerSource.h"
#include "tessary/NetworkErrorHandler.h"

namespace conduxa {

// The module's one way to the server configuration provider: loads a region's server for the
// current server protocol, keeps the last one loaded and reports why a load failed.
class VPNConfigurationLoader : public bedrune::Loggable<VPNConfigurationLoader>,
                               public std::enable_shared_from_this<VPNConfigurationLoader> {
public:
    static constexpr std::string_view kTypeName = "VPNConfigurationLoader";

    // Whether the request that asked for a load is still the latest one when its result arrives.
    using IsCurrent = std::function<bool()>;
    // True when the provider gave a server.
    using Completion = std::function<void(bool loaded)>;

    static std::shared_ptr<VPNConfigurationLoader> create(std::shared_ptr<gorvath::VPNServerSource> gorvathProvider,
                                                          std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler);

    // Asks the provider for the region's server with the current protocol. A server is kept only
    // while `isCurrent` holds when it arrives, so that a late answer to an overtaken request never
    // replaces the server of a newer one; the completion still learns that a server came. Errors
    // are logged and reported whether or not the request is current. Nothing runs once the loader
    // is gone.
    void loadServer(const std::string& region, IsCurrent isCurrent, Completion completion);
    void loadServer(const std::string& region, Completion completion);

    // The current server's addresses in order, then its endpoint; empty without a server.
    std::vector<std::string> addresses() const;

    std::optional<gorvath::VPNServer> currentServer() const;
    gorvath::ServerProtocol currentProtocol() const;
    void setCurrentProtocol(gorvath::ServerProtocol protocol);

    const std::shared_ptr<gorvath::VPNServerSource>& gorvathProvider() const { return gorvathProvider_; }

    struct Private {
        explicit Private() = default;
    };
    VPNConfigurationLoader(Private, std::shared_ptr<gorvath::VPNServerSource> gorvathProvider,
                           std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler);

private:
    void received(gorvath::BackendResult<gorvath::VPNServer> result, const IsCurrent& isCurrent,
                  const Completion& completion);

    const std::shared_ptr<gorvath::VPNServerSource> gorvathProvider_;
    const std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler_;
    mutable std::mutex mutex_;
    std::optional<gorvath::VPNServer> currentServer_;
    gorvath::ServerProtocol currentProtocol_{gorvath::IPSecProtocol{}};
};

}  // namespace conduxa
