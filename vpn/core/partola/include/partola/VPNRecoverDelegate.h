#pragma once

#include "partola/RecoverAction.h"

namespace partola {

class VPNRecoverable;

// The owner a back-end asks to connect, disconnect or reconnect after it found its tunnel broken.
class VPNRecoverDelegate {
public:
    virtual ~VPNRecoverDelegate() = default;

    virtual void vpnRecoverable(VPNRecoverable& recoverable, RecoverAction whantsPerform) = 0;
};

}  // namespace partola
