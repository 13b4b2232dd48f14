#pragma once

#include "partola/RecoverAction.h"

namespace partola {

class VPNRecoverable;

// The owner a back-end asks to connect, disconnect or reconnect after it found its tunnel broken.
// A back-end asks only while its tunnel is wanted, and the owner acts only while the user's last
// request was a start of that back-end (the rule in WantedTunnel.h).
class VPNRecoverDelegate {
public:
    virtual ~VPNRecoverDelegate() = default;

    virtual void vpnRecoverable(VPNRecoverable& recoverable, RecoverAction whantsPerform) = 0;
};

}  // namespace partola
