#include "tavrin/PreferenceAccessors.h"

#include <string>

#include "settora/Settora.h"

namespace tavrin {

namespace {

std::optional<tessary::ConnectionProtocol> protocolOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return platform::fromRaw<tessary::ConnectionProtocol>(*text);
}

}  // namespace

std::optional<tessary::ConnectionProtocol> connectionProtocol(const settora::Settora& settings) {
    return protocolOf(settings.connectionProtocolString());
}

void setConnectionProtocol(settora::Settora& settings, std::optional<tessary::ConnectionProtocol> protocol) {
    if (!protocol) return;
    settings.setConnectionProtocolString(std::string(rawValue(*protocol)));
}

tessary::ConnectionProtocol autoconnectProtocol(const settora::Settora& settings) {
    return protocolOf(settings.autoconnectProtocolString()).value_or(tessary::ConnectionProtocol::ipsec);
}

}  // namespace tavrin
