/*
 * Answers a server request from the configurations file: picks a server for the region and
 * protocol, obtains the VPN credential, and joins the two into one record together with the stored
 * DNS-guard list. The completion receives either that record or the errors of the step that
 * failed. No session is opened or remembered here.
 */
#include "gorvath/CommonProtocolsProvider.h"

#include "WithCredential.h"

namespace gorvath {

std::string protocolText(const ServerProtocol& protocol) {
    // Indexed by the variant's position, so the order must match the alternatives of
    // ServerProtocol: an IPSecProtocol has index 3 and gives "ipsec". A new alternative needs its
    // text at the same place, or the index runs past the table.
    static constexpr const char* kTexts[] = {"wg", "udp", "tcp", "ipsec"};
    return kTexts[protocol.index()];
}

std::shared_ptr<CommonProtocolsProvider> CommonProtocolsProvider::create(
    std::shared_ptr<CredentialObtaining> dataFetcher, std::shared_ptr<ServerProvider> serverProvider,
    std::shared_ptr<CredentialStore> credentialStore, std::shared_ptr<DNSGuardian> dnsGuardian) {
    // The request code calls weak_from_this, which yields a usable pointer only when a shared_ptr
    // owns the object, as it does here.
    return std::make_shared<CommonProtocolsProvider>(Private(), std::move(dataFetcher), std::move(serverProvider),
                                                     std::move(credentialStore), std::move(dnsGuardian));
}

CommonProtocolsProvider::CommonProtocolsProvider(Private, std::shared_ptr<CredentialObtaining> dataFetcher,
                                                 std::shared_ptr<ServerProvider> serverProvider,
                                                 std::shared_ptr<CredentialStore> credentialStore,
                                                 std::shared_ptr<DNSGuardian> dnsGuardian)
    : dataFetcher_(std::move(dataFetcher)),
      serverProvider_(std::move(serverProvider)),
      credentialStore_(std::move(credentialStore)),
      dnsGuardian_(std::move(dnsGuardian)) {}

void CommonProtocolsProvider::fetchConfig(const std::string& region, const ServerProtocol& protocol,
                                          std::string_view passphrase, BackendCompletion<VPNServer> completion) {
    // The lookup comes before the credential, so an unknown region or unreadable file completes at
    // once and asks nothing of the credential store or the backend.
    auto server = serverProvider_->server(region, protocol, passphrase);
    if (!server) {
        completion(std::unexpected(std::vector{std::move(server.error())}));
        return;
    }
    auto failed = [completion](std::vector<platform::Error> errors) { completion(std::unexpected(std::move(errors))); };
    // The success handler owns copies of the region and protocol, since the caller's references
    // may be gone when it runs. It reaches the provider through the self it is handed and does not
    // capture this.
    withCredential<CommonProtocolsProvider>(
        weak_from_this(), *credentialStore_, *dataFetcher_, passphrase,
        [region, protocol, server = std::move(*server), completion](CommonProtocolsProvider& self,
                                                                     parlon::Credential credential) {
            completion(self.record(region, protocol, server, credential));
        },
        std::move(failed));
}

VPNServer CommonProtocolsProvider::record(const std::string& region, const ServerProtocol& protocol,
                                          const parlon::ConfigsResponse::Config::Server& server,
                                          const parlon::Credential& credential) const {
    // The region is the requested name, and the endpoint is the server's domain. The DNS-guard
    // list is read as the record is made; it is absent when none is stored or the stored text
    // cannot be deciphered.
    return VPNServer{
        .username = credential.username,
        .password = credential.password,
        .region = region,
        .regionName = "",
        .regionDescription = "",
        .type = 0,
        .protocol = protocolText(protocol),
        .port = 0,
        .addresses = std::nullopt,
        .config = server.config,
        .dns = server.dns,
        .dnsGuard = dnsGuardian_->storedDomains(),
        .ipv4 = server.ipv4,
        .endpoint = server.domain,
        .publicKey = std::nullopt,
        .address = std::nullopt,
    };
}

}  // namespace gorvath
