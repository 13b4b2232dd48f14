#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "gorvath/BackendFetching.h"
#include "gorvath/BackendResult.h"
#include "gorvath/CredentialStore.h"
#include "gorvath/DNSGuardian.h"
#include "gorvath/ServerProtocol.h"
#include "gorvath/ServerProvider.h"
#include "gorvath/VPNServer.h"

namespace gorvath {

// Builds the server record for UDP, TCP and IPsec: a server of the configurations file, the VPN
// credential and the DNS-guard list.
class CommonProtocolsProvider : public std::enable_shared_from_this<CommonProtocolsProvider> {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<CommonProtocolsProvider> create(std::shared_ptr<CredentialObtaining> dataFetcher,
                                                           std::shared_ptr<ServerProvider> serverProvider,
                                                           std::shared_ptr<CredentialStore> credentialStore,
                                                           std::shared_ptr<DNSGuardian> dnsGuardian);
    CommonProtocolsProvider(Private, std::shared_ptr<CredentialObtaining> dataFetcher,
                            std::shared_ptr<ServerProvider> serverProvider,
                            std::shared_ptr<CredentialStore> credentialStore, std::shared_ptr<DNSGuardian> dnsGuardian);

    // Completes before it returns when the lookup fails or a readable credential is stored;
    // otherwise once the backend's credential arrives, on the thread that delivers it (nothing is
    // called when this provider is gone by then). `passphrase` reads the configurations file and
    // the credential.
    void fetchConfig(const std::string& region, const ServerProtocol& protocol, std::string_view passphrase,
                     BackendCompletion<VPNServer> completion);

private:
    VPNServer record(const std::string& region, const ServerProtocol& protocol,
                     const parlon::ConfigsResponse::Config::Server& server, const parlon::Credential& credential) const;

    const std::shared_ptr<CredentialObtaining> dataFetcher_;
    const std::shared_ptr<ServerProvider> serverProvider_;
    const std::shared_ptr<CredentialStore> credentialStore_;
    const std::shared_ptr<DNSGuardian> dnsGuardian_;
};

// The protocol's text in server records: "udp", "tcp", "ipsec", "wg".
std::string protocolText(const ServerProtocol& protocol);

}  // namespace gorvath
