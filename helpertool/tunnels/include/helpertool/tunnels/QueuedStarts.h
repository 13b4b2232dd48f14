#pragma once

#include <functional>
#include <memory>
#include <string>

#include "helper/protocol/WireguardPayload.h"
#include "helpertool/tunnels/OpenVPNTunnel.h"
#include "helpertool/tunnels/WireguardTunnel.h"

namespace helpertool::tunnels {

// The blocks the helper's tunnels queue for a start. Each carries a copy of the caller's secrets
// until it runs, and the queue may hold the block (and free it unwiped) after that: the block wipes
// its secrets as the UAPI buffers are wiped (wipeText) once the start has read them, or when it
// goes without having run.
struct WireguardStart {
    std::shared_ptr<WireguardTunnel> tunnel;
    std::function<void()> stopRunning;
    helper::protocol::MLWireguardConfiguration configuration;
    std::string toolPath;

    WireguardStart(std::shared_ptr<WireguardTunnel> tunnel, std::function<void()> stopRunning,
                   helper::protocol::MLWireguardConfiguration configuration, std::string toolPath);
    WireguardStart(const WireguardStart&) = default;
    WireguardStart(WireguardStart&&) = default;
    ~WireguardStart() { wipe(); }
    void operator()();
    void wipe();
};

// The OpenVPN credentials and the configuration text, which may hold a private key inline.
struct OpenVPNStart {
    std::shared_ptr<OpenVPNTunnel> tunnel;
    std::function<void()> stopRunning;
    std::string username;
    std::string password;
    std::string config;

    OpenVPNStart(std::shared_ptr<OpenVPNTunnel> tunnel, std::function<void()> stopRunning,
                 std::string username, std::string password, std::string config);
    OpenVPNStart(const OpenVPNStart&) = default;
    OpenVPNStart(OpenVPNStart&&) = default;
    ~OpenVPNStart() { wipe(); }
    void operator()();
    void wipe();
};

}  // namespace helpertool::tunnels
