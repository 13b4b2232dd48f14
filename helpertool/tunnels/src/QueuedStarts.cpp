/*
 * Callable objects that hold the arguments of a tunnel start until it runs, then overwrite the
 * secrets among them. Each shares ownership of its tunnel, so the tunnel outlives the wait. The
 * wipe comes after start returns, because start reads the same strings; an object therefore serves
 * for one call only.
 */
#include "helpertool/tunnels/QueuedStarts.h"

#include "helpertool/tunnels/UapiCodec.h"

namespace helpertool::tunnels {

WireguardStart::WireguardStart(std::shared_ptr<WireguardTunnel> tunnel, std::function<void()> stopRunning,
                               helper::protocol::MLWireguardConfiguration configuration, std::string toolPath)
    : tunnel(std::move(tunnel)),
      stopRunning(std::move(stopRunning)),
      configuration(std::move(configuration)),
      toolPath(std::move(toolPath)) {}

void WireguardStart::operator()() {
    tunnel->start(configuration, toolPath, stopRunning);
    wipe();
}

// Clears the private key and the preshared keys; the other fields stay as they are. Peers and
// preshared keys are both optional.
void WireguardStart::wipe() {
    wipeText(configuration.privateKey);
    if (!configuration.peers) return;
    for (auto& peer : *configuration.peers) {
        if (peer.presharedKey) wipeText(*peer.presharedKey);
    }
}

OpenVPNStart::OpenVPNStart(std::shared_ptr<OpenVPNTunnel> tunnel, std::function<void()> stopRunning,
                           std::string username, std::string password, std::string config)
    : tunnel(std::move(tunnel)),
      stopRunning(std::move(stopRunning)),
      username(std::move(username)),
      password(std::move(password)),
      config(std::move(config)) {}

void OpenVPNStart::operator()() {
    tunnel->start(username, password, config, stopRunning);
    wipe();
}

void OpenVPNStart::wipe() {
    wipeText(username);
    wipeText(password);
    wipeText(config);
}

}  // namespace helpertool::tunnels
