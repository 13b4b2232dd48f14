#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/Error.h"
#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"
#include "platform/systemvpn/IKEv2Protocol.h"
#include "platform/systemvpn/OnDemandRule.h"

// The typed messages between the system VPN manager and the service of the helper program, on
// the helper's socket layer. The client sends only these; it never reaches charon directly.
namespace platform::systemvpn {

namespace selectors {
// [] -> the stored configuration, or null when none is stored
inline constexpr std::string_view loadPreferences = "loadPreferences";
// [configuration] -> null
inline constexpr std::string_view savePreferences = "savePreferences";
// [] -> null
inline constexpr std::string_view removePreferences = "removePreferences";
// [{"username": …, "password": …}] -> null once charon was asked to connect
inline constexpr std::string_view startTunnel = "startTunnel";
// [] -> null
inline constexpr std::string_view stopTunnel = "stopTunnel";
// [] -> the status number
inline constexpr std::string_view status = "status";
// pushed by the service to its own user's connections: [status number]
inline constexpr std::string_view statusDidChange = "statusDidChange";
}  // namespace selectors

// What is stored per user: the manager's values, the protocol by value.
struct StoredConfiguration {
    std::optional<std::string> localizedDescription;
    std::optional<IKEv2Protocol> protocol;
    bool isEnabled = false;
    bool isOnDemandEnabled = false;
    std::vector<OnDemandRule> onDemandRules;

    static StoredConfiguration decode(const json::DecodingContext& context);
    void encode(json::ObjectEncoder& encoder) const;
};

// What a start hands over. The password is a secret: the type has no text form, and the service
// hands it only to charon.
struct TunnelCredentials {
    std::string username;
    std::string password;

    static TunnelCredentials decode(const json::DecodingContext& context);
    void encode(json::ObjectEncoder& encoder) const;
};

// Every reply value: {"value": …} on success, {"error": {"code": n, "description": "…"}} on a
// refusal, the error in the system VPN domain.
nlohmann::ordered_json successReply(nlohmann::ordered_json value = nullptr);
nlohmann::ordered_json errorReply(const Error& error);
std::expected<nlohmann::json, Error> replyValue(const nlohmann::json& reply);

}  // namespace platform::systemvpn
