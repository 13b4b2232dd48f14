#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/DecodingContext.h"
#include "platform/json/ObjectEncoder.h"

namespace partola {

// Everything a back-end needs to reach one VPN server. A record made without a value for an
// optional member holds it present and empty; a decoded one holds exactly what the document held,
// so a missing optional key stays absent. Its text form leaves out the password and the
// configuration text.
struct VPNServerInfo {
    static constexpr std::string_view kTypeName = "VPNServerInfo";

    std::string username{};
    std::string password{};
    std::optional<std::vector<std::string>> addresses = std::vector<std::string>{};
    // The OpenVPN configuration for udp and tcp.
    std::optional<std::string> config = std::string{};
    std::optional<std::vector<std::string>> dns = std::vector<std::string>{};
    // Used instead of `dns` when the guard-DNS preference is on.
    std::optional<std::vector<std::string>> dnsGuard = std::vector<std::string>{};
    std::optional<std::string> ipv4 = std::string{};
    // The endpoint of a WireGuard session.
    std::optional<std::string> endpoint = std::string{};
    std::optional<std::string> publicKey = std::string{};
    // The tunnel address of a WireGuard session.
    std::optional<std::string> address = std::string{};
    std::int64_t port = 0;

    static VPNServerInfo decode(const platform::json::DecodingContext& c);
    void encode(platform::json::ObjectEncoder& e) const;

    std::string description() const;

    friend bool operator==(const VPNServerInfo&, const VPNServerInfo&) = default;
};

}  // namespace partola
