/*
 * Fetches a region's server from the provider and keeps the last one that arrived for a request
 * still current. The protocol has to be set before a load, because `loadServer` reads it when it
 * is called; a later change does not touch a load under way. Answers go through `received`, which
 * stores the server or reports the errors before it runs the completion. `mutex_` guards the
 * server and the protocol.
 */
#include "conduxa/VPNConfigurationLoader.h"

#include <utility>

#include "platform/describe/Describe.h"

namespace conduxa {

std::shared_ptr<VPNConfigurationLoader> VPNConfigurationLoader::create(
    std::shared_ptr<gorvath::VPNServerSource> gorvathProvider,
    std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler) {
    return std::make_shared<VPNConfigurationLoader>(Private{}, std::move(gorvathProvider),
                                                    std::move(networkErrorHandler));
}

VPNConfigurationLoader::VPNConfigurationLoader(Private, std::shared_ptr<gorvath::VPNServerSource> gorvathProvider,
                                               std::shared_ptr<tessary::NetworkErrorHandler> networkErrorHandler)
    : gorvathProvider_(std::move(gorvathProvider)), networkErrorHandler_(std::move(networkErrorHandler)) {}

void VPNConfigurationLoader::loadServer(const std::string& region, Completion completion) {
    loadServer(region, [] { return true; }, std::move(completion));
}

void VPNConfigurationLoader::loadServer(const std::string& region, IsCurrent isCurrent, Completion completion) {
    // No lock across the call: a WireGuard failure found before the request is sent completes
    // before fetchConfig returns.
    gorvathProvider_->fetchConfig(
        region, currentProtocol(),
        [weak = weak_from_this(), isCurrent = std::move(isCurrent), completion = std::move(completion)](
            gorvath::BackendResult<gorvath::VPNServer> result) {
            // Holding the loader weakly lets it go while a request is open; its completion is then
            // not run.
            if (const auto self = weak.lock()) self->received(std::move(result), isCurrent, completion);
        });
}

void VPNConfigurationLoader::received(gorvath::BackendResult<gorvath::VPNServer> result, const IsCurrent& isCurrent,
                                      const Completion& completion) {
    if (result) {
        if (isCurrent()) {
            std::lock_guard lock(mutex_);
            // Stored before the completion runs, since the completion may read the server through
            // `currentServer`. The lock ends with this block, so that read does not deadlock.
            currentServer_ = std::move(*result);
        }
        if (completion) completion(true);
        return;
    }
    log("Oh no: " + platform::describe(result.error()));
    // One failure can carry several errors, and each is reported before the completion hears
    // false.
    for (const auto& error : result.error()) networkErrorHandler_->report(error);
    if (completion) completion(false);
}

std::vector<std::string> VPNConfigurationLoader::addresses() const {
    std::vector<std::string> addresses;
    std::lock_guard lock(mutex_);
    // With addresses a and b and endpoint e the result is a, b, e; with no server it is empty.
    if (!currentServer_) return addresses;
    if (currentServer_->addresses) addresses = *currentServer_->addresses;
    // A record made without an endpoint holds an empty one.
    if (currentServer_->endpoint && !currentServer_->endpoint->empty()) addresses.push_back(*currentServer_->endpoint);
    return addresses;
}

std::optional<gorvath::VPNServer> VPNConfigurationLoader::currentServer() const {
    std::lock_guard lock(mutex_);
    return currentServer_;
}

gorvath::ServerProtocol VPNConfigurationLoader::currentProtocol() const {
    std::lock_guard lock(mutex_);
    return currentProtocol_;
}

void VPNConfigurationLoader::setCurrentProtocol(gorvath::ServerProtocol protocol) {
    std::lock_guard lock(mutex_);
    currentProtocol_ = std::move(protocol);
}

}  // namespace conduxa
