/*
 * Fetches a proxy server record for a region and keeps the latest good one for later readers. An
 * answer is checked, stored under the mutex and then announced through the completion, so a reader
 * called from there finds the new record. A failed load leaves the earlier record in place, so the
 * completion's flag has to be read along with it.
 */
#include "sorvex/ProxyConfigurationLoader.h"

#include <limits>
#include <utility>

#include "parlon/ServerAccess.h"
#include "platform/describe/Describe.h"
#include "tessary/NetworkErrorHandler.h"

namespace sorvex {
std::shared_ptr<ProxyConfigurationLoader> ProxyConfigurationLoader::create(
    std::shared_ptr<parlon::ServerAccess> serverAccessor, std::shared_ptr<tessary::NetworkErrorHandler> handler) {
    return std::make_shared<ProxyConfigurationLoader>(Private{}, std::move(serverAccessor), std::move(handler));
}

ProxyConfigurationLoader::ProxyConfigurationLoader(Private, std::shared_ptr<parlon::ServerAccess> serverAccessor,
                                                   std::shared_ptr<tessary::NetworkErrorHandler> handler)
    : serverAccessor_(std::move(serverAccessor)), networkErrorHandler_(std::move(handler)) {}

void ProxyConfigurationLoader::load(const std::string& region, std::function<void(bool)> completion) {
    const std::weak_ptr<ProxyConfigurationLoader> weakSelf = weak_from_this();
    const auto request = serverAccessor_->obtainProxyServer(
        region, std::string(kProtocol), kRequestType,
        [weakSelf, completion = std::move(completion)](parlon::NetworkEngineTypes::Result<parlon::ProxyServer> result) {
            // The request holds no strong reference to the loader. An answer that comes after the
            // loader is gone is dropped, and the completion is not called, not even with false.
            const auto self = weakSelf.lock();
            if (!self) return;
            if (!result) {
                log("Oh no: " + platform::describe(result.error()));
                for (const auto& error : result.error()) self->networkErrorHandler_->report(error);
                if (completion) completion(false);
                return;
            }
            // Both ends are allowed, 0 and 65535, while -1 and 70000 fail the load. This bound
            // lets ProxyConfiguration narrow the port without loss.
            if (result->port < 0 || result->port > std::numeric_limits<std::uint16_t>::max()) {
                log("Proxy server port out of range: " + std::to_string(result->port));
                if (completion) completion(false);
                return;
            }
            {
                std::lock_guard lock(self->mutex_);
                self->currentServer_ = std::move(*result);
            }
            if (completion) completion(true);
        });
    // Locked only after the request is made: the callback takes the same mutex, and an answer
    // given during the call would otherwise block on it.
    std::lock_guard lock(mutex_);
    requestIdentifier_ = request;
}

std::optional<parlon::ProxyServer> ProxyConfigurationLoader::currentServer() const {
    std::lock_guard lock(mutex_);
    return currentServer_;
}

std::optional<parlon::RequestId> ProxyConfigurationLoader::requestIdentifier() const {
    std::lock_guard lock(mutex_);
    return requestIdentifier_;
}

}  // namespace sorvex
