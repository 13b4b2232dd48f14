/*
 * Runs an HTTPS test server whose certificate chain and private key come from PEM text. The
 * constructors hand an identity to tlsCore, whose callback loads it into the SSL_CTX that
 * httplib::SSLServer supplies. That context takes the leaf first, then the rest of the chain, then
 * the key. A false result from the callback means that the identity could not be loaded.
 */
#include "testbed/TlsTestServer.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "TestServerCore.h"

namespace testbed {

namespace {

// Reads only the first certificate in the text; the result is null if none parses, and the caller
// must free it.
X509* certificateFromPEM(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return certificate;
}

// Serves the leaf with the rest of the chain, which cpp-httplib's file and object constructors
// cannot do.
bool present(SSL_CTX& context, const TestServerIdentity& identity) {
    if (identity.chainPEM.empty()) {
        return false;
    }
    X509* leaf = certificateFromPEM(identity.chainPEM.front());
    // The context takes its own reference, so the local one is freed either way; X509_free accepts
    // null.
    const bool leafSet = leaf != nullptr && SSL_CTX_use_certificate(&context, leaf) == 1;
    X509_free(leaf);
    if (!leafSet) {
        return false;
    }
    for (std::size_t index = 1; index < identity.chainPEM.size(); ++index) {
        X509* certificate = certificateFromPEM(identity.chainPEM[index]);
        // The add1 form also takes its own reference, whereas add0 would take over this one and
        // make the free below wrong.
        const bool added = certificate != nullptr && SSL_CTX_add1_chain_cert(&context, certificate) == 1;
        X509_free(certificate);
        if (!added) {
            return false;
        }
    }
    BIO* bio =
        BIO_new_mem_buf(identity.privateKeyPEM.data(), static_cast<int>(identity.privateKeyPEM.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    const bool keySet = key != nullptr && SSL_CTX_use_PrivateKey(&context, key) == 1;
    EVP_PKEY_free(key);
    // Confirms that the key belongs to the leaf set above.
    return keySet && SSL_CTX_check_private_key(&context) == 1;
}

std::unique_ptr<detail::TestServerCore> tlsCore(const TestServerIdentity& identity) {
    // The identity is captured by value, so the callback owns its copy.
    return std::make_unique<detail::TestServerCore>(std::make_unique<httplib::SSLServer>(
        [identity](SSL_CTX& context) { return present(context, identity); }));
}

}  // namespace

TlsTestServer::TlsTestServer(const TestCertificateAuthority& authority)
    : TlsTestServer(authority.leafIdentity()) {}

TlsTestServer::TlsTestServer(const TestServerIdentity& identity) : TestServer("https", tlsCore(identity)) {}

}  // namespace testbed
