#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pelorin/KeyBytes.h"

namespace pelorin {

// A WireGuard key in the form the WireGuard tools read and print: 32 bytes, as canonical padded
// Base64 of 44 characters. It may carry a private key on its way into a PrivateKey, so its
// bytes are wiped when it goes.
class BaseKey {
public:
    explicit BaseKey(const KeyBytes& bytes) : bytes_(bytes) {}
    BaseKey(const BaseKey&) = default;
    BaseKey& operator=(const BaseKey&) = default;
    ~BaseKey();

    // None unless the text is exactly the canonical Base64 of 32 bytes.
    static std::optional<BaseKey> fromBase64(std::string_view text);

    std::string base64Key() const;
    const KeyBytes& bytes() const { return bytes_; }

    bool operator==(const BaseKey& other) const { return bytes_ == other.bytes_; }

private:
    KeyBytes bytes_;
};

}  // namespace pelorin
