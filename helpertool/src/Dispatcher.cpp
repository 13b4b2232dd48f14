/*
 * Turns one call into one outcome: a reply or an error frame, with an action to run afterwards
 * where the call needs one. handle refuses everything except a known selector with checked
 * arguments, then compares the name branch by branch and passes the work to the objects in the
 * context. Malformed calls get an error frame, while many refusals of the work itself are a false
 * reply, often with a log line. Removal goes through tearDownForRemoval, which undoes the helper's
 * changes to the system before the files go.
 */
#include "helpertool/Dispatcher.h"

#include "helper/protocol/Selectors.h"
#include "helper/protocol/WireguardPayload.h"
#include "helpertool/Validation.h"
#include "platform/base/Base64.h"

namespace helpertool {

namespace {

namespace commands = helper::protocol::commands;
namespace callbacks = helper::protocol::callbacks;
using Json = nlohmann::ordered_json;
using platform::XPCMessage;

// get throws on an entry that is not a string, so the list must have passed the argument check
// first.
std::vector<std::string> strings(const Json& list) {
    std::vector<std::string> values;
    values.reserve(list.size());
    for (const auto& entry : list) values.push_back(entry.get<std::string>());
    return values;
}

}  // namespace

Dispatcher::Outcome Dispatcher::handle(const platform::PeerCredentials& peer, const XPCMessage& call) {
    // The nullptr means that nothing follows the frame. The install and removal branches build
    // their outcomes by hand because they may attach an action.
    const auto errorFrame = [&](std::string text) { return Outcome{XPCMessage::error(call.id, std::move(text)), nullptr}; };
    const auto reply = [&](Json value) { return Outcome{XPCMessage::reply(call.id, std::move(value)), nullptr}; };

    if (call.kind != XPCMessage::Kind::call) return errorFrame("only calls are accepted");
    const auto* selector = helper::protocol::findCommand(call.selector);
    if (selector == nullptr) return errorFrame("unknown selector");
    // The branches below index and convert the arguments without looking again, so this check has
    // to stay ahead of them.
    if (const auto checked = helper::protocol::checkArguments(*selector, call.arguments); !checked) {
        return errorFrame(checked.error());
    }
    const Json& arguments = call.arguments;
    const std::string_view name = selector->name;
    auto& events = context_.events;

    if (name == commands::getVersion) return reply(context_.version);

    if (name == commands::startOpenVPNTunnel) {
        context_.tunnels.startOpenVPN(arguments[0].get<std::string>(), arguments[1].get<std::string>(),
                                      arguments[2].get<std::string>());
        return reply(nullptr);
    }
    if (name == commands::stopOpenVPNTunnel) {
        context_.tunnels.stopOpenVPN();
        return reply(nullptr);
    }
    if (name == commands::obtainOpenVPNState) return reply(context_.tunnels.openVPNState());

    if (name == commands::startWireguardTunnel) {
        auto configuration = helper::protocol::decodeConfiguration(arguments[0]);
        if (!configuration) {
            // The client would wait in connecting for ever: it hears the refusal as a tunnel end.
            events.send(callbacks::handleWireguardError, Json::array({configuration.error(), true}));
            events.send(callbacks::handleWireguardStatus, Json::array({0}));
            return errorFrame("undecodable configuration: " + configuration.error());
        }
        context_.tunnels.startWireguard(*configuration, arguments[1].get<std::string>());
        return reply(nullptr);
    }
    if (name == commands::stopWireguardTunnel) {
        context_.tunnels.stopWireguard();
        return reply(nullptr);
    }
    if (name == commands::obtainWireguardState) return reply(context_.tunnels.wireguardState());

    if (name == commands::enableKillSwitch) {
        // The size is tested before resolveEntries runs, so an oversized list costs no resolving.
        if (arguments[0].size() > kMaxListEntries) return errorFrame("too many addresses");
        const auto resolved = resolveEntries(strings(arguments[0]), events);
        std::optional<IKEv2Packets> ikev2;
        if (arguments[1].get<bool>()) {
            // With no provider set, the policy assumes kernel IPsec and no userspace device.
            ikev2 = context_.ikev2Packets ? context_.ikev2Packets() : IKEv2Packets{.kernelIPsec = true, .userspaceDevice = std::nullopt};
            // A device name that fails the check is dropped rather than refused, and the kill
            // switch still goes on with the rest of the policy.
            if (ikev2->userspaceDevice && !isInterfaceName(*ikev2->userspaceDevice)) ikev2->userspaceDevice.reset();
        }
        // The interface names are those the tunnels report at this moment; the policy is built
        // once per call.
        const KillSwitchPolicy policy{.allowed4 = resolved.allowed4,
                                      .allowed6 = resolved.allowed6,
                                      .tunnelInterfaces = context_.tunnels.interfaceNames(),
                                      .ikev2 = ikev2,
                                      .passLAN = arguments[2].get<bool>()};
        return reply(context_.killSwitch.enable(policy));
    }
    if (name == commands::disableKillSwitch) return reply(context_.killSwitch.disable());
    if (name == commands::isKillSwitchEnabled) return reply(context_.killSwitch.isEnabled());

    if (name == commands::injectDNS) {
        if (arguments[1].size() > kMaxListEntries) return errorFrame("too many addresses");
        const std::string server = arguments[0].get<std::string>();
        // A host name passes as well, but leaves serverAddress empty, and so the request carries
        // no route target.
        const auto serverAddress = parseIPAddress(server);
        if (!serverAddress && !isHostName(server)) {
            events.generalLog("DNS: refused a server that is neither an address nor a host name");
            return reply(false);
        }
        // Only the IKEv2 back-end injects, for the caller's own connection: the change is that
        // tunnel's, and its end restores it.
        Resolver::Request request{.owner = ResolverOwner::systemVPN(peer.uid),
                                  .servers = {},
                                  .helperLink = std::nullopt,
                                  .routeTarget = serverAddress};
        // The whole list is parsed before apply runs, so one bad entry refuses the request and
        // leaves the resolver as it was.
        for (const auto& entry : strings(arguments[1])) {
            const auto address = parseIPAddress(entry);
            if (!address) {
                events.generalLog("DNS: refused a DNS entry that is not an address");
                return reply(false);
            }
            request.servers.push_back(*address);
        }
        return reply(context_.resolver.apply(request));
    }

    if (name == commands::disableSystemProxy) {
        context_.proxy.disable(peer.uid);
        return reply(nullptr);
    }
    if (name == commands::enableSystemProxy) {
        const auto port = parsePort(arguments[0].get<std::int64_t>());
        // A refused port shows up only in the log: the caller gets the same null reply either way.
        if (!port) {
            events.generalLog("Proxy: refused port " + std::to_string(arguments[0].get<std::int64_t>()));
        } else {
            context_.proxy.enable(peer.uid, *port);
        }
        return reply(nullptr);
    }

    if (name == commands::getAuthorizationRight) {
        const auto token = context_.tokens.issue(peer.uid);
        // When no token could be made the reply is an empty string, not an error frame.
        if (!token) return reply(std::string());
        return reply(platform::base64Encode(*token));
    }
    if (name == commands::installFromBundleWithToken) {
        const auto token = platform::base64Decode(arguments[0].get<std::string>());
        // The token has to decode and equal the one issued to this same user id before
        // installFromBundle is called.
        if (!token || !context_.tokens.matches(peer.uid, *token)) return reply(false);
        if (!context_.installFromBundle || !context_.installFromBundle()) return reply(false);
        // The restart is handed back with the reply instead of being run here, so that the reply
        // can go out before the process is replaced.
        return Outcome{XPCMessage::reply(call.id, true), context_.restartAfterInstall};
    }
    if (name == commands::suicide) {
        const bool removed = tearDownForRemoval();
        // The exit is attached only after a complete removal; otherwise the helper stays up and
        // the caller hears false.
        return Outcome{XPCMessage::reply(call.id, removed), removed ? context_.exitAfterRemoval : nullptr};
    }
    // Reached when findCommand knows a selector that has no branch above.
    return errorFrame("unknown selector");
}

bool Dispatcher::tearDownForRemoval() {
    // The order matters: with the block lifted before the files go, a failure part-way leaves the
    // machine with its network, and the resolver and proxy are back before the program is gone.
    context_.tunnels.stopAll();
    if (context_.stopServices) context_.stopServices();
    const bool unblocked = context_.killSwitch.disable();
    context_.resolver.restoreAny();
    context_.proxy.restoreAny();
    // With the block still in place the installation is kept, so the program that can lift it is
    // still there for another try.
    if (!unblocked) return false;
    // An unset removeInstallation counts as success.
    return !context_.removeInstallation || context_.removeInstallation();
}

}  // namespace helpertool
