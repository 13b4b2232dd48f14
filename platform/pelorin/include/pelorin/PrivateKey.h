#pragma once

#include <string>

#include "pelorin/BaseKey.h"
#include "pelorin/KeyBytes.h"

namespace pelorin {

// An X25519 private key. It has no stream operator and no description on purpose: its text
// comes only from base64Key(), for the one store that keeps it and the tunnel that needs it.
// Its bytes are wiped when it goes.
class PrivateKey {
public:
    // A new random key, clamped as `wg genkey` clamps it.
    static PrivateKey generate();

    explicit PrivateKey(const BaseKey& key) : bytes_(key.bytes()) {}
    PrivateKey(const PrivateKey&) = default;
    PrivateKey& operator=(const PrivateKey&) = default;
    ~PrivateKey();

    BaseKey publicKey() const;

    std::string base64Key() const;
    const KeyBytes& bytes() const { return bytes_; }

private:
    explicit PrivateKey(const KeyBytes& bytes) : bytes_(bytes) {}

    KeyBytes bytes_;
};

}  // namespace pelorin
