#include "tavrin/VPNManagerProvider.h"

#include <utility>

#include "grelwin/WireguardManager.h"
#include "tarnel/OpenVPNManager.h"
#include "tavrin/Constants.h"
#include "tavrin/HelperDNSInjector.h"

namespace tavrin {

std::shared_ptr<VPNManagerProvider> VPNManagerProvider::create(
    const HelperControls& controls, tessary::InterfaceChangeNotifier& interfaceNotifier,
    std::shared_ptr<pelorin::PrivateKeyProvidable> privateKeyProvider,
    std::shared_ptr<bedrune::Reachability> probe, nevari::IKEv2Manager::Surroundings ikev2Surroundings) {
    if (!ikev2Surroundings.reachability) ikev2Surroundings.reachability = probe;
    return std::make_shared<VPNManagerProvider>(Private{}, controls, interfaceNotifier,
                                                std::move(privateKeyProvider), std::move(probe),
                                                std::move(ikev2Surroundings));
}

VPNManagerProvider::VPNManagerProvider(Private, const HelperControls& controls,
                                       tessary::InterfaceChangeNotifier& interfaceNotifier,
                                       std::shared_ptr<pelorin::PrivateKeyProvidable> privateKeyProvider,
                                       std::shared_ptr<bedrune::Reachability> probe,
                                       nevari::IKEv2Manager::Surroundings ikev2Surroundings)
    : openVPNManager_(tarnel::OpenVPNManager::create(controls.openVPN)),
      ikev2Manager_(nevari::IKEv2Manager::create(std::make_shared<HelperDNSInjector>(controls.dnsInjection),
                                                 std::string(Constants::groupBundleID),
                                                 std::move(ikev2Surroundings))),
      wireguardManager_(grelwin::WireguardManager::create(controls.wireguard, std::move(privateKeyProvider),
                                                          interfaceNotifier, std::move(probe))) {}

std::shared_ptr<partola::VPNBackend> VPNManagerProvider::manager(partola::VPNProtocol protocol) {
    switch (protocol) {
        case partola::VPNProtocol::udp:
        case partola::VPNProtocol::tcp:
            return openVPNManager_;
        case partola::VPNProtocol::ikev2:
            return ikev2Manager_;
        case partola::VPNProtocol::wireguard:
            return wireguardManager_;
    }
    return nullptr;
}

void VPNManagerProvider::stopManagers(partola::VPNProtocol except) {
    if (except == partola::VPNProtocol::wireguard) return;
    wireguardManager_->setRecoverDelegate({});
}

}  // namespace tavrin
