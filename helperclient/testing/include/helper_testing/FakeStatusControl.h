#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "helper/HelperControls.h"
#include "tessary/ObserviationHandler.h"
#include "tessary/VPNStatusObserver.h"

namespace helper::testing {

// The helper client's shared tunnel status without a helper: setting it runs the one-shot
// closures of that status in registration order and then tells the observers, as the helper
// client does. Registration is immediate here, so a test decides exactly when a status arrives.
class FakeStatusControl : public virtual VPNStatusControl {
public:
    tessary::VPNStatus vpnStatus() const override;
    void setVPNStatus(tessary::VPNStatus status) override;
    void on(const tessary::VPNStatus& status, std::function<void()> closure) override;
    void indicateStatus() override;
    void addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const tessary::VPNStatusObserver* observer) override;
    void removeAllObservers() override;
    std::uint64_t startsSent() const override;

    // One-shot closures waiting for a status.
    std::size_t pendingClosures(tessary::VPNStatus status) const;
    int removeAllObserversCalls() const;

protected:
    void countStart();

private:
    mutable std::mutex mutex_;
    tessary::VPNStatus status_ = tessary::VPNStatus::disconnected;
    std::map<tessary::VPNStatus, std::vector<std::function<void()>>> closures_;
    int removeAllObserversCalls_ = 0;
    std::uint64_t startsSent_ = 0;
    tessary::ObserviationHandler<tessary::VPNStatusObserver> observers_;
};

}  // namespace helper::testing
