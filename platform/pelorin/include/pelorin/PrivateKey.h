#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "pelorin/BaseKey.h"
#include "pelorin/KeyBytes.h"
#include "platform/error/Error.h"

namespace pelorin {

// The domain of the errors of key making; OpenSSL's own reason is the description.
inline constexpr std::string_view kKeyErrorDomain = "PelorinKeyError";
enum class KeyErrorCode : std::int64_t { randomSourceFailed = 1, publicKeyFailed = 2 };

// An X25519 private key. It has no stream operator and no description on purpose: its text
// comes only from base64Key(), for the one store that keeps it and the tunnel that needs it.
// Its bytes are wiped when it goes.
class PrivateKey {
public:
    // A new random key, clamped as `wg genkey` clamps it; an error when the random source fails.
    static std::expected<PrivateKey, platform::Error> generate();

    explicit PrivateKey(const BaseKey& key) : bytes_(key.bytes()) {}
    PrivateKey(const PrivateKey&) = default;
    PrivateKey& operator=(const PrivateKey&) = default;
    ~PrivateKey();

    // An error only when OpenSSL cannot do its part (out of memory).
    std::expected<BaseKey, platform::Error> publicKey() const;

    std::string base64Key() const;
    const KeyBytes& bytes() const { return bytes_; }

private:
    explicit PrivateKey(const KeyBytes& bytes) : bytes_(bytes) {}

    KeyBytes bytes_;
};

}  // namespace pelorin
