/*
 * Picks a server for a region and protocol from the stored configurations. Each call reads,
 * decrypts and searches the file again, so a refreshed file takes effect on the next call. Among
 * the servers of the matching region one is chosen at random.
 */
#include "gorvath/ServerProvider.h"

#include "StoredText.h"
#include "gorvath/Cipherer.h"
#include "gorvath/GorvathError.h"
#include "gorvath/RandomIndex.h"

namespace gorvath {

namespace {

// The returned reference points into configs, which has to outlive it. A protocol type added to
// the variant needs its own overload in Select, or std::visit does not compile.
const std::vector<parlon::ConfigsResponse::Config>& listFor(const parlon::ConfigsResponse& configs,
                                                           const ServerProtocol& protocol) {
    struct Select {
        const parlon::ConfigsResponse& configs;
        const std::vector<parlon::ConfigsResponse::Config>& operator()(const WireGuardProtocol&) const {
            return configs.wireguard;
        }
        const std::vector<parlon::ConfigsResponse::Config>& operator()(const UDPProtocol&) const { return configs.udp; }
        const std::vector<parlon::ConfigsResponse::Config>& operator()(const TCPProtocol&) const { return configs.tcp; }
        const std::vector<parlon::ConfigsResponse::Config>& operator()(const IPSecProtocol&) const {
            return configs.ipsec;
        }
    };
    return std::visit(Select{configs}, protocol);
}

}  // namespace

std::expected<parlon::ConfigsResponse::Config::Server, platform::Error> ServerProvider::server(
    std::string_view region, const ServerProtocol& protocol, std::string_view passphrase) const {
    auto bytes = dataProvider_->storedData();
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    const auto configs = Cipherer().decrypt<parlon::ConfigsResponse>(storedText(*bytes), passphrase);
    if (!configs) return std::unexpected(makeError(GorvathError::parsingFileError));
    const auto& list = listFor(*configs, protocol);
    for (const auto& entry : list) {
        if (entry.region != region) continue;
        // Later entries of the same region are never looked at.
        if (entry.items.empty()) break;
        // The check above ensures a count above zero, which randomIndex requires. The server is
        // returned as a copy, since the decoded configs end with this call.
        return entry.items[randomIndex(entry.items.size())];
    }
    // Reached both for a region without an entry and for one whose first entry has no servers.
    return std::unexpected(makeError(GorvathError::serverNotFoundWithSpecifiedRegion));
}

}  // namespace gorvath
