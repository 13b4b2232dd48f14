#pragma once

#include <memory>

#include "partola/VPNRecoverDelegate.h"

namespace partola {

// A back-end that can ask its owner for its own recovery. The delegate is held weakly.
class VPNRecoverable {
public:
    virtual ~VPNRecoverable() = default;

    virtual std::shared_ptr<VPNRecoverDelegate> recoverDelegate() const = 0;
    virtual void setRecoverDelegate(std::weak_ptr<VPNRecoverDelegate> delegate) = 0;
};

}  // namespace partola
