/*
 * Makes the decisions of a WireGuard tunnel without running a command itself.
 * checkWireguardConfiguration turns the caller's text into checked values or the first refusal;
 * routeCommands makes ip commands from the allowed addresses it collects, and familyBatches turns
 * such commands into input for ip's batch mode. removalCommands has to match routeCommands in
 * table, device and rule priorities, or a stopped tunnel would leave rules behind.
 * nextWireguardState derives the state from the last handshake.
 */
#include "helpertool/tunnels/WireguardPlan.h"

#include <sys/socket.h>

#include <algorithm>

#include "helpertool/tunnels/WireguardEndpoint.h"

namespace helpertool::tunnels {

namespace {

// Empty parts are kept for the caller to judge: "a, ,b" gives three parts, the middle one empty.
// The parts are views into the text, which must outlive them.
std::vector<std::string_view> commaSeparated(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto comma = text.find(',');
        std::string_view part = text.substr(0, comma);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        parts.push_back(part);
        if (comma == std::string_view::npos) return parts;
        text.remove_prefix(comma + 1);
    }
}

// One bad entry fails the whole list, and an empty list fails too, so a result holds at least one
// CIDR.
std::optional<std::vector<CIDR>> cidrList(const std::vector<std::string_view>& texts) {
    std::vector<CIDR> list;
    for (const auto text : texts) {
        auto cidr = parseCIDR(text);
        if (!cidr) return std::nullopt;
        list.push_back(std::move(*cidr));
    }
    if (list.empty()) return std::nullopt;
    return list;
}

bool sameCIDR(const CIDR& left, const CIDR& right) {
    return left.address.text == right.address.text && left.prefix == right.prefix;
}

std::string family(const CIDR& cidr) { return cidr.address.family == AF_INET ? "-4" : "-6"; }

}  // namespace

// Start calls this before stopRunning, so a refusal, even a failed host lookup, leaves the running
// tunnel untouched. Checks go in order and the first failure is the one reported.
std::expected<WireguardRequest, std::string> checkWireguardConfiguration(
    const helper::protocol::MLWireguardConfiguration& configuration, const HostResolver& resolve) {
    using Refusal = std::unexpected<std::string>;
    const auto privateKey = pelorin::BaseKey::fromBase64(configuration.privateKey);
    if (!privateKey) return Refusal("the private key is not the Base64 of 32 bytes");
    WireguardRequest request{.uapi = {.privateKey = pelorin::PrivateKey(*privateKey), .listenPort = {}, .peers = {}},
                             .addresses = {}, .allowedIPs = {}, .dns = {}, .markIgnored = false};

    if (!configuration.address) return Refusal("the configuration has no address");
    auto addresses = cidrList(commaSeparated(*configuration.address));
    if (!addresses) return Refusal("the address is not a list of CIDRs");
    request.addresses = std::move(*addresses);

    if (configuration.listenPort) {
        // 0 lets wireguard-go choose, as wg does; parsePort takes only 1 to 65535.
        const std::string_view text = *configuration.listenPort;
        const auto port = text == "0" ? std::optional<std::uint16_t>(0) : parsePort(text);
        if (!port) return Refusal("the listen port is not a number from 0 to 65535");
        request.uapi.listenPort = *port;
    }
    // Only noted, for the log: uapiSetRequest sends the helper's own mark, on which the rules of
    // routeCommands depend.
    request.markIgnored = configuration.fwMark.has_value();

    const auto peerCount = configuration.peers ? configuration.peers->size() : 0;
    // Absent peers count as 0 and are refused here, which is what allows the loop to dereference
    // the optional.
    if (peerCount < 1 || peerCount > kMaxWireguardPeers) return Refusal("a configuration has 1 to 16 peers");
    for (std::size_t index = 0; index < peerCount; ++index) {
        const auto& peer = (*configuration.peers)[index];
        const auto where = "peer " + std::to_string(index + 1) + ": ";
        const auto publicKey = pelorin::BaseKey::fromBase64(peer.publicKey);
        if (!publicKey) return Refusal(where + "the public key is not the Base64 of 32 bytes");
        UapiPeer checked{.publicKey = *publicKey, .presharedKey = {}, .endpoint = {}, .persistentKeepAlive = peer.persistentKeepAlive, .allowedIPs = {}};
        if (peer.presharedKey) {
            const auto shared = pelorin::BaseKey::fromBase64(*peer.presharedKey);
            if (!shared) return Refusal(where + "the preshared key is not the Base64 of 32 bytes");
            checked.presharedKey = *shared;
        }
        if (!peer.endpoint) return Refusal(where + "no endpoint");
        auto endpoint = parseWireguardEndpoint(*peer.endpoint);
        if (!endpoint) return Refusal(where + "the endpoint is not host:port with a port from 1 to 65535");
        if (!endpoint->isLiteral) {
            const auto resolved = resolve(endpoint->host);
            if (!resolved) return Refusal(where + "the endpoint's host did not resolve");
            // The address replaces the name, so the request carries a numeric endpoint. isIPv6
            // must follow the resolved family, since text() puts the brackets on by it.
            endpoint->host = resolved->text;
            endpoint->isLiteral = true;
            endpoint->isIPv6 = resolved->family == AF_INET6;
        }
        checked.endpoint = endpoint->text();
        if (!peer.allowedIPs) return Refusal(where + "no allowed addresses");
        auto allowed = cidrList({peer.allowedIPs->begin(), peer.allowedIPs->end()});
        if (!allowed) return Refusal(where + "the allowed addresses are not CIDRs");
        for (const auto& cidr : *allowed) {
            const auto known = [&](const CIDR& other) { return sameCIDR(other, cidr); };
            // Collects the addresses of all peers without repeats, as adding the same route twice
            // would fail and stop the batch. Each peer still keeps its own full list.
            if (std::ranges::none_of(request.allowedIPs, known)) request.allowedIPs.push_back(cidr);
        }
        // Moved only now, because the loop above reads the list.
        checked.allowedIPs = std::move(*allowed);
        request.uapi.peers.push_back(std::move(checked));
    }

    for (const auto& server : configuration.dns.value_or(std::vector<std::string>{})) {
        auto address = parseIPAddress(server);
        if (!address) return Refusal("a DNS server is not an IP address");
        request.dns.push_back(std::move(*address));
    }
    return request;
}

// A prefix other than 0 becomes a plain route to the interface. A default route goes into the
// tunnel's own table instead, leaving the machine's default in place, and two rules decide who
// uses it.
std::vector<std::vector<std::string>> routeCommands(const std::string& interfaceName, const std::vector<CIDR>& allowed) {
    const std::string table = std::to_string(kWireguardTable);
    const std::string mark = std::to_string(kWireguardMark);
    std::vector<std::vector<std::string>> commands;
    int priority = kRulePriorityFirst;
    for (const auto& cidr : allowed) {
        if (cidr.prefix != 0) {
            commands.push_back({family(cidr), "route", "add", cidr.text(), "dev", interfaceName});
            continue;
        }
        commands.push_back({family(cidr), "route", "add", cidr.text(), "dev", interfaceName, "table", table});
        // Looks in the main table first but disregards a match of prefix length 0, so local and
        // other specific routes still win while the machine's default route does not.
        commands.push_back({family(cidr), "rule", "add", "priority", std::to_string(priority), "table", "main",
                            "suppress_prefixlength", "0"});
        // Sends what is left into the tunnel, except packets with the mark. Those are
        // wireguard-go's own encrypted packets: without the exception they would be routed back
        // into the tunnel. It needs the later priority, or it would catch local traffic before the
        // rule above.
        commands.push_back({family(cidr), "rule", "add", "priority", std::to_string(priority + 1), "not", "fwmark",
                            mark, "table", table});
        // Each default route takes two priorities: with a first one of 100, IPv4 would get 100 and
        // 101, and IPv6 102 and 103.
        priority += 2;
    }
    return commands;
}

// Joins neighbouring commands of one family into one text and keeps their order. A change of
// family opens a new batch, so -4, -4, -6, -4 gives three. The family is each command's first
// word; it stays out of the lines because ip takes it as an option for the whole batch.
std::vector<IpBatch> familyBatches(const std::vector<std::vector<std::string>>& commands) {
    std::vector<IpBatch> batches;
    for (const auto& command : commands) {
        if (command.empty()) continue;
        if (batches.empty() || batches.back().family != command.front()) batches.push_back({command.front(), {}});
        auto& lines = batches.back().lines;
        for (std::size_t index = 1; index < command.size(); ++index) {
            if (index > 1) lines += ' ';
            lines += command[index];
        }
        lines += '\n';
    }
    return batches;
}

// Lists everything that may be there, not what is known to be, so it also serves after a crash.
// Many deletions will find nothing, and the caller must run the batch past such failures. Going
// through one family at a time yields just two batches.
std::vector<std::vector<std::string>> removalCommands(const std::string& interface) {
    std::vector<std::vector<std::string>> commands;
    const std::string table = std::to_string(kWireguardTable);
    for (const char* family : {"-4", "-6"}) {
        for (int priority = kRulePriorityFirst; priority <= kRulePriorityLast; ++priority) {
            // One deletion removes one rule, and a priority can hold several, for instance from
            // runs that were not cleaned up.
            for (int deletion = 0; deletion < kRuleDeletionsPerPriority; ++deletion) {
                commands.push_back({family, "rule", "del", "priority", std::to_string(priority)});
            }
        }
        commands.push_back({family, "route", "flush", "table", table});
        // Removes the plain routes, which are in the main table and so escape the flush above.
        commands.push_back({family, "route", "flush", "dev", interface});
    }
    return commands;
}

bool isWireguardErrorLine(std::string_view line) { return line.starts_with("ERROR:"); }

// Prompts a poll at once instead of at the next timer. The line itself does not change the state;
// the poll's answer does.
bool reportsHandshake(std::string_view line) { return line.find("Received handshake response") != std::string_view::npos; }

// A time of 0 means no handshake yet and changes nothing. The first handshake turns connecting
// into connected whatever its age; after that, age moves the state between connected and
// reasserting. An age equal to the limit is still fresh. Other states, such as disconnecting, are
// returned unchanged.
std::int64_t nextWireguardState(std::int64_t current, std::int64_t lastHandshakeSeconds, std::int64_t nowSeconds) {
    if (lastHandshakeSeconds == 0) return current;
    if (current == wireguard_state::connecting) return wireguard_state::connected;
    const bool stale = nowSeconds - lastHandshakeSeconds > kStaleHandshakeSeconds;
    if (current == wireguard_state::connected && stale) return wireguard_state::reasserting;
    if (current == wireguard_state::reasserting && !stale) return wireguard_state::connected;
    return current;
}

}  // namespace helpertool::tunnels
