#pragma once

#include <memory>

#include "conduxa/PublicKeyProviding.h"
#include "conduxa/VPNConfigurationLoader.h"
#include "gorvath/ServerProtocol.h"
#include "partola/VPNProtocol.h"

namespace conduxa {

// The server protocol a load asks for: WireGuard carries the public key.
gorvath::ServerProtocol serverProtocol(partola::VPNProtocol protocol, const PublicKeyProviding& publicKeyProvider);

// The configuration loader brought up to date with the module's protocol, with a fresh public key
// for WireGuard at every call.
class ConfigurationLoaderProvider {
public:
    ConfigurationLoaderProvider(std::shared_ptr<VPNConfigurationLoader> configurationLoader,
                                std::shared_ptr<PublicKeyProviding> publicKeyProvider);

    const std::shared_ptr<VPNConfigurationLoader>& loader(partola::VPNProtocol protocol) const;

private:
    const std::shared_ptr<VPNConfigurationLoader> configurationLoader_;
    const std::shared_ptr<PublicKeyProviding> publicKeyProvider_;
};

}  // namespace conduxa
