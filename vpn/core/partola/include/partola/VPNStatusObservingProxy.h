#pragma once

#include <functional>
#include <memory>

#include "partola/VPNManagerHolder.h"
#include "partola/VPNStatusHandler.h"
#include "tessary/VPNStatusObservable.h"

namespace partola {

// A back-end whose status observation is its status handler's: every operation is forwarded.
class VPNStatusObservingProxy : public virtual tessary::VPNStatusObservable, public virtual VPNManagerHolder {
public:
    // Never null.
    virtual std::shared_ptr<VPNStatusHandler> statusHandler() const = 0;

    void addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const tessary::VPNStatusObserver* observer) override;
    // A one-shot closure in the status handler's registry.
    void on(const tessary::VPNStatus& status, std::function<void()> closure) override;
    // Asks the manager to load its preferences (without waiting for them), and reports the status
    // as it is now.
    void indicateStatus() override;
    void removeAllObservers() override;
};

}  // namespace partola
