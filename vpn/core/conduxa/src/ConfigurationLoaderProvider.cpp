/*
 * Maps the module's protocol to the one a server request carries and writes it into the shared
 * loader each time the loader is asked for. Getting the loader therefore changes its state.
 */
#include "conduxa/ConfigurationLoaderProvider.h"

#include <utility>

namespace conduxa {

gorvath::ServerProtocol serverProtocol(partola::VPNProtocol protocol, const PublicKeyProviding& publicKeyProvider) {
    switch (protocol) {
        case partola::VPNProtocol::udp:
            return gorvath::UDPProtocol{};
        case partola::VPNProtocol::tcp:
            return gorvath::TCPProtocol{};
        case partola::VPNProtocol::ikev2:
            return gorvath::IPSecProtocol{};
        case partola::VPNProtocol::wireguard:
            return gorvath::WireGuardProtocol{publicKeyProvider.publicKey()};
    }
    // Reached only by a value outside the enumerators, which is treated like IKEv2.
    return gorvath::IPSecProtocol{};
}

ConfigurationLoaderProvider::ConfigurationLoaderProvider(std::shared_ptr<VPNConfigurationLoader> configurationLoader,
                                                         std::shared_ptr<PublicKeyProviding> publicKeyProvider)
    : configurationLoader_(std::move(configurationLoader)), publicKeyProvider_(std::move(publicKeyProvider)) {}

// The reference points at this object's own member, so a caller that outlives the provider has to
// copy the pointer.
const std::shared_ptr<VPNConfigurationLoader>& ConfigurationLoaderProvider::loader(partola::VPNProtocol protocol) const {
    configurationLoader_->setCurrentProtocol(serverProtocol(protocol, *publicKeyProvider_));
    return configurationLoader_;
}

}  // namespace conduxa
