/*
 * Translates between the raw strings in the settings store and the typed protocol and Wi-Fi rule
 * values. Reads go through parsed, which gives nothing for absent or unknown text; the getters
 * then pass that on or put a default in its place. The last two functions combine stored values to
 * decide whether the helper is needed.
 */
#include "facetta/SettoraAccessors.h"

#include <string>

#include "settora/Settora.h"

namespace facetta {
namespace {

template <class E>
std::optional<E> parsed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return platform::fromRaw<E>(*text);
}

std::string stored(tessary::ConnectionProtocol value) { return std::string(rawValue(value)); }
std::string stored(skyvet::WiFiRule value) { return std::string(rawValue(value)); }

}  // namespace

std::optional<tessary::ConnectionProtocol> connectionProtocol(const settora::Settora& settora) {
    return parsed<tessary::ConnectionProtocol>(settora.connectionProtocolString());
}

void setConnectionProtocol(settora::Settora& settora, std::optional<tessary::ConnectionProtocol> value) {
    // An empty value leaves the stored protocol as it was; it does not clear it.
    if (!value) return;
    settora.setConnectionProtocolString(stored(*value));
}

tessary::ConnectionProtocol autoconnectProtocol(const settora::Settora& settora) {
    return parsed<tessary::ConnectionProtocol>(settora.autoconnectProtocolString())
        .value_or(tessary::ConnectionProtocol::ipsec);
}

void setAutoconnectProtocol(settora::Settora& settora, tessary::ConnectionProtocol value) {
    settora.setAutoconnectProtocolString(stored(value));
}

skyvet::WiFiRule securedWiFiRule(const settora::Settora& settora) {
    // Unknown text such as "teleport" ends as ask, just as absent text does.
    return parsed<skyvet::WiFiRule>(settora.securedWiFiRuleString()).value_or(skyvet::WiFiRule::ask);
}

void setSecuredWiFiRule(settora::Settora& settora, skyvet::WiFiRule rule) {
    settora.setSecuredWiFiRuleString(stored(rule));
}

skyvet::WiFiRule unsecuredWiFiRule(const settora::Settora& settora) {
    return parsed<skyvet::WiFiRule>(settora.unsecuredWiFiRuleString()).value_or(skyvet::WiFiRule::ask);
}

void setUnsecuredWiFiRule(settora::Settora& settora, skyvet::WiFiRule rule) {
    settora.setUnsecuredWiFiRuleString(stored(rule));
}

bool isConnectionUseHelper(const settora::Settora& settora) {
    // An absent or unknown protocol also compares unequal to ipsec and so counts as using the
    // helper. With ipsec the answer rests on adblock alone.
    if (connectionProtocol(settora) != tessary::ConnectionProtocol::ipsec) return true;
    return settora.adblockStatus().shouldUseAdblock();
}

bool isHelperNeeded(const settora::Settora& settora) {
    return isConnectionUseHelper(settora) || settora.autoenableKillSwitch();
}

}  // namespace facetta
