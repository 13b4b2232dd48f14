#include "tessary/ProtocolsAvailabilityService.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace tessary {

namespace {

std::mutex excludedMutex;
std::vector<ConnectionProtocol> excluded;  // guarded by excludedMutex

std::vector<ConnectionProtocol> offered(bool proxies) {
    const auto excludedNow = ProtocolsAvailabilityService::excludedProtocols();
    std::vector<ConnectionProtocol> protocols;
    for (const auto protocol : kConnectionProtocolAllCases) {
        if (isProxy(protocol) != proxies) continue;
        if (std::ranges::find(excludedNow, protocol) != excludedNow.end()) continue;
        protocols.push_back(protocol);
    }
    return protocols;
}

}  // namespace

std::vector<ConnectionProtocol> ProtocolsAvailabilityService::vpnProtocols() { return offered(false); }

std::vector<ConnectionProtocol> ProtocolsAvailabilityService::proxyProtocols() { return offered(true); }

std::vector<ConnectionProtocol> ProtocolsAvailabilityService::excludedProtocols() {
    std::lock_guard lock(excludedMutex);
    return excluded;
}

void ProtocolsAvailabilityService::setExcludedProtocols(std::vector<ConnectionProtocol> protocols) {
    std::lock_guard lock(excludedMutex);
    excluded = std::move(protocols);
}

}  // namespace tessary
