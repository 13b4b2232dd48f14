#pragma once

#include <optional>

#include "skyvet/WiFiRule.h"
#include "tessary/ConnectionProtocol.h"

namespace settora {
class Settora;
}

namespace facetta {

// Typed views of the module's stored texts: one read or write of its string property each,
// mapped by the exact raw values. The interface and the program parse those texts nowhere else.

// The stored protocol text read as a protocol by its exact raw value; none when absent or unknown.
std::optional<tessary::ConnectionProtocol> connectionProtocol(const settora::Settora& settora);
// None writes nothing: the stored text stays and nobody is told.
void setConnectionProtocol(settora::Settora& settora, std::optional<tessary::ConnectionProtocol> value);

// "ipsec" when absent or unknown.
tessary::ConnectionProtocol autoconnectProtocol(const settora::Settora& settora);
void setAutoconnectProtocol(settora::Settora& settora, tessary::ConnectionProtocol value);

// Ask when absent or unknown.
skyvet::WiFiRule securedWiFiRule(const settora::Settora& settora);
void setSecuredWiFiRule(settora::Settora& settora, skyvet::WiFiRule rule);
skyvet::WiFiRule unsecuredWiFiRule(const settora::Settora& settora);
void setUnsecuredWiFiRule(settora::Settora& settora, skyvet::WiFiRule rule);

// Whether the connection runs through the privileged helper: every protocol but IKEv2 does, and
// IKEv2 does when it blocks ads, malicious sites or trackers (the helper sets the filtering DNS).
bool isConnectionUseHelper(const settora::Settora& settora);
// That, or the kill switch turned on by itself (the helper blocks traffic).
bool isHelperNeeded(const settora::Settora& settora);

}  // namespace facetta
