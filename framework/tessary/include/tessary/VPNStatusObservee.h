#pragma once

#include <memory>

#include "tessary/VPNStatusObserver.h"

namespace platform {
class DispatchQueue;
}

namespace tessary {

// Something whose VPN status can be observed; observers are held weakly and called on the
// queue they gave, or on the reporting thread without one.
class VPNStatusObservee {
public:
    virtual ~VPNStatusObservee() = default;

    virtual void addObserver(std::weak_ptr<VPNStatusObserver> observer,
                             std::shared_ptr<platform::DispatchQueue> queue = nullptr) = 0;
    virtual void removeObserver(const VPNStatusObserver* observer) = 0;
};

}  // namespace tessary
