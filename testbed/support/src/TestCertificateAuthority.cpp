/*
 * Makes throwaway certificate chains for TLS tests. The constructor creates a root, an
 * intermediate signed by it and two leaves signed by the intermediate, plus an unrelated root with
 * a leaf of its own. It stores the certificates as PEM and DER in a temporary folder and keeps the
 * keys of the leaves and the intermediate as PEM text. The identity methods pair a leaf and its
 * issuer with the leaf's key, while issueLeaf() reads the intermediate back to sign further leaves
 * on demand.
 */
#include "testbed/TestCertificateAuthority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace testbed {

namespace {

// As a deleter, OpenSSL's own free function also runs when require() throws halfway through.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

void require(bool condition, const char* what) {
    if (!condition) {
        throw std::runtime_error(std::string("test certificate authority: ") + what);
    }
}

Key makeKey() {
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "P-256 key generation failed");
    return key;
}

// The value is OpenSSL's configuration text for the extension that nid selects. The context
// carries the issuer and the certificate, from which the key identifiers are worked out.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension could not be made");
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// What differs between the certificates to issue; alternativeNames is read only when authority is
// false.
struct Subject {
    std::string commonName;
    bool authority = false;
    std::string alternativeNames;  // for leaves, as OpenSSL's configuration text
};

// A certificate for `key` issued by `issuer` (itself when null) and signed with `issuerKey`.
Certificate issue(const Subject& subject, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    Certificate certificate(X509_new());
    require(certificate != nullptr, "X509_new failed");
    X509* cert = certificate.get();
    X509_set_version(cert, X509_VERSION_3);

    unsigned char serial[16];
    require(RAND_bytes(serial, sizeof serial) == 1, "no random serial");
    // A first byte of 0xE3 becomes 0x63. With the top bit set, the positive number would need an
    // extra zero byte in DER and take 17 bytes instead of 16.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
    BN_free(number);

    // Valid from an hour ago, so that a clock slightly behind still accepts it, until two days
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 24 * 3600);
    X509_set_pubkey(cert, key);

    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Tavrin Tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(subject.commonName.c_str()), -1, -1, 0);
    // A self-signed certificate takes its own subject as issuer name, so the subject entries must
    // be in place before this.
    X509* signer = issuer != nullptr ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));

    // The hash is taken over the public key set above. It must come before the authority key
    // identifier, which is read from the signer's subject key identifier, and the signer may be
    // this very certificate.
    addExtension(cert, signer, NID_subject_key_identifier, "hash");
    addExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
    if (subject.authority) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert, signer, NID_subject_alt_name, subject.alternativeNames.c_str());
    }
    // The signature covers the names, dates, key and extensions, so nothing may change after it.
    // X509_sign returns the signature's size, or 0 on failure.
    require(X509_sign(cert, issuerKey, EVP_sha256()) > 0, "signing failed");
    return certificate;
}

void writeFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A file that could not be opened is caught here too, since the stream is then already in a
    // failed state.
    require(static_cast<bool>(out), "file could not be written");
}

// The pointer leads into the BIO's own buffer, so the text is copied out before the caller frees
// the BIO.
std::string readBio(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

TestCertificate store(X509* certificate, const std::filesystem::path& folder, const std::string& name) {
    TestCertificate result;
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    result.pem = readBio(bio);
    BIO_free(bio);
    // Without a buffer i2d_X509 only measures. The second call writes and moves the pointer it is
    // given past the last byte, hence the separate cursor.
    const int length = i2d_X509(certificate, nullptr);
    require(length > 0, "DER encoding failed");
    result.der.resize(static_cast<std::size_t>(length));
    unsigned char* cursor = result.der.data();
    i2d_X509(certificate, &cursor);
    result.pemPath = folder / (name + ".pem");
    result.derPath = folder / (name + ".der");
    writeFile(result.pemPath, result.pem.data(), result.pem.size());
    writeFile(result.derPath, result.der.data(), result.der.size());
    return result;
}

// With no cipher and no passphrase the key is written unencrypted, so issueLeaf() can read it back
// without one.
std::string privateKeyPEM(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::string pem = readBio(bio);
    BIO_free(bio);
    return pem;
}

const char* const kLoopbackNames = "IP:127.0.0.1,DNS:localhost";

}  // namespace

TestCertificateAuthority::TestCertificateAuthority() {
    const auto& dir = folder_.path();
    const Key rootKey = makeKey();
    const Key intermediateKey = makeKey();
    const Key leafKey = makeKey();
    const Key otherLeafKey = makeKey();
    const Key unrelatedRootKey = makeKey();
    const Key unrelatedLeafKey = makeKey();

    // A null issuer together with the certificate's own key makes it self-signed.
    const auto root = issue({"Tavrin Test Root CA", true, ""}, rootKey.get(), nullptr, rootKey.get());
    const auto intermediate =
        issue({"Tavrin Test Intermediate CA", true, ""}, intermediateKey.get(), root.get(), rootKey.get());
    const auto leaf =
        issue({"localhost", false, kLoopbackNames}, leafKey.get(), intermediate.get(), intermediateKey.get());
    const std::string otherNames = "DNS:" + std::string(kOtherName);
    const auto otherLeaf = issue({std::string(kOtherName), false, otherNames}, otherLeafKey.get(),
                                 intermediate.get(), intermediateKey.get());
    const auto unrelatedRoot = issue({"Tavrin Unrelated Root CA", true, ""}, unrelatedRootKey.get(), nullptr,
                                     unrelatedRootKey.get());
    // Has the same names as the first leaf but another root, so a client that trusts only root_
    // has to refuse it for its chain, not for its name.
    const auto unrelatedLeaf = issue({"localhost", false, kLoopbackNames}, unrelatedLeafKey.get(),
                                     unrelatedRoot.get(), unrelatedRootKey.get());

    root_ = store(root.get(), dir, "root");
    intermediate_ = store(intermediate.get(), dir, "intermediate");
    leaf_ = store(leaf.get(), dir, "leaf");
    otherLeaf_ = store(otherLeaf.get(), dir, "other-leaf");
    unrelatedRoot_ = store(unrelatedRoot.get(), dir, "unrelated-root");
    unrelatedLeaf_ = store(unrelatedLeaf.get(), dir, "unrelated-leaf");
    intermediateKey_ = privateKeyPEM(intermediateKey.get());
    leafKey_ = privateKeyPEM(leafKey.get());
    otherLeafKey_ = privateKeyPEM(otherLeafKey.get());
    unrelatedLeafKey_ = privateKeyPEM(unrelatedLeafKey.get());
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

TestServerIdentity TestCertificateAuthority::leafIdentity() const {
    // The leaf comes first and its issuer after it, the order in which a TLS server sends its
    // chain.
    return {{leaf_.pem, intermediate_.pem}, leafKey_};
}

TestServerIdentity TestCertificateAuthority::otherLeafIdentity() const {
    return {{otherLeaf_.pem, intermediate_.pem}, otherLeafKey_};
}

// Each call makes a new key and leaf and writes no files; the result exists only in the returned
// identity. At least one address or name is required, as the common name is taken from them.
TestServerIdentity TestCertificateAuthority::issueLeaf(const std::vector<std::string>& ipAddresses,
                                                      const std::vector<std::string>& dnsNames) const {
    require(!ipAddresses.empty() || !dnsNames.empty(), "a leaf needs a name");
    // The constructor's key and certificate objects are gone by now; only their PEM text is kept,
    // so both are parsed again.
    BIO* keyBio = BIO_new_mem_buf(intermediateKey_.data(), static_cast<int>(intermediateKey_.size()));
    const Key issuerKey(PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr));
    BIO_free(keyBio);
    BIO* certificateBio = BIO_new_mem_buf(intermediate_.pem.data(), static_cast<int>(intermediate_.pem.size()));
    const Certificate issuer(PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr));
    BIO_free(certificateBio);
    require(issuerKey != nullptr && issuer != nullptr, "the intermediate does not read back");

    std::string names;
    for (const auto& address : ipAddresses) names += (names.empty() ? "IP:" : ",IP:") + address;
    for (const auto& name : dnsNames) names += (names.empty() ? "DNS:" : ",DNS:") + name;
    const Key key = makeKey();
    const auto leaf = issue({ipAddresses.empty() ? dnsNames.front() : ipAddresses.front(), false, names}, key.get(),
                            issuer.get(), issuerKey.get());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, leaf.get());
    const std::string pem = readBio(bio);
    BIO_free(bio);
    return {{pem, intermediate_.pem}, privateKeyPEM(key.get())};
}

TestServerIdentity TestCertificateAuthority::unrelatedIdentity() const {
    return {{unrelatedLeaf_.pem, unrelatedRoot_.pem}, unrelatedLeafKey_};
}

}  // namespace testbed
