/*
 * Reads the tunnels' settings from the helper's configuration, with a built-in default for each
 * key that is absent, and words the failure for a start that ran past its bound. Only a missing
 * key brings the default; a present one is used as it stands.
 */
#include "helpertool/tunnels/TunnelSettings.h"

#include <charconv>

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

// The value was checked when the configuration was read.
std::chrono::seconds tunnelStartBound(const HelperConfig& config) {
    const auto found = config.values.find("tunnel_start_bound");
    if (found == config.values.end()) return kDefaultTunnelStartBound;
    std::chrono::seconds::rep seconds = 0;
    const auto& text = found->second;
    // "45" gives 45 s. The status goes unread because the earlier check vouches for the text;
    // from_chars would leave the 0 in place if it found no number.
    std::from_chars(text.data(), text.data() + text.size(), seconds);
    return std::chrono::seconds(seconds);
}

std::string startBoundFailure(std::chrono::seconds bound) {
    return "the server did not answer within " + std::to_string(bound.count()) + " s";
}

}  // namespace helpertool::tunnels
