#pragma once

#include <optional>
#include <string>

#include "partola/VPNConnectable.h"
#include "partola/VPNManagerCondition.h"

namespace partola {

// The address default of a tunnel on a system VPN manager.
class VPNManagerConnectable : public virtual VPNConnectable, public virtual VPNManagerCondition {
public:
    // The first non-empty of: the configuration's server address, the server's first address,
    // the server's endpoint; resolved to an address when the resolver knows it (blocking the
    // caller), given as it is otherwise; none when all are missing or empty.
    std::optional<std::string> currentAddress() const override;
};

}  // namespace partola
