/*
 * Runs the WireGuard provider against local TLS servers and checks which session it remembers
 * after starts and stops that succeed, fail or overlap. The fixture stores a credential and writes
 * a configs file that leads a region name to a server; a start then posts to /start/ there, and a
 * stop posts to /stop/ on the remembered server. Request counts on the servers show what was sent,
 * and the provider's cache shows what was kept. Where order matters, a promise holds back one
 * server's answer while another call runs.
 */
#include <gtest/gtest.h>

#include <future>

#include "GorvathTestSupport.h"
#include "ScriptedFetcher.h"
#include "codrel/CodrelError.h"
#include "gorvath/GorvathError.h"
#include "gorvath/WireguardProtocolProvider.h"
#include "testbed/SharedSessionTrust.h"
#include "testbed/TlsTestServer.h"

namespace gorvath {
namespace {

const testbed::TestCertificateAuthority& authority() { return testbed::sharedSessionAuthority(); }

// googletest runs this before the first test, so the shared authority exists before a fixture
// builds its servers. The framework takes ownership of the registered pointer, so it must not be
// deleted here.
class AuthorityEnvironment : public ::testing::Environment {
public:
    void SetUp() override { authority(); }
};
::testing::Environment* const kAuthorityEnvironment = ::testing::AddGlobalTestEnvironment(new AuthorityEnvironment);

// Builds the body of a successful start. The braces around the single `dns` address make it a
// one-element array, as the decoder requires.
std::string sessionAnswer(const std::string& serverKey) {
    return nlohmann::json{{"data",
                           {{"publicKey", serverKey},
                            {"endpoint", "203.0.113.5"},
                            {"port", 51820},
                            {"dns", {"10.2.0.1"}},
                            {"address", "10.2.0.7/32"}}}}
        .dump();
}

std::string domainOf(const testbed::TestServer& server) { return "127.0.0.1:" + std::to_string(server.port()); }

class WireguardSessionTest : public ::testing::Test {
protected:
    // The credential must be stored first, since starts send it. Both good servers get default
    // handlers that tests may replace later. Region "bad" leads to a server whose identity the
    // authority did not issue.
    void SetUp() override {
        ASSERT_TRUE(credentials->store({"vpn-user", "vpn-pass"}, kKeyPassphrase).has_value());
        for (auto* server : {&first, &second}) {
            server->on("POST", "/start/", [](const testbed::RecordedRequest&) {
                // Status 500 with a good body is deliberate: starts are judged by whether the body
                // decodes, so tests using this default also show that the status is ignored.
                return testbed::TestResponse{.status = 500, .body = sessionAnswer("server-key")};
            });
            server->on("POST", "/stop/", [](const testbed::RecordedRequest&) { return testbed::TestResponse{}; });
        }
        test::writeDataFile(
            scope, "configs",
            test::sealed(test::configsJSON(nlohmann::json::array(),
                                           nlohmann::json::array({{{"region", "one"}, {"items", {test::server(domainOf(first))}}},
                                                                  {{"region", "two"}, {"items", {test::server(domainOf(second))}}},
                                                                  {{"region", "bad"}, {"items", {test::server(domainOf(untrusted))}}}}))));
    }

    // Turns the asynchronous start into a blocking one. The callback refers to a recorder on this
    // stack frame, so the wait has to come before the return.
    BackendResult<VPNServer> start(const std::string& region, const std::string& key) {
        testbed::Recorder<BackendResult<VPNServer>> results;
        provider->fetchConfig(region, key, kKeyPassphrase,
                              [&results](BackendResult<VPNServer> result) { results.record(std::move(result)); });
        EXPECT_TRUE(results.waitForCount(1));
        return results.values().at(0);
    }
    // Blocks in the same way as start(), and for the same reason.
    std::expected<bool, platform::Error> stop() {
        testbed::Recorder<std::expected<bool, platform::Error>> results;
        provider->stopServer([&results](std::expected<bool, platform::Error> result) { results.record(std::move(result)); });
        EXPECT_TRUE(results.waitForCount(1));
        return results.values().at(0);
    }
    static nlohmann::json body(const testbed::RecordedRequest& request) { return nlohmann::json::parse(request.body); }

    // A start on the first server whose answer waits for `release`.
    struct HeldStart {
        std::promise<void> release;
        testbed::Recorder<BackendResult<VPNServer>> results;
    };
    // Returns once the server has the request, which fixes the order: a start made afterwards is
    // certainly the newer one. The wait counts all requests on `first`, so call this before
    // anything else has reached that server.
    std::shared_ptr<HeldStart> startHeldOnFirst(const std::string& key) {
        auto held = std::make_shared<HeldStart>();
        first.on("POST", "/start/",
                 [answered = held->release.get_future().share()](const testbed::RecordedRequest&) {
                     // The limit matters when a test gives up early: the provider's callback may
                     // keep `held` and its promise alive, so the future might otherwise never
                     // become ready and the handler would hang.
                     answered.wait_for(std::chrono::seconds(20));
                     return testbed::TestResponse{.body = sessionAnswer("server-key")};
                 });
        provider->fetchConfig("one", key, kKeyPassphrase, [held](BackendResult<VPNServer> result) {
            held->results.record(std::move(result));
        });
        EXPECT_TRUE(first.waitForRequests(1));
        return held;
    }

    // Members are built in this order and destroyed in reverse, and later initializers use earlier
    // members. The scope therefore comes first, and the provider, which needs nearly all the
    // others, comes last and goes before the servers it talks to.
    test::GorvathScope scope;
    testbed::TlsTestServer first{authority()};
    testbed::TlsTestServer second{authority()};
    testbed::TlsTestServer untrusted{authority().unrelatedIdentity()};
    std::shared_ptr<DataProviderFactory> factory = DataProviderFactory::create(Referrer::tavrin, &test::builtBundle);
    std::shared_ptr<CredentialStore> credentials =
        std::make_shared<CredentialStore>(test::fakeKeychain(bedrune::FakeSecretStore::create()));
    // Shares the credential store with the provider, so a credential the fetcher hands out would
    // be visible to both.
    std::shared_ptr<test::ScriptedFetcher> fetcher = std::make_shared<test::ScriptedFetcher>(credentials);
    std::shared_ptr<DNSGuardian> guardian = DNSGuardian::create(fetcher, platform::UserDefaults::standard());
    std::shared_ptr<WireguardProtocolProvider> provider = WireguardProtocolProvider::create(
        factory->configsDataProvider(), platform::URLSession::shared(),
        std::make_shared<ServerProvider>(factory->configsDataProvider()), credentials, fetcher, guardian);
};

TEST_F(WireguardSessionTest, StartWithADecodableBodySucceedsWhateverTheStatus) {
    // The refresh has to come first: it places the request that the next line answers.
    guardian->refresh();
    fetcher->answerDNSGuard(parlon::DNSGuard{{"10.9.9.9"}});
    const auto server = start("one", "client-key");
    ASSERT_TRUE(server.has_value()) << server.error().at(0).description();
    EXPECT_EQ(server->protocol, "wg");
    EXPECT_EQ(server->publicKey, "server-key");
    EXPECT_EQ(server->address, "10.2.0.7/32");
    EXPECT_EQ(server->endpoint, "203.0.113.5");
    EXPECT_EQ(server->port, 51820);
    EXPECT_EQ(server->dns, std::vector<std::string>{"10.2.0.1"});
    // This address does not occur in the start answer, so it cannot have been taken from the body.
    EXPECT_EQ(server->ipv4, "192.0.2.1");
    EXPECT_FALSE(server->addresses.has_value());
    EXPECT_EQ(server->type, 0);
    // These come from the guardian's refresh and stay apart from `dns`, which holds the session's
    // own resolver.
    EXPECT_EQ(server->dnsGuard, std::vector<std::string>{"10.9.9.9"});
    const auto request = first.requests().at(0);
    EXPECT_EQ(request.target, "/start/");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(body(request),
              (nlohmann::json{{"username", "vpn-user"}, {"password", "vpn-pass"}, {"publicKey", "client-key"}}));
    // The cache keeps the client's key, not the server's, because a stop identifies the session by
    // it.
    EXPECT_EQ(provider->cache().publicKey, "client-key");
}

TEST_F(WireguardSessionTest, ErrorPageFailsWithTheDecodingErrorAndKeepsTheSession) {
    ASSERT_TRUE(start("one", "k1").has_value());
    // The body is what makes this start fail, as it is not JSON; the 502 alone would not, given
    // that a 500 with a good body succeeds.
    second.on("POST", "/start/", [](const testbed::RecordedRequest&) {
        return testbed::TestResponse{.status = 502, .body = "<html>Bad gateway</html>"};
    });
    const auto failed = start("two", "k2");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().at(0).domain(), "DecodingError");
    // The failed start did not replace the session on the first server, so a stop would still go
    // there.
    EXPECT_EQ(provider->cache().wgServer->domain, domainOf(first));
}

TEST_F(WireguardSessionTest, StopGoesToTheLatestSessionOnce) {
    ASSERT_TRUE(start("one", "k1").has_value());
    ASSERT_TRUE(start("two", "k2").has_value());
    EXPECT_EQ(stop(), true);
    // One start and one stop. The first server stays at its single start: a session replaced by a
    // later one in normal order is not stopped.
    ASSERT_EQ(second.requestCount(), 2u);
    EXPECT_EQ(second.requests()[1].target, "/stop/");
    EXPECT_EQ(body(second.requests()[1])["publicKey"], "k2");
    EXPECT_EQ(first.requestCount(), 1u);
    // The successful stop cleared the session, so this one fails without sending anything and the
    // count stays at 2.
    const auto again = stop();
    ASSERT_FALSE(again.has_value());
    EXPECT_TRUE(again.error().is(kGorvathErrorDomain, static_cast<std::int64_t>(GorvathError::failedToStopServer)));
    EXPECT_EQ(second.requestCount(), 2u);
}

TEST_F(WireguardSessionTest, RefusedOrLostStopKeepsTheSessionForTheNextStop) {
    ASSERT_TRUE(start("one", "k1").has_value());
    // Unlike a start, a stop is judged by its status: the 500 comes back as a CodrelError carrying
    // that code.
    first.on("POST", "/stop/", [](const testbed::RecordedRequest&) { return testbed::TestResponse{.status = 500}; });
    const auto refused = stop();
    ASSERT_FALSE(refused.has_value());
    ASSERT_NE(refused.error().as<codrel::CodrelError>(), nullptr);
    EXPECT_EQ(refused.error().as<codrel::CodrelError>()->status(), codrel::HTTPStatusCode(500));
    first.on("POST", "/stop/", [](const testbed::RecordedRequest&) {
        // The connection drops after a partial body, so the failure comes from the transport and
        // has its error domain instead of an HTTP status.
        return testbed::TestResponse{.chunks = {"par"}, .dropAfterChunks = true};
    });
    const auto lost = stop();
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().domain(), "NSURLErrorDomain");
    first.on("POST", "/stop/", [](const testbed::RecordedRequest&) { return testbed::TestResponse{}; });
    EXPECT_EQ(stop(), true);
    // One start and three stops: each retry reached the server, which shows that neither failure
    // had dropped the session.
    EXPECT_EQ(first.requestCount(), 4u);
    EXPECT_FALSE(provider->cache().wgServer.has_value());
}

TEST_F(WireguardSessionTest, StopWithoutCredentialFailsAndKeepsTheSession) {
    ASSERT_TRUE(start("one", "k1").has_value());
    // The stop reads the credential when it is called, so removing it now makes the stop fail
    // before a request is sent; the count below remains at the one start.
    credentials->remove();
    const auto result = stop();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is(kGorvathErrorDomain, static_cast<std::int64_t>(GorvathError::credentialNotFound)));
    EXPECT_TRUE(provider->cache().wgServer.has_value());
    EXPECT_EQ(first.requestCount(), 1u);
}

TEST_F(WireguardSessionTest, UntrustedServerNeverReceivesTheCredential) {
    const auto result = start("bad", "k1");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().at(0).domain(), "NSURLErrorDomain");
    // The handshake fails before the POST is written, so the server sees no request and thus
    // neither user name nor password.
    EXPECT_EQ(untrusted.requestCount(), 0u);
    EXPECT_FALSE(provider->cache().wgServer.has_value());
}

TEST_F(WireguardSessionTest, ProviderReleasedBeforeTheAnswerReportsEmptySelf) {
    std::promise<void> released;
    auto answered = released.get_future().share();
    first.on("POST", "/start/", [answered](const testbed::RecordedRequest&) {
        answered.wait();
        return testbed::TestResponse{.body = sessionAnswer("server-key")};
    });
    testbed::Recorder<BackendResult<VPNServer>> results;
    provider->fetchConfig("one", "k1", kKeyPassphrase,
                          [&results](BackendResult<VPNServer> result) { results.record(std::move(result)); });
    // The request must be on its way before the provider is released; otherwise the start might
    // not have got as far as waiting for an answer.
    ASSERT_TRUE(first.waitForRequests(1));
    // Drops the test's reference while the answer is held back. The callback must still run, now
    // with emptySelf, although the body that arrives is a valid one.
    provider.reset();
    released.set_value();
    ASSERT_TRUE(results.waitForCount(1));
    ASSERT_FALSE(results.values()[0].has_value());
    EXPECT_TRUE(results.values()[0].error().at(0).is(kGorvathErrorDomain,
                                                     static_cast<std::int64_t>(GorvathError::emptySelf)));
}

// A start that completes while a stop is on its way opened another session: that one stays.
TEST_F(WireguardSessionTest, StopDoesNotForgetASessionStartedMeanwhile) {
    ASSERT_TRUE(start("one", "k1").has_value());
    std::promise<void> release;
    auto released = release.get_future().share();
    first.on("POST", "/stop/", [released](const testbed::RecordedRequest&) {
        released.wait();
        return testbed::TestResponse{};
    });
    testbed::Recorder<std::expected<bool, platform::Error>> stops;
    provider->stopServer([&stops](std::expected<bool, platform::Error> result) { stops.record(std::move(result)); });
    // The start was request one, so the second is the stop, now held by the server while the next
    // start completes.
    ASSERT_TRUE(first.waitForRequests(2));
    ASSERT_TRUE(start("two", "k2").has_value());
    release.set_value();
    ASSERT_TRUE(stops.waitForCount(1));
    EXPECT_EQ(stops.values()[0], true);
    // The stop ended k1 and reported success, yet it may clear the cache only if the cache still
    // holds the session it was sent for. Here that is already k2, which has to stay.
    EXPECT_EQ(provider->cache().publicKey, "k2");
}

// A location switch within a second: the first start answers after the second. The session kept
// is the one asked for last, the overtaken one is ended on its own server, and the stop goes to
// the latest.
TEST_F(WireguardSessionTest, AStartAnsweredAfterANewerOneIsEndedAndTheStopGoesToTheNewer) {
    const auto overtaken = startHeldOnFirst("k1");
    ASSERT_TRUE(start("two", "k2").has_value());
    overtaken->release.set_value();
    ASSERT_TRUE(overtaken->results.waitForCount(1));
    // The overtaken caller still gets its server as a success; only the cache ignores the late
    // answer.
    EXPECT_TRUE(overtaken->results.values()[0].has_value());
    EXPECT_EQ(provider->cache().publicKey, "k2");

    // The provider sends this stop by itself, and it may arrive after the caller's result, so the
    // test waits for it before reading the requests.
    ASSERT_TRUE(first.waitForRequests(2));
    EXPECT_EQ(first.requests()[1].target, "/stop/");
    EXPECT_EQ(body(first.requests()[1])["publicKey"], "k1");
    EXPECT_EQ(stop(), true);
    ASSERT_EQ(second.requestCount(), 2u);
    EXPECT_EQ(second.requests()[1].target, "/stop/");
    EXPECT_EQ(body(second.requests()[1])["publicKey"], "k2");
    // Still the start and the stop for k1: the explicit stop went to the second server alone.
    EXPECT_EQ(first.requestCount(), 2u);
}

// The newer start fails before it sends anything: it is still the user's latest choice, so the
// earlier session is not kept for a later stop either.
TEST_F(WireguardSessionTest, AStartOvertakenByAFailedOneIsEndedToo) {
    const auto overtaken = startHeldOnFirst("k1");
    // No region of this name is in the configs file, so the start fails without contacting a
    // server, but it still counts as the newer one.
    EXPECT_FALSE(start("nowhere", "k2").has_value());
    overtaken->release.set_value();
    ASSERT_TRUE(overtaken->results.waitForCount(1));
    // The failed start has no session to keep and the late one was overtaken, so the cache stays
    // empty and the stop for k1 goes out unasked.
    EXPECT_FALSE(provider->cache().wgServer.has_value());
    ASSERT_TRUE(first.waitForRequests(2));
    EXPECT_EQ(first.requests()[1].target, "/stop/");
}

}  // namespace
}  // namespace gorvath
