/*
 * Opens and ends WireGuard sessions on servers taken from the stored configurations. fetchConfig
 * numbers the request, picks a server and gets a credential; startSession then posts the start
 * request and turns the answer into a VPNServer. The latest start that succeeds leaves its server
 * and public key in the session cache, which stopServer needs to know what to end. Starts can
 * overlap, so one that a newer request has overtaken is not cached and its session is ended again.
 */
#include "gorvath/WireguardProtocolProvider.h"

#include "WithCredential.h"

#include "codrel/CodrelError.h"
#include "gorvath/GorvathError.h"
#include "gorvath/Passphrases.h"
#include "gorvath/WireGuardResponse.h"
#include "platform/json/Json.h"
#include "platform/urlsession/URLRequest.h"

namespace gorvath {

namespace {

// The body of a session request. Holds the password: no text form.
struct SessionRequestBody {
    // Both members are references, so a body must not outlive the credential and key it was made
    // from. sessionRequest encodes it within the same statement.
    const parlon::Credential& credential;
    const std::string& publicKey;

    void encode(platform::json::ObjectEncoder& e) const {
        e.field("username", credential.username).field("password", credential.password).field("publicKey", publicKey);
    }
};

// Builds the POST request for both "start" and "stop", which differ only in the URL path. A domain
// that gives no valid URL and a body that cannot be encoded both yield nullopt, and each caller
// turns that into its own error or log line.
std::optional<platform::URLRequest> sessionRequest(std::string_view action, const std::string& domain,
                                                   const parlon::Credential& credential, const std::string& publicKey) {
    auto url = platform::URL::parse("https://" + domain + "/" + std::string(action) + "/");
    if (!url) return std::nullopt;
    auto body = platform::json::encode(SessionRequestBody{credential, publicKey});
    if (!body) return std::nullopt;
    platform::URLRequest request(std::move(*url), platform::URLRequestCachePolicy::useProtocolCachePolicy,
                                 WireguardProtocolProvider::kRequestTimeout);
    request.setHTTPMethod("POST");
    request.addValue("application/json", "Content-Type");
    request.setHTTPBody(std::move(*body));
    return request;
}

bool sameSession(const WireguardProtocolProvider::Cache& a, const WireguardProtocolProvider::Cache& b) {
    if (a.publicKey != b.publicKey || a.wgServer.has_value() != b.wgServer.has_value()) return false;
    // The line above has established that both servers are present or both absent, so testing one
    // is enough. Two caches without a server match if their keys do.
    return !a.wgServer || (a.wgServer->domain == b.wgServer->domain && a.wgServer->ipv4 == b.wgServer->ipv4);
}

}  // namespace

std::shared_ptr<WireguardProtocolProvider> WireguardProtocolProvider::create(
    std::shared_ptr<DataProvider> dataProvider, std::shared_ptr<platform::URLSession> urlSession,
    std::shared_ptr<ServerProvider> serverProvider, std::shared_ptr<CredentialStore> credentialStore,
    std::shared_ptr<CredentialObtaining> dataFetcher, std::shared_ptr<DNSGuardian> dnsGuardian) {
    return std::make_shared<WireguardProtocolProvider>(Private(), std::move(dataProvider), std::move(urlSession),
                                                       std::move(serverProvider), std::move(credentialStore),
                                                       std::move(dataFetcher), std::move(dnsGuardian));
}

WireguardProtocolProvider::WireguardProtocolProvider(Private, std::shared_ptr<DataProvider> dataProvider,
                                                     std::shared_ptr<platform::URLSession> urlSession,
                                                     std::shared_ptr<ServerProvider> serverProvider,
                                                     std::shared_ptr<CredentialStore> credentialStore,
                                                     std::shared_ptr<CredentialObtaining> dataFetcher,
                                                     std::shared_ptr<DNSGuardian> dnsGuardian)
    : dataProvider_(std::move(dataProvider)),
      urlSession_(std::move(urlSession)),
      serverProvider_(std::move(serverProvider)),
      credentialStore_(std::move(credentialStore)),
      dataFetcher_(std::move(dataFetcher)),
      dnsGuardian_(std::move(dnsGuardian)) {}

std::optional<parlon::Credential> WireguardProtocolProvider::credential() const {
    return credentialStore_->credential(kKeyPassphrase);
}

void WireguardProtocolProvider::fetchConfig(const std::string& region, const std::string& publicKey,
                                            std::string_view passphrase,
                                            BackendCompletion<VPNServer> completion) {
    // Numbered when asked for, not when answered: the latest request wins, whichever answer comes
    // last, and also when it fails.
    const auto number = sessions_.with([](Sessions& sessions) { return ++sessions.latestStart; });
    // The server is chosen before the credential is looked up, so an unknown region fails without
    // asking for a credential. The passphrase argument is for the configs file; the credential is
    // read with kKeyPassphrase.
    auto server = serverProvider_->server(region, WireGuardProtocol{publicKey}, passphrase);
    if (!server) {
        completion(std::unexpected(std::vector{std::move(server.error())}));
        return;
    }
    // The completion is copied here because the success callback below needs it as well.
    auto failed = [completion](std::vector<platform::Error> errors) { completion(std::unexpected(std::move(errors))); };
    // The provider is passed weakly, and the success callback gets it back as self, so a pending
    // credential request does not have to keep it alive.
    withCredential<WireguardProtocolProvider>(
        weak_from_this(), *credentialStore_, *dataFetcher_, kKeyPassphrase,
        [number, region, server = std::move(*server), publicKey, completion](WireguardProtocolProvider& self,
                                                                             parlon::Credential credential) {
            self.startSession(number, region, server, publicKey, std::move(credential), completion);
        },
        std::move(failed));
}

void WireguardProtocolProvider::startSession(std::uint64_t number, std::string region,
                                             parlon::ConfigsResponse::Config::Server server,
                                             std::string publicKey, parlon::Credential credential,
                                             BackendCompletion<VPNServer> completion) {
    auto request = sessionRequest("start", server.domain, credential, publicKey);
    if (!request) {
        completion(std::unexpected(std::vector{makeError(GorvathError::failedToObtainConfig)}));
        return;
    }
    // The answer comes after this method has returned, so the callback owns copies of all it
    // needs, including the credential and key for ending the session if it turns out to be
    // overtaken.
    auto task = urlSession_->dataTask(
        std::move(*request),
        [weak = weak_from_this(), number, region = std::move(region), server = std::move(server),
         publicKey = std::move(publicKey), credential = std::move(credential),
         completion = std::move(completion)](std::optional<platform::URLSession::Bytes> body,
                                             std::optional<platform::HTTPURLResponse>,
                                             std::optional<platform::Error> error) {
            // Unlike the callbacks in DataFetcher, this one answers even when its object is gone,
            // so the caller hears of the failure.
            const auto self = weak.lock();
            if (!self) {
                completion(std::unexpected(std::vector{makeError(GorvathError::emptySelf)}));
                return;
            }
            // The checks run from the outside in: a transport error, then a missing body, then a
            // body that does not decode. Each ends the call before the cache is touched, so a
            // failed start leaves the earlier session recorded.
            if (error) {
                completion(std::unexpected(std::vector{std::move(*error)}));
                return;
            }
            if (!body) {
                completion(std::unexpected(std::vector{makeError(GorvathError::failedToObtainConfig)}));
                return;
            }
            auto answer = platform::json::decode<WireGuardResponse>(*body);
            if (!answer) {
                completion(std::unexpected(std::vector{std::move(answer.error())}));
                return;
            }
            // The comparison and the cache write belong in one with call; if they were split, a
            // newer start could get its number in between. For example, starts 1 and 2 leave
            // latestStart at 2, so the answer to 2 is cached and the answer to 1 is not, in
            // whichever order they come.
            const bool latest = self->sessions_.with([&](Sessions& sessions) {
                if (sessions.latestStart != number) return false;
                sessions.cache = Cache{.wgServer = server, .publicKey = publicKey};
                return true;
            });
            // The cache does not name an overtaken session, so stopServer could not end it later;
            // it has to be ended here. The completion below runs in either case.
            if (!latest) self->endOvertakenSession(server.domain, credential, publicKey);
            const auto& data = answer->data;
            // The result joins two sources: config and ipv4 come from the chosen server entry,
            // while port, dns, endpoint, address and publicKey come from the answer. That
            // publicKey is the one in the answer, not the one the caller sent.
            completion(VPNServer{
                .username = credential.username,
                .password = credential.password,
                .region = region,
                .regionName = "",
                .regionDescription = "",
                .type = 0,
                .protocol = "wg",
                .port = data.port,
                .addresses = std::nullopt,
                .config = server.config,
                .dns = data.dns,
                .dnsGuard = self->dnsGuardian_->storedDomains(),
                .ipv4 = server.ipv4,
                .endpoint = data.endpoint,
                .publicKey = data.publicKey,
                .address = data.address,
            });
        });
    task->resume();
}

void WireguardProtocolProvider::stopServer(StopCompletion completion) {
    // The stop request carries the user name and password too, so without a stored credential
    // nothing can be sent.
    const auto stored = credential();
    if (!stored) {
        completion(std::unexpected(makeError(GorvathError::credentialNotFound)));
        return;
    }
    // A copy taken once, so that the request and the later comparison speak of the same session
    // even if a new start changes the cache meanwhile.
    const Cache session = cache();
    auto request = session.wgServer && session.publicKey
                       ? sessionRequest("stop", session.wgServer->domain, *stored, *session.publicKey)
                       : std::nullopt;
    // Without a recorded server and key there is nothing to stop. A second stop after a successful
    // one ends here, because the first cleared the cache.
    if (!request) {
        completion(std::unexpected(makeError(GorvathError::failedToStopServer)));
        return;
    }
    auto task = urlSession_->dataTask(
        std::move(*request), [weak = weak_from_this(), session, completion = std::move(completion)](
                                 std::optional<platform::URLSession::Bytes>,
                                 std::optional<platform::HTTPURLResponse> response, std::optional<platform::Error> error) {
            if (error) {
                completion(std::unexpected(std::move(*error)));
                return;
            }
            // An answer without an HTTP response counts as status 0, which falls outside the
            // accepted range and is reported as an error. A 204 passes, a 404 does not.
            const int status = response ? response->statusCode() : 0;
            if (status < 200 || status > 299) {
                completion(std::unexpected(
                    codrel::CodrelError::withStatus(static_cast<codrel::HTTPStatusCode>(status)).error()));
                return;
            }
            // The cache is cleared only after the server has accepted the stop; after an error the
            // session stays recorded and can be stopped again. If the provider is gone there is no
            // cache to clear, but the stop still counts as a success.
            if (const auto self = weak.lock()) {
                // A start that finished meanwhile opened another session: that one stays.
                self->sessions_.with([&session](Sessions& sessions) {
                    if (sameSession(sessions.cache, session)) sessions.cache = Cache{};
                });
            }
            completion(true);
        });
    task->resume();
}

// Takes the domain, credential and key of the overtaken start as arguments, because the cache may
// already describe the newer session. The outcome is only logged: the caller gets the result of
// its start and is not told how this stop ended.
void WireguardProtocolProvider::endOvertakenSession(const std::string& domain,
                                                    const parlon::Credential& credential,
                                                    const std::string& publicKey) {
    log("Ending the session of an overtaken start on " + domain);
    auto request = sessionRequest("stop", domain, credential, publicKey);
    if (!request) {
        log("Cannot end the overtaken session on " + domain + ": no stop request");
        return;
    }
    // The callback needs only the domain for its messages, so it does not refer to the provider
    // and works after its destruction.
    auto task =
        urlSession_->dataTask(std::move(*request), [domain](std::optional<platform::URLSession::Bytes>,
                                                            std::optional<platform::HTTPURLResponse> response,
                                                            std::optional<platform::Error> error) {
            const int status = response ? response->statusCode() : 0;
            // The error is tested first, because a request that failed may have no response, and
            // its status of 0 would hide the actual cause.
            if (error) {
                log("Cannot end the overtaken session on " + domain + ": " + error->description());
            } else if (status < 200 || status > 299) {
                log("Cannot end the overtaken session on " + domain + ": status " + std::to_string(status));
            }
        });
    task->resume();
}

}  // namespace gorvath
