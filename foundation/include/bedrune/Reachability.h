#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bedrune/ReachabilityError.h"
#include "bedrune/ReachabilityFlags.h"
#include "bedrune/ReachabilityNotifications.h"
#include "bedrune/ReachabilityReference.h"
#include "bedrune/ReachabilityStatusReporter.h"
#include "platform/base/Guarded.h"
#include "platform/notifications/ObserverToken.h"

namespace platform {
class DispatchQueue;
class NotificationCenter;
}  // namespace platform

namespace bedrune {

// Watches one target and tells listeners of every change of its reachability flags: through
// whenReachable / whenUnreachable and the notification reachabilityChanged. Flags change only on
// its serial queue; listeners run on the notification queue when one was given, else there.
class Reachability : public ReachabilityStatusReporter, public std::enable_shared_from_this<Reachability> {
    struct Private {
        explicit Private() = default;
    };

public:
    enum class Connection {
        unavailable,
        // Reachable over a link of any kind, not only Wi-Fi. On Linux the flags come from the
        // routing state (NetlinkReachabilityFlagsSource), which sets Reachable when a route to
        // the target leads through an interface that is up and never sets ConnectionRequired:
        // a wired link, a Wi-Fi link or a tunnel all read as wifi.
        wifi,
        // Never produced: no link of this platform is cellular.
        cellular,
    };
    using Listener = std::function<void(const std::shared_ptr<Reachability>&)>;

    static std::shared_ptr<Reachability> create(
        std::shared_ptr<ReachabilityReference> reachabilityRef,
        std::shared_ptr<platform::DispatchQueue> notificationQueue = nullptr);
    // Watches a host name through the system's routing state.
    static std::expected<std::shared_ptr<Reachability>, ReachabilityError> create(
        const std::string& hostname, std::shared_ptr<platform::DispatchQueue> notificationQueue = nullptr);
    // Watches the zero address: whether the network as a whole can be reached.
    static std::expected<std::shared_ptr<Reachability>, ReachabilityError> create(
        std::shared_ptr<platform::DispatchQueue> notificationQueue = nullptr);

    Reachability(Private, std::shared_ptr<ReachabilityReference> reachabilityRef,
                 std::shared_ptr<platform::DispatchQueue> notificationQueue);
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;
    // Stops the notifier.
    ~Reachability() override;

    Listener whenReachable() const;
    void setWhenReachable(Listener listener);
    Listener whenUnreachable() const;
    void setWhenUnreachable(Listener listener);
    // No connection of this platform is cellular, so it changes nothing.
    bool allowsCellularConnection() const;
    void setAllowsCellularConnection(bool allows);
    std::shared_ptr<platform::NotificationCenter> notificationCenter() const;
    void setNotificationCenter(std::shared_ptr<platform::NotificationCenter> center);

    // Subscribes to changes and reads the flags once; a second call while running does nothing.
    std::expected<void, ReachabilityError> startNotifier();
    void stopNotifier();

    // Reads the flags first when none are known yet.
    Connection connection();
    bool isReachable() override;
    // "unavailable flags" while no flags are known, else their text.
    std::string description() const;

private:
    std::expected<void, ReachabilityError> updateFlags();
    void readFlagsOnSerialQueue();
    void store(ReachabilityFlags flags);
    void announce();
    void runAnnouncement();

    const std::shared_ptr<ReachabilityReference> reachabilityRef_;
    const std::shared_ptr<platform::DispatchQueue> reachabilitySerialQueue_;
    const std::shared_ptr<platform::DispatchQueue> notificationQueue_;

    platform::Guarded<Listener> whenReachable_;
    platform::Guarded<Listener> whenUnreachable_;
    platform::Guarded<bool> allowsCellularConnection_{true};
    platform::Guarded<std::shared_ptr<platform::NotificationCenter>> notificationCenter_;
    platform::Guarded<bool> notifierRunning_{false};
    platform::Guarded<platform::ObserverToken> subscription_;
    // Stored flags and their presence, read and written as one.
    platform::Guarded<std::optional<ReachabilityFlags>> flags_;
};

std::string description(Reachability::Connection connection);

}  // namespace bedrune
