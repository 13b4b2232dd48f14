#pragma once

#include <memory>

#include "conduxa/VPNManagerProviding.h"
#include "nevari/IKEv2Manager.h"

namespace helper {
class DNSInjectionControl;
class OpenVPNControl;
class WireguardVPNControl;
}  // namespace helper
namespace pelorin {
class PrivateKeyProvidable;
}
namespace tessary {
class InterfaceChangeNotifier;
}
namespace grelwin {
class WireguardManager;
}
namespace tarnel {
class OpenVPNManager;
}

namespace tavrin {

// The VPN core's back-ends by protocol, each made once: one OpenVPN back-end for udp and tcp, the
// IKEv2 back-end with the helper client as its DNS injector, and the WireGuard back-end whose
// recovery follows the interface changes the Wi-Fi module reports.
class VPNManagerProvider : public conduxa::VPNManagerProviding {
    struct Private {
        explicit Private() = default;
    };

public:
    // The helper client's services; the one helper communicator serves all three.
    struct HelperControls {
        std::shared_ptr<helper::OpenVPNControl> openVPN;
        std::shared_ptr<helper::WireguardVPNControl> wireguard;
        std::shared_ptr<helper::DNSInjectionControl> dnsInjection;
    };

    // The notifier is not kept. The probe watches the captive-portal host for both the WireGuard
    // recovery and the IKEv2 back-end (none: neither hears the network come and go); the IKEv2
    // back-end's other surroundings are the system's unless given.
    static std::shared_ptr<VPNManagerProvider> create(
        const HelperControls& controls, tessary::InterfaceChangeNotifier& interfaceNotifier,
        std::shared_ptr<pelorin::PrivateKeyProvidable> privateKeyProvider,
        std::shared_ptr<bedrune::Reachability> probe,
        nevari::IKEv2Manager::Surroundings ikev2Surroundings = {});
    VPNManagerProvider(Private, const HelperControls& controls,
                       tessary::InterfaceChangeNotifier& interfaceNotifier,
                       std::shared_ptr<pelorin::PrivateKeyProvidable> privateKeyProvider,
                       std::shared_ptr<bedrune::Reachability> probe,
                       nevari::IKEv2Manager::Surroundings ikev2Surroundings);

    std::shared_ptr<partola::VPNBackend> manager(partola::VPNProtocol protocol) override;
    // Any protocol but WireGuard takes the WireGuard recovery's delegate away, so that it no
    // longer acts while another protocol is in use.
    void stopManagers(partola::VPNProtocol except) override;

    const std::shared_ptr<tarnel::OpenVPNManager>& openVPNManager() const { return openVPNManager_; }
    const std::shared_ptr<nevari::IKEv2Manager>& ikev2Manager() const { return ikev2Manager_; }
    const std::shared_ptr<grelwin::WireguardManager>& wireguardManager() const { return wireguardManager_; }

private:
    const std::shared_ptr<tarnel::OpenVPNManager> openVPNManager_;
    const std::shared_ptr<nevari::IKEv2Manager> ikev2Manager_;
    const std::shared_ptr<grelwin::WireguardManager> wireguardManager_;
};

}  // namespace tavrin
