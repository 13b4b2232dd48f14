/*
 * Exercises certificate evaluation directly, with no server or session. A trust object is built
 * from a host, a presented chain and an anchor file; the tests then look at chain verification,
 * host matching and their combination separately. Failures are compared by OpenSSL's verification
 * code, so a chain refused for the wrong reason is noticed.
 */
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include "platform/urlsession/ServerTrust.h"
#include "platform/urlsession/TrustAnchors.h"
#include "testbed/TestCertificateAuthority.h"

namespace urlsession_tests {
namespace {

using platform::ServerTrust;
using platform::TrustAnchors;
using testbed::TestCertificateAuthority;
using DER = ServerTrust::DER;

// The authority is an ordinary member, so each test works with certificates of its own.
class ServerTrustEvaluation : public testing::Test {
protected:
    // Builds a trust object with one anchor. The host is stored for the combined evaluation and
    // does not affect verifiedChain().
    std::shared_ptr<const ServerTrust> trust(const std::string& host, std::vector<DER> chain,
                                             const testbed::TestCertificate& anchor) {
        auto anchors = TrustAnchors::fromFile(anchor.pemPath.string());
        EXPECT_TRUE(anchors.has_value());
        auto made = ServerTrust::create(host, chain, *anchors);
        EXPECT_TRUE(made.has_value());
        return *made;
    }

    TestCertificateAuthority ca;
};

TEST_F(ServerTrustEvaluation, VerifiedChainRunsFromLeafToAnchorWithoutAHost) {
    // The leaf is not valid for other.test. The mismatch is deliberate: chain verification has to
    // succeed regardless.
    const auto accepted = trust("other.test", {ca.leaf().der, ca.intermediate().der}, ca.root());
    const auto chain = accepted->verifiedChain();
    ASSERT_TRUE(chain.has_value());
    // Two certificates were presented and three come back, because verification adds the root from
    // the anchors.
    EXPECT_EQ(*chain, (std::vector<DER>{ca.leaf().der, ca.intermediate().der, ca.root().der}));
    EXPECT_EQ(accepted->presentedCertificates(), (std::vector<DER>{ca.leaf().der, ca.intermediate().der}));
    // The host is a separate step.
    EXPECT_FALSE(accepted->passesStandardEvaluation());

    struct Row {
        const char* name;
        std::vector<DER> chain;
        const testbed::TestCertificate* anchor;
        int code;
    };
    // The codes separate two kinds of failure. In the first and third rows an issuer is found
    // neither in the presented chain nor among the anchors. In the second the chain is complete up
    // to its self-signed root, but that root is not an anchor.
    const Row failures[] = {
        {"intermediate missing", {ca.leaf().der}, &ca.root(), X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {"unrelated authority",
         {ca.unrelatedLeaf().der, ca.unrelatedRoot().der},
         &ca.root(),
         X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN},
        {"anchors of another authority",
         {ca.leaf().der, ca.intermediate().der},
         &ca.unrelatedRoot(),
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
    };
    for (const auto& row : failures) {
        SCOPED_TRACE(row.name);
        const auto result = trust("127.0.0.1", row.chain, *row.anchor)->verifiedChain();
        // The error may be read only when there is no value, so this check has to stop the test.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), row.code);
    }
}

TEST_F(ServerTrustEvaluation, HostCheckIgnoresLetterCaseAndOneTrailingDot) {
    const auto leaf = trust("127.0.0.1", {ca.leaf().der, ca.intermediate().der}, ca.root());
    const auto other = trust("other.test", {ca.otherLeaf().der, ca.intermediate().der}, ca.root());
    struct Row {
        // Borrowed from the two shared pointers above, which live until the test ends.
        const ServerTrust* trust;
        const char* name;
        bool matches;
    };
    const Row rows[] = {
        {leaf.get(), "127.0.0.1", true},   {leaf.get(), "localhost", true},
        {leaf.get(), "LOCALHOST.", true},  {leaf.get(), "127.0.0.2", false},
        {leaf.get(), "::1", false},        {leaf.get(), "other.test", false},
        {other.get(), "Other.Test", true}, {other.get(), "other.test.", true},
        {other.get(), "localhost", false}, {other.get(), "", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.trust->leafMatchesHost(row.name), row.matches) << row.name;
    }
    // These use the host given at creation, which each leaf covers, so chain and host both pass.
    EXPECT_TRUE(leaf->passesStandardEvaluation());
    EXPECT_TRUE(other->passesStandardEvaluation());
}

TEST_F(ServerTrustEvaluation, RefusesWhatIsNotACertificate) {
    auto anchors = TrustAnchors::fromFile(ca.root().pemPath.string());
    ASSERT_TRUE(anchors.has_value());
    // A real certificate in the wrong encoding: the PEM text is handed over where DER bytes are
    // expected.
    const DER pemBytes(ca.leaf().pem.begin(), ca.leaf().pem.end());
    EXPECT_FALSE(ServerTrust::create("h", {pemBytes}, *anchors).has_value());
    // An empty chain has no leaf to judge and is refused at creation.
    EXPECT_FALSE(ServerTrust::create("h", {}, *anchors).has_value());
    EXPECT_FALSE(TrustAnchors::fromFile((ca.folder() / "missing.pem").string()).has_value());
    // The file exists and holds a certificate, but in DER form; anchors are read as PEM.
    EXPECT_FALSE(TrustAnchors::fromFile(ca.leaf().derPath.string()).has_value());
}

}  // namespace
}  // namespace urlsession_tests
