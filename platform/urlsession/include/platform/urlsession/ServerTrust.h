#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/Error.h"
#include "platform/urlsession/TrustAnchors.h"

// OpenSSL's certificate stack type, declared here so that this header needs only openssl/types.h.
struct stack_st_X509;

namespace platform {

// What a server presented in a TLS handshake, with the anchors it is judged against: the
// server-trust object of a challenge. Immutable; every evaluation works on its own context, so
// one trust may be evaluated from several threads.
class ServerTrust {
public:
    using DER = std::vector<std::uint8_t>;

    // A trust from certificates outside a handshake (DER, the server's own first).
    static std::expected<std::shared_ptr<const ServerTrust>, Error> create(
        std::string host, const std::vector<DER>& presentedChain,
        std::shared_ptr<const TrustAnchors> anchors);
    // A trust from a handshake's objects: the leaf and the untrusted certificates the peer
    // sent (the leaf may be among them). Takes its own references.
    static std::shared_ptr<const ServerTrust> fromHandshake(std::string host, X509* leaf,
                                                            stack_st_X509* untrusted,
                                                            std::shared_ptr<const TrustAnchors> anchors);

    ~ServerTrust();
    ServerTrust(const ServerTrust&) = delete;
    ServerTrust& operator=(const ServerTrust&) = delete;

    // The host the request asked for, as in its URL (an IPv6 literal without brackets).
    const std::string& host() const { return host_; }
    // The certificates as the server sent them, its own first.
    std::vector<DER> presentedCertificates() const;

    // `X509_verify_cert` against the anchors, with no host: on success the verified chain
    // (leaf first, the anchor last) as DER; on failure OpenSSL's verify code (X509_V_ERR_…).
    std::expected<std::vector<DER>, int> verifiedChain() const;
    // Whether the leaf is for `name`: `X509_check_ip_asc` for an address literal,
    // `X509_check_host` otherwise (letter case ignored, one trailing dot ignored).
    bool leafMatchesHost(std::string_view name) const;
    // The standard verification: the chain against the anchors, then the leaf for `host()`.
    bool passesStandardEvaluation() const;

    X509* leaf() const { return leaf_; }
    stack_st_X509* untrusted() const { return untrusted_; }
    const std::shared_ptr<const TrustAnchors>& anchors() const { return anchors_; }

private:
    ServerTrust(std::string host, X509* leaf, stack_st_X509* untrusted,
                std::shared_ptr<const TrustAnchors> anchors)
        : host_(std::move(host)), leaf_(leaf), untrusted_(untrusted), anchors_(std::move(anchors)) {}

    std::string host_;
    X509* leaf_;
    stack_st_X509* untrusted_;
    std::shared_ptr<const TrustAnchors> anchors_;
};

}  // namespace platform
