/*
 * Judges a server's certificate with OpenSSL against a set of trust anchors and, separately,
 * against a host name. Objects come either from DER bytes or from a handshake's live certificates;
 * both ways leave the object with its own references, which the destructor drops. The queries work
 * on that state afresh at each call, and the standard evaluation needs both a verified chain and a
 * matching name.
 */
#include "platform/urlsession/ServerTrust.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace platform {

namespace {

struct StoreContextDeleter {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};

// Encodes in two passes: a null output only measures, then the second call writes. i2d_X509 moves
// the pointer it is given past the written bytes, hence the separate cursor. An encoding failure
// gives an empty vector.
ServerTrust::DER derOf(X509* certificate) {
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0) {
        return {};
    }
    ServerTrust::DER der(static_cast<std::size_t>(length));
    unsigned char* cursor = der.data();
    i2d_X509(certificate, &cursor);
    return der;
}

// The buffer has the size of the larger IPv6 form, so either call fits. Brackets are not accepted:
// "::1" counts as an address, "[::1]" does not.
bool isAddressLiteral(const std::string& name) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

Error chainError() {
    return Error("NSOSStatusErrorDomain", -9809, "The certificates could not be read as DER certificates.");
}

}  // namespace

std::expected<std::shared_ptr<const ServerTrust>, Error> ServerTrust::create(
    std::string host, const std::vector<DER>& presentedChain, std::shared_ptr<const TrustAnchors> anchors) {
    if (presentedChain.empty() || !anchors) {
        return std::unexpected(chainError());
    }
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    if (untrusted == nullptr) {
        return std::unexpected(chainError());
    }
    for (const auto& der : presentedChain) {
        const unsigned char* cursor = der.data();
        X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
        // A certificate whose push failed is not owned by the stack yet, so it is freed on its
        // own; X509_free accepts the null of a failed parse.
        if (certificate == nullptr || sk_X509_push(untrusted, certificate) == 0) {
            X509_free(certificate);
            sk_X509_pop_free(untrusted, X509_free);
            ERR_clear_error();
            return std::unexpected(chainError());
        }
    }
    X509* leaf = sk_X509_value(untrusted, 0);
    // The stack and the leaf pointer each need a reference, as the destructor releases both.
    X509_up_ref(leaf);
    return std::shared_ptr<const ServerTrust>(
        new ServerTrust(std::move(host), leaf, untrusted, std::move(anchors)));
}

std::shared_ptr<const ServerTrust> ServerTrust::fromHandshake(std::string host, X509* leaf,
                                                              STACK_OF(X509) * untrusted,
                                                              std::shared_ptr<const TrustAnchors> anchors) {
    // Takes new references, so the handshake keeps its own stack and certificates.
    STACK_OF(X509)* chain = untrusted != nullptr ? X509_chain_up_ref(untrusted) : sk_X509_new_null();
    if (leaf != nullptr) {
        X509_up_ref(leaf);
    }
    return std::shared_ptr<const ServerTrust>(
        new ServerTrust(std::move(host), leaf, chain, std::move(anchors)));
}

ServerTrust::~ServerTrust() {
    X509_free(leaf_);
    sk_X509_pop_free(untrusted_, X509_free);
}

std::vector<ServerTrust::DER> ServerTrust::presentedCertificates() const {
    std::vector<DER> certificates;
    if (leaf_ != nullptr) {
        certificates.push_back(derOf(leaf_));
    }
    const int count = untrusted_ != nullptr ? sk_X509_num(untrusted_) : 0;
    for (int index = 0; index < count; ++index) {
        X509* certificate = sk_X509_value(untrusted_, index);
        // The leaf is already first in the result; create() also leaves it in the stack, where it
        // would be listed twice.
        if (certificate != nullptr && X509_cmp(certificate, leaf_) != 0) {
            certificates.push_back(derOf(certificate));
        }
    }
    return certificates;
}

std::expected<std::vector<ServerTrust::DER>, int> ServerTrust::verifiedChain() const {
    if (leaf_ == nullptr || !anchors_) {
        return std::unexpected(X509_V_ERR_UNSPECIFIED);
    }
    std::unique_ptr<X509_STORE_CTX, StoreContextDeleter> context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), anchors_->store(), leaf_, untrusted_) != 1) {
        ERR_clear_error();
        return std::unexpected(X509_V_ERR_UNSPECIFIED);
    }
    // The checks of a TLS client judging a server, with no host name.
    X509_STORE_CTX_set_default(context.get(), "ssl_server");
    if (X509_verify_cert(context.get()) != 1) {
        const int code = X509_STORE_CTX_get_error(context.get());
        ERR_clear_error();
        // A failure must not carry the code that means success.
        return std::unexpected(code != X509_V_OK ? code : X509_V_ERR_UNSPECIFIED);
    }
    std::vector<DER> chain;
    // The context still owns this stack, so the certificates are encoded before it goes.
    STACK_OF(X509)* verified = X509_STORE_CTX_get0_chain(context.get());
    for (int index = 0; index < sk_X509_num(verified); ++index) {
        chain.push_back(derOf(sk_X509_value(verified, index)));
    }
    return chain;
}

bool ServerTrust::leafMatchesHost(std::string_view name) const {
    if (leaf_ == nullptr) {
        return false;
    }
    std::string host(name);
    // Drops one root dot: "example.com." is checked as "example.com", and "." becomes empty and
    // fails.
    if (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
    if (host.empty()) {
        return false;
    }
    // Addresses are matched against the certificate's IP entries, not its DNS names.
    if (isAddressLiteral(host)) {
        return X509_check_ip_asc(leaf_, host.c_str(), 0) == 1;
    }
    return X509_check_host(leaf_, host.data(), host.size(), 0, nullptr) == 1;
}

bool ServerTrust::passesStandardEvaluation() const {
    return verifiedChain().has_value() && leafMatchesHost(host_);
}

}  // namespace platform
