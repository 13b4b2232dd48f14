/*
 * Puts one WireGuard and one OpenVPN tunnel behind a single TunnelController and runs their starts
 * and stops on one shared serial queue, so that these do not overlap. A start carries along a
 * function that stops whichever tunnel runs, which keeps to one tunnel at a time. Starts and
 * single stops are queued with async; stopAll and clearLeftovers go through sync. The state calls
 * read the tunnels directly, off the queue.
 */
#include "helpertool/tunnels/HelperTunnels.h"

#include "helpertool/Paths.h"
#include "helpertool/tunnels/OpenVPNProcessTunnel.h"
#include "helpertool/tunnels/QueuedStarts.h"
#include "helpertool/tunnels/TunnelChildren.h"
#include "helpertool/tunnels/WireguardTunnel.h"
#include "platform/dispatch/DispatchQueue.h"

namespace helpertool::tunnels {

namespace {

class HelperTunnels : public TunnelController {
public:
    explicit HelperTunnels(const TunnelContext& context)
        : queue_(platform::DispatchQueue::serial("tavrin-helper.tunnels")),
          children_(std::make_shared<TunnelChildren>(context.paths.privateFolder() / "tunnels")),
          wireguard_(WireguardTunnel::create(context, children_, queue_)),
          openvpn_(OpenVPNProcessTunnel::create(context, children_, queue_)) {}

    void startWireguard(const helper::protocol::MLWireguardConfiguration& configuration,
                        const std::string& toolPath) override {
        // stopRunning() only builds the function here, on the caller's thread; whether a tunnel
        // runs is looked at when that function is called.
        queue_->async(WireguardStart(wireguard_, stopRunning(), configuration, toolPath));
    }
    void stopWireguard() override {
        // The lambda holds its own shared_ptr, so a queued stop still has its tunnel if this
        // object goes first.
        queue_->async([wireguard = wireguard_] { wireguard->stop(); });
    }
    std::int64_t wireguardState() override { return wireguard_->state(); }

    void startOpenVPN(const std::string& username, const std::string& password, const std::string& config) override {
        queue_->async(OpenVPNStart(openvpn_, stopRunning(), username, password, config));
    }
    void stopOpenVPN() override {
        queue_->async([openvpn = openvpn_] { openvpn->stop(); });
    }
    std::string openVPNState() override { return openvpn_->state(); }

    void stopAll() override {
        auto stop = stopRunning();
        queue_->sync(stop);
    }

    void clearLeftovers() override {
        queue_->sync([&] {
            wireguard_->clearLeftovers();
            openvpn_->clearLeftovers();
        });
    }

    std::vector<std::string> interfaceNames() const override {
        std::vector<std::string> names{wireguard_->interfaceName()};
        if (auto name = openvpn_->interfaceName()) names.push_back(std::move(*name));
        return names;
    }

private:
    // Stops whichever tunnel runs, with its callbacks; runs on the queue.
    std::function<void()> stopRunning() const {
        return [wireguard = wireguard_, openvpn = openvpn_] {
            if (openvpn->isRunning()) openvpn->stop();
            if (wireguard->isRunning()) wireguard->stop();
        };
    }

    // Order matters: members are initialised as declared, and both tunnels are created from the
    // queue and the children.
    std::shared_ptr<platform::DispatchQueue> queue_;
    std::shared_ptr<TunnelChildren> children_;
    std::shared_ptr<WireguardTunnel> wireguard_;
    std::shared_ptr<OpenVPNTunnel> openvpn_;
};

}  // namespace

std::unique_ptr<TunnelController> makeHelperTunnels(const TunnelContext& context) {
    return std::make_unique<HelperTunnels>(context);
}

}  // namespace helpertool::tunnels
