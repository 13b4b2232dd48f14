/*
 * Runs real TLS and HTTP test servers on loopback and checks that a session settles trust in the
 * server before any request reaches it. A shared fixture holds the certificate authority, builds
 * sessions that trust its root and performs blocking fetches. The tests are mostly tables: a row
 * picks a server identity, a policy or a delegate answer, and the expected error code. Client
 * results are checked together with the server's request count, because an error alone would not
 * show that nothing was sent. New sessions are used wherever a pooled connection could skip the
 * handshake under test; the pooling test shares one on purpose.
 */
#include <gtest/gtest.h>

#include "PinningTestPolicy.h"
#include "RecordingDelegate.h"
#include "TransportProbes.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/urlsession/URLSession.h"
#include "testbed/HttpTestServer.h"
#include "testbed/TestCertificateAuthority.h"
#include "testbed/TlsTestServer.h"

namespace urlsession_tests {
namespace {

using platform::URLSession;
using platform::URLSessionAuthChallengeDisposition;
using platform::URLSessionConfiguration;
using testbed::RecordedRequest;
using testbed::TestCertificateAuthority;
using testbed::TestResponse;
using testbed::TestServerIdentity;
using testbed::TlsTestServer;
using DER = platform::ServerTrust::DER;

// Fixture whose authority is shared by the whole suite. ca() dereferences the static pointer, so
// it can be called only between SetUpTestSuite and TearDownTestSuite. Servers and sessions must
// draw on this same authority, since another instance would have a different root and ordinary
// handshakes would fail.
class HandshakeTrust : public testing::Test {
protected:
    static void SetUpTestSuite() { authority_ = new TestCertificateAuthority(); }
    static void TearDownTestSuite() {
        delete authority_;
        authority_ = nullptr;
    }

    static const TestCertificateAuthority& ca() { return *authority_; }

    // Builds a new session that trusts the shared root and nothing tied to the unrelated
    // authority. Each call returns a separate session, so connections opened through an earlier
    // one cannot hide a handshake.
    static std::shared_ptr<URLSession> session(
        std::shared_ptr<platform::URLSessionDelegate> delegate = nullptr) {
        auto configuration = URLSessionConfiguration::ephemeral();
        configuration.setTrustAnchorFile(ca().root().pemPath.string());
        // The main queue is never drained here: no trust decision may wait for it.
        return URLSession::create(configuration, std::move(delegate),
                                  delegate ? platform::DispatchQueue::main() : nullptr);
    }

    // Takes the base type so that TLS and plain servers can share it. The body "ok" is what
    // accepted rows compare against, and a test has to call this before its first fetch.
    static void serveOK(testbed::TestServer& server) {
        server.on("GET", "/ok", [](const RecordedRequest&) { return TestResponse{.body = "ok"}; });
    }

    // Sends one GET and blocks the calling thread until its completion arrives. The time-out is in
    // seconds. A null policy leaves the decision to the session's standard checks and to the
    // delegate, if there is one.
    static CompletionProbe::Outcome fetch(const std::shared_ptr<URLSession>& session, const std::string& url,
                                          std::shared_ptr<const platform::ServerTrustPolicy> policy,
                                          double timeout = 10) {
        auto request = requestFor(url, platform::URLRequest::Seconds(timeout));
        // Gives the request something secret to carry. A refused handshake must leave the server's
        // request count at zero, which also covers this header.
        request.setValue("Bearer must-not-leak", "Authorization");
        request.setServerTrustPolicy(std::move(policy));
        // The probe lives on this stack frame, so await() has to return before the function does.
        CompletionProbe probe;
        session->dataTask(request, probe.handler())->resume();
        return probe.await();
    }

private:
    static inline TestCertificateAuthority* authority_ = nullptr;
};

// One handshake case. The identity is a pointer to a member function, so a row can name a
// certificate without building a server; the loop calls it on the shared authority.
struct PinningRow {
    const char* name;
    TestServerIdentity (TestCertificateAuthority::*identity)() const;
    const char* host;
    // No policy at all when false.
    bool withPolicy;
    bool deferToStandard;
    // Three states matter. No value means standard checks without pins, an empty list means that
    // no certificate can match, and a filled list needs one match in the verified chain.
    std::optional<std::vector<const testbed::TestCertificate*>> pins;
    std::int64_t code;  // 0: accepted
};

TEST_F(HandshakeTrust, DecidesBeforeAnyRequestByteIsSent) {
    const auto& authority = ca();
    // The "pinned by name" row shows that pins come on top of the standard checks. The leaf is
    // valid for localhost and its chain verifies, but the pinned unrelated root is not in that
    // chain, so the result is a cancellation. Refusal by a policy gives URLErrorCancelled, while
    // failure of the standard checks gives URLErrorServerCertificateUntrusted, even when a policy
    // deferred to them.
    const PinningRow rows[] = {
        {"pinned intermediate", &TestCertificateAuthority::leafIdentity, "127.0.0.1", true, false,
         std::vector{&authority.intermediate()}, 0},
        {"nothing pinned matches", &TestCertificateAuthority::leafIdentity, "127.0.0.1", true, false,
         std::vector<const testbed::TestCertificate*>{}, platform::URLErrorCancelled},
        {"pinned leaf", &TestCertificateAuthority::leafIdentity, "127.0.0.1", true, false,
         std::vector{&authority.leaf()}, 0},
        {"pinned root, found in the verified chain only", &TestCertificateAuthority::leafIdentity,
         "127.0.0.1", true, false, std::vector{&authority.root()}, 0},
        {"pinned by name", &TestCertificateAuthority::leafIdentity, "localhost", true, false,
         std::vector{&authority.unrelatedRoot()}, platform::URLErrorCancelled},
        {"standard checks by the policy", &TestCertificateAuthority::leafIdentity, "127.0.0.1", true, false,
         std::nullopt, 0},
        {"leaf for another name", &TestCertificateAuthority::otherLeafIdentity, "127.0.0.1", true, false,
         std::nullopt, platform::URLErrorCancelled},
        {"policy defers, unrelated authority", &TestCertificateAuthority::unrelatedIdentity, "127.0.0.1",
         true, true, std::nullopt, platform::URLErrorServerCertificateUntrusted},
        {"no policy, unrelated authority", &TestCertificateAuthority::unrelatedIdentity, "127.0.0.1", false,
         false, std::nullopt, platform::URLErrorServerCertificateUntrusted},
        {"no policy, leaf for another name", &TestCertificateAuthority::otherLeafIdentity, "127.0.0.1", false,
         false, std::nullopt, platform::URLErrorServerCertificateUntrusted},
        {"no policy, trusted chain", &TestCertificateAuthority::leafIdentity, "localhost", false, false,
         std::nullopt, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new server for each row keeps the request count at zero before the fetch and lets the
        // identity change.
        TlsTestServer server((authority.*row.identity)());
        serveOK(server);
        std::shared_ptr<PinningTestPolicy> policy;
        if (row.withPolicy) {
            std::optional<std::vector<DER>> pins;
            if (row.pins) {
                // Engages the optional before the loop. Without this, the row with an empty list
                // would pass no pins at all and be accepted instead of cancelled.
                pins.emplace();
                for (const auto* certificate : *row.pins) {
                    pins->push_back(certificate->der);
                }
            }
            policy = std::make_shared<PinningTestPolicy>(row.name, pins, row.deferToStandard);
        }
        const auto outcome = fetch(session(), server.url("/ok", row.host), policy);
        EXPECT_EQ(codeOf(outcome.error), row.code);
        // Zero requests on refusal is the point of the test: the handshake ended before the HTTP
        // request was delivered.
        EXPECT_EQ(server.requestCount(), row.code == 0 ? 1u : 0u);
        if (row.code == 0) {
            EXPECT_EQ(text(outcome.data), "ok");
        }
        if (policy) {
            // The policy counts a call before it decides, so rows that defer or refuse also expect
            // exactly one.
            EXPECT_EQ(policy->calls(), 1);
        }
    }
}

TEST_F(HandshakeTrust, ThePolicySeesTheHostAndThePresentedChainOnTheWorkerThread) {
    TlsTestServer server(ca());
    serveOK(server);
    auto policy = std::make_shared<PinningTestPolicy>("seen", std::nullopt);
    const auto outcome = fetch(session(), server.url("/ok", "localhost"), policy);
    // Stops here on failure, because the recorded values below mean something only after a
    // completed handshake.
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(policy->lastHost(), "localhost");
    // The server sends leaf and intermediate but not the root. The order matters as well, since
    // the vectors are compared element by element.
    EXPECT_EQ(policy->lastPresented(), (std::vector<DER>{ca().leaf().der, ca().intermediate().der}));
    // The policy ran on a thread other than the one blocked in fetch().
    EXPECT_NE(policy->lastThread(), std::this_thread::get_id());
}

TEST_F(HandshakeTrust, NoConnectionOrTlsSessionCrossesPolicies) {
    TlsTestServer server(ca());
    serveOK(server);
    // One session for all the fetches, so that pooled connections and TLS sessions could be reused
    // if the policies were not kept apart.
    auto shared = session();
    // An engaged but empty pin list refuses every chain. If this policy's fetch succeeded, it must
    // have used a connection that the policy had not judged.
    const auto refusing = std::make_shared<PinningTestPolicy>("pinned", std::vector<DER>{});

    // A connection opened without a policy stays out of the pinned pool.
    ASSERT_FALSE(fetch(shared, server.url("/ok"), nullptr).error);
    EXPECT_EQ(codeOf(fetch(shared, server.url("/ok"), refusing).error), platform::URLErrorCancelled);
    // So does one opened under another policy.
    const auto accepting = std::make_shared<PinningTestPolicy>("open", std::nullopt);
    ASSERT_FALSE(fetch(shared, server.url("/ok"), accepting).error);
    EXPECT_EQ(codeOf(fetch(shared, server.url("/ok"), refusing).error), platform::URLErrorCancelled);
    // Both refused fetches reached the policy. A reused connection would have left this count
    // lower.
    EXPECT_EQ(refusing->calls(), 2);
    // The fetch without a policy and the one under "open" account for the two requests; the two
    // refused fetches add none.
    EXPECT_EQ(server.requestCount(), 2u);

    // Within one policy the connection is reused: the policy decided once.
    const auto again = std::make_shared<PinningTestPolicy>("again", std::nullopt);
    ASSERT_FALSE(fetch(shared, server.url("/ok"), again).error);
    ASSERT_FALSE(fetch(shared, server.url("/ok"), again).error);
    // Two fetches and one call: the second went over the connection that the first had opened,
    // with no new decision.
    EXPECT_EQ(again->calls(), 1);
}

// A policy that accepts any trusted chain and pins the given hosts.
std::shared_ptr<PinningTestPolicy> pinning(std::vector<std::string> hosts) {
    // Policies made here share the pool key "pins" whatever their hosts. The tests that use them
    // take a new session for each fetch or table row, so different host lists do not meet in one
    // pool.
    auto policy = std::make_shared<PinningTestPolicy>("pins", std::nullopt);
    policy->pinnedHosts = std::move(hosts);
    return policy;
}

// The bearer token must never travel in the clear to a pinned host, where nobody would check
// the server's certificate.
TEST_F(HandshakeTrust, APinnedHostIsReachedOnlyOverHttps) {
    testbed::HttpTestServer plain;
    serveOK(plain);
    const auto policy = pinning({"127.0.0.1"});
    EXPECT_EQ(codeOf(fetch(session(), plain.url("/ok"), policy).error),
              platform::URLErrorAppTransportSecurityRequiresSecureConnection);
    // The refusal comes before the request is delivered, so the bearer token set by fetch() has
    // not arrived either.
    EXPECT_EQ(plain.requestCount(), 0u);
    // A host the policy does not pin may still be reached over plain HTTP.
    const auto elsewhere = fetch(session(), plain.url("/ok", "localhost"), policy);
    EXPECT_FALSE(elsewhere.error);
    EXPECT_EQ(plain.requestCount(), 1u);
}

// One redirect case. Both hosts lead to loopback servers, so a row changes only the name and the
// scheme that the rules look at.
struct RedirectRow {
    const char* name;
    // Where the first request goes and where its answer sends it.
    bool fromSecure;
    const char* fromHost;
    bool toSecure;
    const char* toHost;
    std::vector<std::string> pinned;
    std::int64_t code;  // 0: followed
};

// A redirect carries the request's body (307) and headers on; away from a pinned host it may
// only go to another pinned host, and it never reaches a pinned host in the clear.
TEST_F(HandshakeTrust, ARedirectLeavesAPinnedHostOnlyForAnotherPinnedOne) {
    // In the first row both hops use the same TLS server, whose leaf is valid for both names. Only
    // the missing pin for localhost can cause the cancellation, and the second row adds that pin
    // and succeeds. The last row has no pins and shows that plain redirects work otherwise.
    const RedirectRow rows[] = {
        {.name = "pinned to unlisted",
         .fromSecure = true,
         .fromHost = "127.0.0.1",
         .toSecure = true,
         .toHost = "localhost",
         .pinned = {"127.0.0.1"},
         .code = platform::URLErrorCancelled},
        {.name = "pinned to pinned",
         .fromSecure = true,
         .fromHost = "127.0.0.1",
         .toSecure = true,
         .toHost = "localhost",
         .pinned = {"127.0.0.1", "localhost"},
         .code = 0},
        {.name = "unlisted to pinned in the clear",
         .fromSecure = false,
         .fromHost = "localhost",
         .toSecure = false,
         .toHost = "127.0.0.1",
         .pinned = {"127.0.0.1"},
         .code = platform::URLErrorAppTransportSecurityRequiresSecureConnection},
        {.name = "unlisted to unlisted in the clear",
         .fromSecure = false,
         .fromHost = "localhost",
         .toSecure = false,
         .toHost = "127.0.0.1",
         .pinned = {},
         .code = 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TlsTestServer secure(ca());
        testbed::HttpTestServer plain;
        // The cast gives both branches the common base type; two different server classes have no
        // common type for the conditional operator. When both flags agree, from and to are the
        // same server with two routes.
        testbed::TestServer& from = row.fromSecure ? static_cast<testbed::TestServer&>(secure) : plain;
        testbed::TestServer& to = row.toSecure ? static_cast<testbed::TestServer&>(secure) : plain;
        // Echoes the body, so "pw" in the final answer proves that the redirected request was
        // still a POST with its body.
        to.on("POST", "/ok",
              [](const RecordedRequest& request) { return TestResponse{.body = request.body}; });
        // The target is computed now and stored in the handler, so the handler needs neither the
        // row nor the other server.
        from.on("POST", "/away", [target = to.url("/ok", row.toHost)](const RecordedRequest&) {
            return TestResponse{.status = 307, .headers = {{"Location", target}}};
        });
        auto request = requestFor(from.url("/away", row.fromHost));
        request.setHTTPMethod("POST");
        request.setHTTPBody(std::vector<std::uint8_t>{'p', 'w'});
        request.setServerTrustPolicy(pinning(row.pinned));
        // Kept in a local so that this owner of the session lasts until await() has returned.
        const auto redirecting = session();
        CompletionProbe probe;
        redirecting->dataTask(request, probe.handler())->resume();
        const auto outcome = probe.await();

        EXPECT_EQ(codeOf(outcome.error), row.code);
        // Counts arrivals at the redirect target on both servers. The total request count would
        // not do, because the first request to /away is delivered even when the redirect is
        // refused.
        std::size_t arrived = 0;
        for (const auto& seen : secure.requests()) arrived += seen.target == "/ok" ? 1 : 0;
        for (const auto& seen : plain.requests()) arrived += seen.target == "/ok" ? 1 : 0;
        EXPECT_EQ(arrived, row.code == 0 ? 1u : 0u);
        if (row.code == 0) {
            EXPECT_EQ(text(outcome.data), "pw");
        }
    }
}

// One combination of delegate answer, request policy and server chain.
struct ChallengeRow {
    const char* name;
    // No value makes the delegate leave the challenge unanswered, so the row ends by time-out.
    std::optional<URLSessionAuthChallengeDisposition> delegateAnswer;
    // No policy when absent; otherwise whether it accepts.
    std::optional<bool> policyAccepts;
    bool unrelatedChain;
    std::int64_t code;
};

TEST_F(HandshakeTrust, TheDelegatesChallengeAndTheRequestsPolicyMustBothAccept) {
    using D = URLSessionAuthChallengeDisposition;
    // A delegate's useCredential does not replace the standard checks: with an unrelated chain and
    // no policy the result is still URLErrorServerCertificateUntrusted. Deferring is enough when
    // the chain is trusted and the policy accepts.
    const ChallengeRow rows[] = {
        {"both accept", D::useCredential, true, false, 0},
        {"delegate cancels", D::cancelAuthenticationChallenge, true, false, platform::URLErrorCancelled},
        {"delegate rejects the space", D::rejectProtectionSpace, std::nullopt, false,
         platform::URLErrorCancelled},
        {"policy refuses", D::useCredential, false, false, platform::URLErrorCancelled},
        {"delegate defers, trusted chain", D::performDefaultHandling, true, false, 0},
        {"delegate accepts, no policy, untrusted chain", D::useCredential, std::nullopt, true,
         platform::URLErrorServerCertificateUntrusted},
        {"delegate never answers", std::nullopt, std::nullopt, false, platform::URLErrorCancelled},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TlsTestServer server(row.unrelatedChain ? ca().unrelatedIdentity() : ca().leafIdentity());
        serveOK(server);
        auto delegate = std::make_shared<RecordingDelegate>();
        // Assigned even when empty, because the delegate would otherwise answer with default
        // handling.
        delegate->challengeAnswer = row.delegateAnswer;
        std::shared_ptr<PinningTestPolicy> policy;
        if (row.policyAccepts) {
            // Acceptance is scripted through the pins: none lets a verified chain pass, and an
            // empty list refuses it.
            policy = std::make_shared<PinningTestPolicy>(
                row.name, *row.policyAccepts ? std::nullopt : std::optional(std::vector<DER>{}));
        }
        // Without an answer the worker waits for the request's time-out, then refuses.
        const auto outcome = fetch(session(delegate), server.url("/ok"), policy, row.delegateAnswer ? 10 : 4);
        EXPECT_EQ(codeOf(outcome.error), row.code);
        EXPECT_EQ(server.requestCount(), row.code == 0 ? 1u : 0u);

        const auto challenges = delegate->challenges.values();
        // The policy is asked first. Its refusal ends the handshake, so the delegate must not have
        // seen a challenge and the checks below do not apply.
        if (policy && !*row.policyAccepts) {
            EXPECT_TRUE(challenges.empty());
            continue;
        }
        // Guards the access to the first element. Exactly one challenge is expected even for the
        // untrusted chain.
        ASSERT_EQ(challenges.size(), 1u);
        const auto& space = challenges[0].challenge.protectionSpace;
        EXPECT_EQ(space.authenticationMethod, platform::kURLAuthenticationMethodServerTrust);
        EXPECT_EQ(space.host, "127.0.0.1");
        EXPECT_EQ(space.port, server.port());
        EXPECT_EQ(space.protocol, "https");
        ASSERT_NE(space.serverTrust, nullptr);
        EXPECT_EQ(space.serverTrust->host(), "127.0.0.1");
        // The challenge arrived on another thread while this one was blocked in fetch(), so it did
        // not depend on the main queue being drained.
        EXPECT_NE(challenges[0].thread, std::this_thread::get_id());
    }
}

}  // namespace
}  // namespace urlsession_tests
