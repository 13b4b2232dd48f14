#include "helpertool/tunnels/TunnelSettings.h"

namespace helpertool::tunnels {

namespace {

std::string valueOr(const HelperConfig& config, const std::string& key, const char* fallback) {
    const auto found = config.values.find(key);
    return found == config.values.end() ? fallback : found->second;
}

}  // namespace

std::string wireguardInterface(const HelperConfig& config) {
    return valueOr(config, "wireguard_interface", kDefaultWireguardInterface);
}

std::string openvpnInterface(const HelperConfig& config) {
    return valueOr(config, "openvpn_interface", kDefaultOpenVPNInterface);
}

}  // namespace helpertool::tunnels
