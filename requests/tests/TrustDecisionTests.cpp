/*
 * Drives certificate pinning from the bare decision up to the pieces around it: the policy that
 * supplies a connection pool key, the step-by-step evaluator, and the loader that reads shipped
 * certificates from the main bundle. A test authority issues the chains, and its root is the one
 * trust anchor, so a chain from the unrelated root fails verification. The shipped set is passed
 * in as a function, which lets the fixture count reads and show when the set is consulted.
 */
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <atomic>

#include "TestSupport.h"
#include "codrel/BundleCertificates.h"
#include "codrel/PinningTrustPolicy.h"
#include "codrel/PolicyEvaluator.h"
#include "codrel/TrustDecision.h"
#include "platform/bundle/ScopedMainBundle.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/urlsession/TrustAnchors.h"
#include "platform/urlsession/URLProtectionSpace.h"
#include "testbed/TempDir.h"
#include "testbed/TestCertificateAuthority.h"
#include "testbed/WaitFor.h"

namespace codrel {
namespace {

using Chain = std::vector<CertificateData>;

class TrustDecisionTest : public ::testing::Test {
protected:
    // The chain is checked against the fixture's own anchors, not those of the machine, so results
    // do not depend on where the tests run.
    std::shared_ptr<const platform::ServerTrust> trust(const std::string& host, const Chain& chain) const {
        return platform::ServerTrust::create(host, chain, anchors_).value();
    }
    // Leaf first, then intermediate. The root is left out, so it can appear in a verified chain
    // only by way of the anchors.
    Chain servedChain() const { return {authority_.leaf().der, authority_.intermediate().der}; }

    // Counts how often the shipped set is read.
    ShippedCertificates shipping(Chain certificates) {
        // The count rises when the returned function is called, not when it is made. The function
        // holds a pointer to the fixture and must not outlive it.
        return [this, certificates = std::move(certificates)] {
            ++reads_;
            return certificates;
        };
    }

    // Must be declared before anchors_, whose initializer reads this authority's root file;
    // members are initialized in declaration order.
    testbed::TestCertificateAuthority authority_;
    std::shared_ptr<const platform::TrustAnchors> anchors_ =
        platform::TrustAnchors::fromFile(authority_.root().pemPath.string()).value();
    std::atomic<int> reads_ = 0;
};

TEST_F(TrustDecisionTest, DecidesEachChallenge) {
    const std::string serverTrust(platform::kURLAuthenticationMethodServerTrust);
    const auto served = servedChain();
    const Chain otherServed{authority_.otherLeaf().der, authority_.intermediate().der};
    const Chain unrelatedServed{authority_.unrelatedLeaf().der, authority_.unrelatedRoot().der};
    // Default handling is the answer when pinning has no say: another challenge method, no trust
    // object, or a host that is not listed. The trailing-dot row ships nothing on purpose: its
    // cancel proves the host was matched, as an unlisted host would give default handling. In the
    // root-shipped row one match among two certificates is enough, and the match is with a root
    // the server did not send. The last row ships a certificate that is in the served chain and
    // still expects cancel, because a matching pin does not replace verification.
    const struct {
        std::string name;
        std::string method;
        std::string host;
        std::optional<Chain> chain;
        PinningMode mode;
        Chain shipped;
        TrustDisposition expected;
    } cases[] = {
        {"client certificate challenge",
         std::string(platform::kURLAuthenticationMethodClientCertificate),
         "127.0.0.1",
         served,
         PinningMode::none(),
         {},
         TrustDisposition::defaultHandling},
        {"no server trust",
         serverTrust,
         "127.0.0.1",
         std::nullopt,
         PinningMode::none(),
         {},
         TrustDisposition::defaultHandling},
        {"unlisted host",
         serverTrust,
         "127.0.0.1",
         served,
         PinningMode::certificates({"api.test"}),
         {},
         TrustDisposition::defaultHandling},
        {"empty list",
         serverTrust,
         "localhost",
         served,
         PinningMode::certificates({}),
         {},
         TrustDisposition::defaultHandling},
        {"listed in other letter case",
         serverTrust,
         "localhost",
         served,
         PinningMode::certificates({"LOCALHOST"}),
         {authority_.intermediate().der},
         TrustDisposition::useCredential},
        {"listed with a trailing dot",
         serverTrust,
         "LocalHost",
         served,
         PinningMode::certificates({"localhost."}),
         {},
         TrustDisposition::cancel},
        {"listed, leaf shipped",
         serverTrust,
         "127.0.0.1",
         served,
         PinningMode::certificates({"127.0.0.1"}),
         {authority_.leaf().der},
         TrustDisposition::useCredential},
        {"listed, root shipped",
         serverTrust,
         "127.0.0.1",
         served,
         PinningMode::certificates({"127.0.0.1"}),
         {authority_.unrelatedRoot().der, authority_.root().der},
         TrustDisposition::useCredential},
        {"listed, nothing shipped",
         serverTrust,
         "127.0.0.1",
         served,
         PinningMode::certificates({"127.0.0.1"}),
         {},
         TrustDisposition::cancel},
        {"none: evaluated without pins",
         serverTrust,
         "127.0.0.1",
         served,
         PinningMode::none(),
         {},
         TrustDisposition::useCredential},
        {"none: a leaf for another name",
         serverTrust,
         "127.0.0.1",
         otherServed,
         PinningMode::none(),
         {},
         TrustDisposition::cancel},
        {"listed, chain of another authority",
         serverTrust,
         "127.0.0.1",
         unrelatedServed,
         PinningMode::certificates({"127.0.0.1"}),
         {authority_.unrelatedRoot().der},
         TrustDisposition::cancel},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A row without a chain passes a null trust pointer, the case of a challenge that carries
        // no server trust.
        const auto serverTrustObject = row.chain ? trust(row.host, *row.chain) : nullptr;
        EXPECT_EQ(decideTrust(row.host, row.method, serverTrustObject.get(), row.mode, shipping(row.shipped)),
                  row.expected);
    }
}

// Three calls stop before the pins matter: the chain does not verify, the mode is none, or the
// host is not in the list. The fourth passes all three conditions and reads once, even though the
// set it gets is empty.
TEST_F(TrustDecisionTest, ReadsTheShippedSetOnlyForAVerifiedChainOfAListedHost) {
    const auto server = trust("127.0.0.1", servedChain());
    const auto unrelated = trust("127.0.0.1", {authority_.unrelatedLeaf().der});
    const auto serverTrust = platform::kURLAuthenticationMethodServerTrust;
    decideTrust("127.0.0.1", serverTrust, unrelated.get(), PinningMode::certificates({"127.0.0.1"}),
                shipping({}));
    decideTrust("127.0.0.1", serverTrust, server.get(), PinningMode::none(), shipping({}));
    decideTrust("127.0.0.1", serverTrust, server.get(), PinningMode::certificates({"api.test"}),
                shipping({}));
    EXPECT_EQ(reads_, 0);
    decideTrust("127.0.0.1", serverTrust, server.get(), PinningMode::certificates({"127.0.0.1"}),
                shipping({}));
    EXPECT_EQ(reads_, 1);
}

// Connections are shared under one pool key: the key must change with the pinned set, not
// with its order or repeats, and the key and the handshake of a request read one set.
TEST_F(TrustDecisionTest, APolicysPoolKeyFollowsItsModeAndItsShippedSet) {
    const auto root = authority_.root().der;
    const auto leaf = authority_.leaf().der;
    // Builds a new policy for each key, so equal keys come from equal content and not from a value
    // kept in one object.
    const auto key = [&](PinningMode mode, Chain shipped) {
        return PinningTrustPolicy(std::move(mode), shipping(std::move(shipped))).poolKey();
    };
    const auto pinned = PinningMode::certificates({"127.0.0.1"});
    // The second list has the leaf twice and in another order, yet it is the same set of two
    // certificates.
    EXPECT_EQ(key(pinned, {root, leaf}), key(pinned, {leaf, root, leaf}));
    EXPECT_NE(key(pinned, {root}), key(pinned, {leaf}));
    // An empty set has a key of its own: it refuses the listed host, so its connections must not
    // be shared with those of a set that accepts it.
    EXPECT_NE(key(pinned, {}), key(pinned, {root}));
    EXPECT_NE(key(pinned, {root}), key(PinningMode::certificates({"127.0.0.2"}), {root}));
    const int readsBeforeNone = reads_;
    // Without pinning the shipped set cannot change a decision, so it neither enters the key nor
    // is read.
    EXPECT_EQ(key(PinningMode::none(), {root}), key(PinningMode::none(), {}));
    EXPECT_EQ(reads_, readsBeforeNone);

    const PinningTrustPolicy policy(pinned, shipping({root}));
    // Taken after construction, so the expected single read belongs to the calls below: the first
    // poolKey reads the set, and evaluate and the second poolKey reuse it. A policy that read
    // again for the handshake could decide with other pins than its key stands for.
    const int readsBefore = reads_;
    const auto first = policy.poolKey();
    EXPECT_EQ(policy.evaluate(*trust("127.0.0.1", servedChain())),
              platform::URLSessionAuthChallengeDisposition::useCredential);
    EXPECT_EQ(policy.poolKey(), first);
    EXPECT_EQ(reads_, readsBefore + 1);
    EXPECT_TRUE(policy.pins("127.0.0.1"));
    EXPECT_FALSE(policy.pins("localhost"));
}

TEST_F(TrustDecisionTest, PolicyEvaluatorSteps) {
    const auto evaluator = PolicyEvaluator::create("127.0.0.1", trust("127.0.0.1", servedChain()));
    EXPECT_TRUE(evaluator->evaluate());
    EXPECT_EQ(evaluator->evaluate(PolicyEvaluator::SSLPolicy{}), true);
    // A wrong host name is an ordinary false. An error is kept for a chain that does not verify,
    // as in the second half of this test.
    EXPECT_EQ(evaluator->evaluate(PolicyEvaluator::SSLPolicy{"other.test"}), false);
    // Two certificates were served but three are reported: the verified chain goes up to the
    // anchor.
    const Chain expectedChain{authority_.leaf().der, authority_.intermediate().der, authority_.root().der};
    EXPECT_EQ(evaluator->serverCertificates(), expectedChain);
    EXPECT_TRUE(evaluator->validate(PinningMode::none(), shipping({})));
    // A list that names just another host fails validation, while an empty list, on the next line,
    // does not. That differs from decideTrust, where both an empty list and an unlisted host lead
    // to default handling.
    EXPECT_FALSE(evaluator->validate(PinningMode::certificates({"elsewhere"}), shipping({})));
    EXPECT_TRUE(evaluator->validate(PinningMode::certificates({}), shipping({authority_.root().der})));

    const auto untrusted =
        PolicyEvaluator::create("127.0.0.1", trust("127.0.0.1", {authority_.unrelatedLeaf().der}));
    EXPECT_FALSE(untrusted->evaluate());
    const auto step = untrusted->evaluate(PolicyEvaluator::SSLPolicy{});
    ASSERT_FALSE(step.has_value());
    EXPECT_EQ(step.error().domain(), kOSStatusErrorDomain);
    // The error carries OpenSSL's verification code as it is: the leaf came alone and its issuer
    // is not among the anchors.
    EXPECT_EQ(step.error().code(), X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
    // When no chain could be built, the certificates reported are the ones that were served.
    EXPECT_EQ(untrusted->serverCertificates(), Chain{authority_.unrelatedLeaf().der});
}

// The pool's work ends while the main thread is held: nothing waits for the main queue. The
// result then comes once, on the main thread, even though the caller let go of the evaluator.
TEST_F(TrustDecisionTest, AsynchronousEvaluationNeverWaitsForTheMainQueue) {
    auto evaluator = PolicyEvaluator::create("localhost", trust("localhost", servedChain()));
    const std::weak_ptr<PolicyEvaluator> weak = evaluator;
    std::optional<bool> result;
    int calls = 0;
    bool onMainThread = false;
    // The callback writes to locals by reference, so the test must not return before it has run;
    // the wait below sees to that.
    evaluator->evaluate([&](bool trusted) {
        ++calls;
        result = trusted;
        onMainThread = platform::MainLoop::isMainThread();
    });
    // Drops the caller's strong reference. From here the running evaluation alone keeps the object
    // alive, so the weak pointer expires when that work lets go.
    evaluator.reset();
    // The loop spins on the main thread without running its queue, so a delivery queued there
    // cannot happen yet and calls must still be 0 afterwards. The deadline turns an evaluation
    // that waits for the queue into a failure after ten seconds instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!weak.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(weak.expired()) << "the evaluation still holds the evaluator: it waits for the main queue";
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(testbed::waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMainThread);
}

// Gives each test a fresh folder to stand in for the bundle, and an authority to fill it with real
// certificates.
class ShippedCertificatesTest : public ::testing::Test {
protected:
    void write(const std::string& name, const std::string& bytes) {
        test::writeFile(folder_.path() / name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    static std::string text(const CertificateData& der) { return std::string(der.begin(), der.end()); }

    testbed::TestCertificateAuthority authority_;
    testbed::TempDir folder_;
};

// Two of the six files count, and letter case in the extension does not matter. The others fail on
// one point each: a PEM file named .crt, bytes that are no certificate, a valid certificate named
// .txt, and a certificate with one extra byte after its end.
TEST_F(ShippedCertificatesTest, LoadsTheMainBundlesDERCertificates) {
    write("intermediate.cer", text(authority_.intermediate().der));
    write("root.DER", text(authority_.root().der));
    write("leaf.crt", authority_.leaf().pem);
    write("garbage.der", "not a certificate");
    write("leaf.txt", text(authority_.leaf().der));
    write("trailing.CER", text(authority_.leaf().der) + "x");
    // Replaces the main bundle while this object lives, so it has to exist before the certificates
    // are read.
    platform::ScopedMainBundle bundle(platform::Bundle::create({}, folder_.path()));
    // The first call returns the reading function and the second runs it.
    auto found = mainBundleCertificates()();
    // The order of files in the folder is not part of the contract, so both lists are sorted
    // before they are compared.
    std::ranges::sort(found);
    Chain expected{authority_.intermediate().der, authority_.root().der};
    std::ranges::sort(expected);
    EXPECT_EQ(found, expected);
}

TEST_F(ShippedCertificatesTest, APathFoundUnderTwoTypesCountsOnce) {
    write("pin.cer", text(authority_.intermediate().der));
    const auto path = folder_.path() / "pin.cer";
    // A lookup that ignores letter case finds the file for ".cer" and ".CER".
    const auto found = certificates([&](std::string_view type) {
        // Answering both spellings with one path imitates that lookup on any file system; the
        // certificate must still appear once.
        return type == "cer" || type == "CER" ? std::vector{path} : std::vector<std::filesystem::path>{};
    });
    EXPECT_EQ(found, Chain{authority_.intermediate().der});
}

}  // namespace
}  // namespace codrel
