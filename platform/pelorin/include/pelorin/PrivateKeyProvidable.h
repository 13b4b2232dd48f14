#pragma once

#include "pelorin/PrivateKey.h"

namespace pelorin {

// Hands out the device's WireGuard private key.
class PrivateKeyProvidable {
public:
    virtual ~PrivateKeyProvidable() = default;
    virtual PrivateKey privateKey() = 0;
};

}  // namespace pelorin
