#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "bedrune/Callbackable.h"
#include "platform/notifications/ObserverToken.h"
#include "platform/systemvpn/SystemVPNManager.h"
#include "tessary/ObserviationHandler.h"
#include "tessary/VPNStatus.h"
#include "tessary/VPNStatusObserver.h"

namespace platform {
class DispatchQueue;
}

namespace partola {

// Watches the status of one system VPN manager's connection and reports it, as a VPN status, to
// its observers and then to the one-shot closures registered for that status (each runs at the
// next report of its status, once). The one-shot registry is serialised on the "VPN Status
// handling queue"; a report takes a status's closures out and runs them in one step, so a closure
// registered meanwhile waits for the next report instead of being lost.
//
// Reports run on the thread that delivers the status notification, or on the caller's thread for
// forceHandle(); observers are called there or on the queue they gave.
class VPNStatusHandler : public bedrune::Callbackable<tessary::VPNStatus>,
                         public std::enable_shared_from_this<VPNStatusHandler> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kQueueLabel = "VPN Status handling queue";

    static std::shared_ptr<VPNStatusHandler> create();

    explicit VPNStatusHandler(Private);
    ~VPNStatusHandler() override;

    // The watched manager, held weakly; none once it has ended.
    std::shared_ptr<platform::SystemVPNManager> manager() const;
    void setManager(const std::shared_ptr<platform::SystemVPNManager>& manager);

    // Watches the status notices of the manager's connection as it is now; without a manager it
    // does nothing. A second call replaces the first registration.
    void startHandling();
    // Ends the watching.
    void stopHandling();
    // Reports the current status at once: disconnected without a manager.
    void forceHandle();

    void addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr);
    void removeObserver(const tessary::VPNStatusObserver* observer);
    void removeAllObservers();

private:
    void report(tessary::VPNStatus status);

    tessary::ObserviationHandler<tessary::VPNStatusObserver> observiationHandler_;
    mutable std::mutex mutex_;
    std::weak_ptr<platform::SystemVPNManager> manager_;  // guarded by mutex_
    platform::ObserverToken registration_;               // guarded by mutex_
};

}  // namespace partola
