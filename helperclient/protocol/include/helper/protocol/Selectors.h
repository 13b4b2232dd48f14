#pragma once

#include <array>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helper::protocol {

// What one argument of a message is on the wire.
enum class ArgumentType {
    string,
    optionalString,  // a string, or null when absent
    boolean,
    int64,
    port,  // an unsigned 16-bit number
    data,  // bytes as canonical Base64 text
    stringList,
    wireguardConfiguration,  // an MLWireguardConfiguration object
};

// What a reply carries; `none` for a command without a reply block (it is still answered with
// null, so that the caller learns of a refusal).
enum class ReplyType { none, string, int64, boolean, data };

struct Selector {
    std::string_view name;
    std::vector<ArgumentType> arguments;
    ReplyType reply = ReplyType::none;
};

// The commands the helper implements, in declaration order, and the one this client adds.
namespace commands {
inline constexpr std::string_view getVersion = "getVersion:";
inline constexpr std::string_view startOpenVPNTunnel = "startOpenVPNTunnelWith:password:config:";
inline constexpr std::string_view stopOpenVPNTunnel = "stopOpenVPNTunnel";
inline constexpr std::string_view obtainOpenVPNState = "obtainOpenVPNState:";
inline constexpr std::string_view startWireguardTunnel = "startWireguardTunnelWith:toolPath:";
inline constexpr std::string_view stopWireguardTunnel = "stopWireguardTunnel";
inline constexpr std::string_view obtainWireguardState = "obtainWireguardState:";
inline constexpr std::string_view enableKillSwitch = "enableKillSwitchWith:isIKEv2:shouldPassLAN:completion:";
inline constexpr std::string_view disableKillSwitch = "disableKillSwitch:";
inline constexpr std::string_view isKillSwitchEnabled = "isKillSwitchEnabled:";
inline constexpr std::string_view suicide = "suicide:";
inline constexpr std::string_view getAuthorizationRight = "getAuthorizationRight:";
inline constexpr std::string_view injectDNS = "injectDNSForServer:dnsAddresses:withCompletion:";
inline constexpr std::string_view disableSystemProxy = "disableSystemProxy";
inline constexpr std::string_view enableSystemProxy = "enableSystemProxyOnPort:";
inline constexpr std::string_view installFromBundleWithToken = "installFromBundleWithToken:completion:";
}  // namespace commands

// The callbacks the helper sends the client, in declaration order.
namespace callbacks {
inline constexpr std::string_view generalLog = "generalLog:";
inline constexpr std::string_view handleWireguardEvent = "handleWireguardEvent:";
inline constexpr std::string_view handleWireguardStatus = "handleWireguardStatus:";
inline constexpr std::string_view handleWireguardError = "handleWireguardError:isFatal:";
inline constexpr std::string_view handleOpenVPNError = "handleOpenVPNError:isFatal:withMessage:";
inline constexpr std::string_view handleOpenVPNEvent = "handleOpenVPNEvent:withMessage:";
}  // namespace callbacks

const std::vector<Selector>& commandTable();
const std::vector<Selector>& callbackTable();

const Selector* findCommand(std::string_view name);
const Selector* findCallback(std::string_view name);

// Checks the count and the type of every argument (a configuration only for being an object:
// its own decoder judges it); the error says which argument is wrong.
std::expected<void, std::string> checkArguments(const Selector& selector, const nlohmann::ordered_json& arguments);

// Whether a reply value has the selector's reply type.
bool replyMatches(ReplyType type, const nlohmann::ordered_json& value);

}  // namespace helper::protocol
