#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bedrune/Loggable.h"
#include "nevari/DNSInjectable.h"
#include "nevari/ServersIterator.h"
#include "partola/VPNBackend.h"
#include "partola/VPNManagerConnectable.h"
#include "partola/VPNPreferenceSetupable.h"
#include "partola/VPNStatusHandler.h"
#include "partola/VPNStatusObservingProxy.h"
#include "partola/WantedTunnel.h"
#include "tessary/ObserviationHandler.h"
#include "tessary/VPNStatus.h"
#include "tessary/VPNStatusObserver.h"

namespace bedrune {
class Reachability;
}
namespace platform {
class DispatchQueue;
class PowerEventSource;
}  // namespace platform
namespace tessary {
class Sandman;
}

namespace nevari {

// Why the next `disconnected` status comes, which decides whether the tunnel is brought back.
enum class DisconnectReason {
    none,              // it was up and nobody asked it down: reconnect
    stopped,           // asked down, or no address left: stay down
    unreachable,       // the network went away: wait for it
    connectionFailed,  // the configured address did not come up: try the next one
};

std::string description(DisconnectReason reason);

// The IKEv2 back-end: drives the system VPN manager, tries the server's addresses one after
// another, reconnects after an unexpected drop, follows the network's loss and return and checks
// the tunnel after the computer wakes; with guard DNS asked for, it has the helper program force
// the server's DNS once the tunnel is up.
//
// Its own state (the reason, the wake check flag, the iterator, server, preferences and failure
// handler) is guarded by one mutex; nothing is called out under it.
class IKEv2Manager : public partola::VPNBackend,
                     public partola::VPNManagerConnectable,
                     public partola::VPNPreferenceSetupable<IKEv2Manager>,
                     public partola::VPNStatusObservingProxy,
                     public tessary::VPNStatusObserver,
                     public bedrune::Loggable<IKEv2Manager>,
                     public std::enable_shared_from_this<IKEv2Manager> {
    struct Private {
        explicit Private() = default;
    };

public:
    static constexpr std::string_view kTypeName = "IKEv2Manager";
    static constexpr std::string_view kValidationQueueLabel = "IKEv2 Validate Connection";

    // What the back-end stands on: the system VPN manager (none: the process's shared one), a probe
    // of the captive-portal host, which the main application makes (none when it could not be
    // made: network watching is then off), and the sleep and wake source (none: the process's).
    struct Surroundings {
        std::shared_ptr<platform::SystemVPNManager> manager = nullptr;
        std::shared_ptr<bedrune::Reachability> reachability = nullptr;
        // None: the process's own.
        std::shared_ptr<platform::PowerEventSource> powerEvents = nullptr;
        // Where tunnel starts wait for the service's answer. None: the global pool.
        std::shared_ptr<platform::DispatchQueue> tunnelStarts = nullptr;
    };

    // The access group is kept and not read.
    static std::shared_ptr<IKEv2Manager> create(std::shared_ptr<DNSInjectable> dnsInjector, std::string accessGroup,
                                                Surroundings surroundings);

    IKEv2Manager(Private, std::shared_ptr<DNSInjectable> dnsInjector, std::string accessGroup,
                 Surroundings surroundings);

    std::shared_ptr<platform::SystemVPNManager> manager() const override { return manager_; }
    std::shared_ptr<partola::VPNStatusHandler> statusHandler() const override { return statusHandler_; }

    // False, with the status told again, while the tunnel is connected or connecting.
    bool start() override;
    void stop(std::function<void()> completion) override;

    std::optional<partola::VPNServerInfo> server() const override;
    // Also to the same value, a server starts the address list over; none keeps the old list.
    void setServer(std::optional<partola::VPNServerInfo> server) override;
    partola::VPNPreferences preferences() const override;
    void setPreferences(partola::VPNPreferences preferences) override;
    FailHandler onFailHandler() const override;
    void setOnFailHandler(FailHandler handler) override;

    // Its observers hear the connection's statuses from its own list: the one that ends no attempt
    // (see vpnStatusDidChange) is not theirs.
    void addObserver(std::weak_ptr<tessary::VPNStatusObserver> observer,
                     std::shared_ptr<platform::DispatchQueue> queue = nullptr) override;
    void removeObserver(const tessary::VPNStatusObserver* observer) override;
    void removeAllObservers() override;

    void vpnStatusDidChange(tessary::VPNStatus status) override;

    DisconnectReason disconnectReason() const;
    const std::string& accessGroup() const { return accessGroup_; }

private:
    void setUp();
    bool connect();
    bool prepare(partola::WantedTunnel::Ticket ticket);
    void apply(partola::WantedTunnel::Ticket ticket);
    void startTunnel(partola::WantedTunnel::Ticket ticket);
    void disconnect(std::function<void()> completion);
    void injectDNS();
    void resetIterator();
    void setReason(DisconnectReason reason);

    // Network loss and return, sleep and wake.
    void networkLost();
    void networkBack();
    void goingToSleep();
    void wokeUp();
    void validateConnection();

    const std::shared_ptr<platform::SystemVPNManager> manager_;
    const std::shared_ptr<partola::VPNStatusHandler> statusHandler_;
    const std::shared_ptr<bedrune::Reachability> reachability_;
    const std::shared_ptr<platform::PowerEventSource> powerEvents_;
    const std::shared_ptr<platform::DispatchQueue> validationQueue_;
    const std::shared_ptr<platform::DispatchQueue> tunnelStarts_;
    const std::shared_ptr<DNSInjectable> dnsInjector_;
    const std::string accessGroup_;
    std::shared_ptr<tessary::Sandman> sandman_;
    // Every connect sequence, the first and each reconnect, runs under the start's ticket.
    partola::WantedTunnel wanted_;
    tessary::ObserviationHandler<tessary::VPNStatusObserver> observers_;

    mutable std::mutex mutex_;
    ServersIterator serversIterator_{std::vector<std::string>{}};
    DisconnectReason disconnectReason_ = DisconnectReason::stopped;
    bool shouldValidateConnection_ = false;
    partola::VPNPreferences preferences_{false};
    FailHandler onFailHandler_;
    std::optional<partola::VPNServerInfo> server_;
    // The status heard last (at first, the connection's own): a disconnected status that follows
    // invalid ends no attempt.
    tessary::VPNStatus lastStatus_ = tessary::VPNStatus::invalid;
};

}  // namespace nevari
