#pragma once

#include <openssl/types.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/error/Error.h"

namespace platform {

// The certificates a session trusts as roots: an OpenSSL store loaded once from a PEM bundle.
class TrustAnchors {
public:
    // The bundle libcurl itself uses (the system's CA certificates).
    static std::expected<std::shared_ptr<const TrustAnchors>, Error> system();
    // A PEM file holding one or more certificates.
    static std::expected<std::shared_ptr<const TrustAnchors>, Error> fromFile(const std::string& pemPath);

    ~TrustAnchors();
    TrustAnchors(const TrustAnchors&) = delete;
    TrustAnchors& operator=(const TrustAnchors&) = delete;

    // Owned by this object; safe for concurrent verifications.
    X509_STORE* store() const { return store_; }

private:
    explicit TrustAnchors(X509_STORE* store) : store_(store) {}

    X509_STORE* store_;
};

}  // namespace platform
