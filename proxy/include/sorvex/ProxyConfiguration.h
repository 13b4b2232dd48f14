#pragma once

#include <cstdint>
#include <string>

#include "parlon/ProxyServer.h"
#include "sorvex/CryptMethod.h"

namespace sorvex {

// One connection of the local proxy: the remote Shadowsocks server, its transport plug-in and
// the local listener. It holds the password in clear, so its text form masks it.
struct ProxyConfiguration {
    std::string host;
    std::uint16_t port = 0;
    std::string password;
    bool isTLSEnabled = false;
    std::string pluginPath;
    std::string pluginHost;
    V2RaySettings::CryptMethod security = V2RaySettings::CryptMethod::chacha20ietfpoly1305;
    std::string localhost = "127.0.0.1";
    std::uint16_t localport = 0;

    static ProxyConfiguration empty() { return {}; }

    // The configuration of a backend record, listening on `localPort` of 127.0.0.1. The record's
    // password is stored reversed, character by character; a cipher the model does not name
    // (letter case counts) falls back to chacha20-ietf-poly1305, and only `pluginTLSEnabled` 1
    // means TLS. The record's port must fit 16 bits (the loader refuses other records).
    ProxyConfiguration(const parlon::ProxyServer& server, std::uint16_t localPort);
    ProxyConfiguration() = default;

    friend bool operator==(const ProxyConfiguration&, const ProxyConfiguration&) = default;

    std::string description() const;
};

}  // namespace sorvex
