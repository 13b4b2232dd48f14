/*
 * Lists the VPN and the proxy protocols, leaving out those on a process-wide exclusion list.
 * offered() builds the lists anew on each call, so a changed exclusion shows in the next query.
 */
#include "tessary/ProtocolsAvailabilityService.h"

#include <algorithm>
#include <utility>

#include "platform/base/Guarded.h"

namespace tessary {

namespace {

platform::Guarded<std::vector<ConnectionProtocol>>& excluded() {
    static platform::Guarded<std::vector<ConnectionProtocol>> protocols;
    return protocols;
}

std::vector<ConnectionProtocol> offered(bool proxies) {
    // One snapshot serves the whole loop, so a change made meanwhile cannot apply to just part of
    // the result. The result keeps the order of allCases().
    const auto excludedNow = excluded().get();
    std::vector<ConnectionProtocol> protocols;
    for (const auto protocol : platform::allCases<ConnectionProtocol>()) {
        if (isProxy(protocol) != proxies) continue;
        if (std::ranges::find(excludedNow, protocol) != excludedNow.end()) continue;
        protocols.push_back(protocol);
    }
    return protocols;
}

}  // namespace

std::vector<ConnectionProtocol> ProtocolsAvailabilityService::vpnProtocols() { return offered(false); }

std::vector<ConnectionProtocol> ProtocolsAvailabilityService::proxyProtocols() { return offered(true); }

std::vector<ConnectionProtocol> ProtocolsAvailabilityService::excludedProtocols() { return excluded().get(); }

void ProtocolsAvailabilityService::setExcludedProtocols(std::vector<ConnectionProtocol> protocols) {
    excluded().set(std::move(protocols));
}

}  // namespace tessary
