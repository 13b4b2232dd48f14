#pragma once

#include <string>

namespace conduxa {

// The main application's WireGuard key: the public key in Base64, sent with every WireGuard
// server request. Read at every WireGuard preparation, so it must be cheap and stable.
class PublicKeyProviding {
public:
    virtual ~PublicKeyProviding() = default;

    virtual std::string publicKey() const = 0;
};

}  // namespace conduxa
