#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testbed/TempDir.h"

namespace testbed {

// One certificate in both encodings, in memory and on disk.
struct TestCertificate {
    std::string pem;
    std::vector<std::uint8_t> der;
    std::filesystem::path pemPath;
    std::filesystem::path derPath;
};

// What a TLS test server presents: its certificate chain (PEM, leaf first) and the leaf's key.
struct TestServerIdentity {
    std::vector<std::string> chainPEM;
    std::string privateKeyPEM;
};

// A throw-away certificate authority made with OpenSSL at construction (P-256 keys), kept in a
// private folder that goes with it:
// - root → intermediate → leaf for 127.0.0.1 and localhost;
// - the same intermediate → a leaf for `kOtherName` only;
// - an unrelated root → its own leaf for 127.0.0.1 and localhost.
class TestCertificateAuthority {
public:
    static constexpr std::string_view kOtherName = "other.test";

    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    const TestCertificate& root() const { return root_; }
    const TestCertificate& intermediate() const { return intermediate_; }
    const TestCertificate& leaf() const { return leaf_; }
    const TestCertificate& otherLeaf() const { return otherLeaf_; }
    const TestCertificate& unrelatedRoot() const { return unrelatedRoot_; }
    const TestCertificate& unrelatedLeaf() const { return unrelatedLeaf_; }

    // Leaf and intermediate, with the leaf's key.
    TestServerIdentity leafIdentity() const;
    // The leaf for `kOtherName` and the intermediate.
    TestServerIdentity otherLeafIdentity() const;
    // The unrelated leaf and its root.
    TestServerIdentity unrelatedIdentity() const;

    // A new leaf from the intermediate (P-256) for the given IP addresses and DNS names, the first
    // of them its common name; with the intermediate, and the leaf's key.
    TestServerIdentity issueLeaf(const std::vector<std::string>& ipAddresses,
                                 const std::vector<std::string>& dnsNames) const;

    const std::filesystem::path& folder() const { return folder_.path(); }

private:
    TempDir folder_;
    TestCertificate root_;
    TestCertificate intermediate_;
    TestCertificate leaf_;
    TestCertificate otherLeaf_;
    TestCertificate unrelatedRoot_;
    TestCertificate unrelatedLeaf_;
    std::string intermediateKey_;
    std::string leafKey_;
    std::string otherLeafKey_;
    std::string unrelatedLeafKey_;
};

}  // namespace testbed
