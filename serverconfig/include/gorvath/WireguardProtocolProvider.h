#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "gorvath/BackendFetching.h"
#include "gorvath/BackendResult.h"
#include "gorvath/CredentialStore.h"
#include "gorvath/DNSGuardian.h"
#include "gorvath/DataProvider.h"
#include "gorvath/ServerProvider.h"
#include "gorvath/VPNServer.h"
#include "parlon/ConfigsResponse.h"
#include "platform/base/Guarded.h"
#include "platform/error/Error.h"
#include "platform/urlsession/URLSession.h"

namespace gorvath {

// Opens and closes WireGuard sessions on the VPN servers over HTTPS: POST "https://<domain>/start/"
// or ".../stop/" with the VPN credential and the client's public key as JSON. Remembers the server
// and key of the latest start that succeeded, so that the stop goes where the session is. The
// server's certificate is always verified: the request carries the account password.
//
// Starts overlap when the user switches locations quickly, and their answers come in any order:
// only the latest start asked for is remembered. An earlier one that succeeds after a newer start
// was asked for still completes with its record, but nobody will stop its session, so it is ended
// at once.
class WireguardProtocolProvider : public bedrune::Loggable<WireguardProtocolProvider>,
                                  public std::enable_shared_from_this<WireguardProtocolProvider> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "WireguardProtocolProvider";

    using StopCompletion = std::function<void(std::expected<bool, platform::Error>)>;

    // The open session; both absent when none is.
    struct Cache {
        std::optional<parlon::ConfigsResponse::Config::Server> wgServer;
        std::optional<std::string> publicKey;
    };

    static constexpr std::chrono::seconds kRequestTimeout{60};

    static std::shared_ptr<WireguardProtocolProvider> create(std::shared_ptr<DataProvider> dataProvider,
                                                             std::shared_ptr<platform::URLSession> urlSession,
                                                             std::shared_ptr<ServerProvider> serverProvider,
                                                             std::shared_ptr<CredentialStore> credentialStore,
                                                             std::shared_ptr<CredentialObtaining> dataFetcher,
                                                             std::shared_ptr<DNSGuardian> dnsGuardian);
    WireguardProtocolProvider(Private, std::shared_ptr<DataProvider> dataProvider,
                              std::shared_ptr<platform::URLSession> urlSession,
                              std::shared_ptr<ServerProvider> serverProvider,
                              std::shared_ptr<CredentialStore> credentialStore,
                              std::shared_ptr<CredentialObtaining> dataFetcher, std::shared_ptr<DNSGuardian> dnsGuardian);

    // Looks a server up, fetches the credential when none is stored, and starts a session. Any
    // answer whose body decodes as a session counts, whatever its status; it becomes the open
    // session only while no later start was asked for, and is ended otherwise. Failures found before a
    // request is sent complete before this returns; the rest on the URL session's queue.
    void fetchConfig(const std::string& region, const std::string& publicKey, std::string_view passphrase,
                     BackendCompletion<VPNServer> completion);

    // Ends the session of the last successful start. Succeeds only on a 2xx answer, which clears
    // the session; any other status (CodrelError withStatus) or a transfer error keeps it, so a
    // later stop goes to the same server. credentialNotFound without a stored credential,
    // failedToStopServer with no session; both before this returns, nothing sent.
    void stopServer(StopCompletion completion);

    // The stored credential; none when absent or unreadable.
    std::optional<parlon::Credential> credential() const;

    Cache cache() const {
        return sessions_.with([](const Sessions& sessions) { return sessions.cache; });
    }

private:
    // The open session, and the number of the latest start asked for.
    struct Sessions {
        Cache cache;
        std::uint64_t latestStart = 0;
    };

    void startSession(std::uint64_t number, std::string region,
                      parlon::ConfigsResponse::Config::Server server, std::string publicKey,
                      parlon::Credential credential, BackendCompletion<VPNServer> completion);
    // Stops the session of an overtaken start; a failure is only logged.
    void endOvertakenSession(const std::string& domain, const parlon::Credential& credential,
                             const std::string& publicKey);

    const std::shared_ptr<DataProvider> dataProvider_;
    const std::shared_ptr<platform::URLSession> urlSession_;
    const std::shared_ptr<ServerProvider> serverProvider_;
    platform::Guarded<Sessions> sessions_;
    const std::shared_ptr<CredentialStore> credentialStore_;
    const std::shared_ptr<CredentialObtaining> dataFetcher_;
    const std::shared_ptr<DNSGuardian> dnsGuardian_;
};

}  // namespace gorvath
