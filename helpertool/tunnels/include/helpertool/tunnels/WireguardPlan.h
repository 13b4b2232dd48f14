#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/protocol/WireguardPayload.h"
#include "helpertool/Validation.h"
#include "helpertool/tunnels/UapiCodec.h"

namespace helpertool::tunnels {

inline constexpr std::size_t kMaxWireguardPeers = 16;

// The routing table of the tunnel's default routes (the value of the mark, as wg-quick does).
inline constexpr int kWireguardTable = 51820;
// The helper's own range of rule priorities: a stop, and the clean-up after a crash, delete
// every rule in it and no other. Below the main table's 32766, and the suppressing rule before
// the one that sends unmarked packets into the tunnel's table.
inline constexpr int kRulePriorityFirst = 21820;
inline constexpr int kRulePriorityLast = 21829;

// A configuration as the helper runs it: every value parsed, endpoints resolved.
struct WireguardRequest {
    UapiConfiguration uapi;
    std::vector<CIDR> addresses;
    std::vector<CIDR> allowedIPs;  // of every peer, each once, in order
    std::vector<IPAddress> dns;
    bool markIgnored = false;      // the configuration asked for a mark of its own
};

// The address of a host name, within the helper's bound; none when it did not resolve.
using HostResolver = std::function<std::optional<IPAddress>(const std::string& host)>;

// Checks every value of the configuration; the error is the refusal's reason and never quotes a
// key.
std::expected<WireguardRequest, std::string> checkWireguardConfiguration(
    const helper::protocol::MLWireguardConfiguration& configuration, const HostResolver& resolve);

// The `ip` argument lists that route the allowed addresses into the tunnel, like wg-quick: a
// default route goes into the tunnel's table, with a rule for unmarked packets and one that lets
// the main table's more specific routes win; any other CIDR gets a route of its own.
std::vector<std::vector<std::string>> routeCommands(const std::string& interfaceName, const std::vector<CIDR>& allowed);

// Commands in a row that share their family (the first argument), as one `ip <family> -batch -`
// reads them: a line each, without the family, in the order given. A start of ip costs more than
// the command it runs.
struct IpBatch {
    std::string family;
    std::string lines;
};
std::vector<IpBatch> familyBatches(const std::vector<std::vector<std::string>>& commands);

// What a tunnel's end removes, as `ip` argument lists for `ip <family> -force -batch -`, which
// goes on past a command that fails: every rule of the helper's range (each priority deleted as
// often as the plan could have added it, further deletions failing harmlessly), the helper's
// table and the routes through `interface`.
inline constexpr int kRuleDeletionsPerPriority = 4;
std::vector<std::vector<std::string>> removalCommands(const std::string& interface);

// Whether wireguard-go's output line is a fatal error (it begins "ERROR:"); any other is an event.
bool isWireguardErrorLine(std::string_view line);
// Whether the line says a handshake has just completed, so that the state is read at once.
bool reportsHandshake(std::string_view line);

// WireGuard state numbers.
namespace wireguard_state {
inline constexpr std::int64_t disconnected = 0;
inline constexpr std::int64_t connected = 1;
inline constexpr std::int64_t connecting = 2;
inline constexpr std::int64_t reasserting = 3;
inline constexpr std::int64_t disconnecting = 4;
}  // namespace wireguard_state

// A handshake older than this while connected means the tunnel is reasserting.
inline constexpr std::int64_t kStaleHandshakeSeconds = 180;

// The state after one reading of the newest handshake (seconds since the epoch, 0 for none).
std::int64_t nextWireguardState(std::int64_t current, std::int64_t lastHandshakeSeconds, std::int64_t nowSeconds);

}  // namespace helpertool::tunnels
