#pragma once

#include <expected>

#include "pelorin/PrivateKey.h"
#include "platform/error/Error.h"

namespace pelorin {

// Hands out the device's WireGuard private key; an error when none could be made.
class PrivateKeyProvidable {
public:
    virtual ~PrivateKeyProvidable() = default;
    virtual std::expected<PrivateKey, platform::Error> privateKey() = 0;
};

}  // namespace pelorin
