#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "parlon/ProxyServer.h"
#include "parlon/RequestId.h"

namespace parlon {
class ServerAccess;
}

namespace tessary {
class NetworkErrorHandler;
}

namespace sorvex {

// Fetches the proxy server of a region from the backend and keeps the last one it got, with
// the identifier of the last request for cancelling it.
class ProxyConfigurationLoader : public bedrune::Loggable<ProxyConfigurationLoader>,
                                 public std::enable_shared_from_this<ProxyConfigurationLoader> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "ProxyConfigurationLoader";
    static constexpr std::string_view kProtocol = "sws";
    static constexpr int kRequestType = 0;

    static std::shared_ptr<ProxyConfigurationLoader> create(std::shared_ptr<parlon::ServerAccess> serverAccessor,
                                                            std::shared_ptr<tessary::NetworkErrorHandler> handler);

    ProxyConfigurationLoader(Private, std::shared_ptr<parlon::ServerAccess> serverAccessor,
                             std::shared_ptr<tessary::NetworkErrorHandler> handler);

    // Issues the request and returns. The completion gets true when a record was stored; on a
    // failure every error goes to the network error handler, in order, and the earlier record
    // stays. A record whose port does not fit 16 bits is a failed load of its own: logged,
    // nothing reported to the handler. Nothing is called once the loader is gone.
    void load(const std::string& region, std::function<void(bool)> completion);

    std::optional<parlon::ProxyServer> currentServer() const;
    std::optional<parlon::RequestId> requestIdentifier() const;
    const std::shared_ptr<parlon::ServerAccess>& serverAccessor() const { return serverAccessor_; }

private:
    const std::shared_ptr<parlon::ServerAccess> serverAccessor_;
    const std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler_;
    mutable std::mutex mutex_;
    std::optional<parlon::ProxyServer> currentServer_;
    std::optional<parlon::RequestId> requestIdentifier_;
};

}  // namespace sorvex
