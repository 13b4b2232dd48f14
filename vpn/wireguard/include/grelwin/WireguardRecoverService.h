#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "bedrune/Reachability.h"
#include "grelwin/WireguardErrorsCounter.h"
#include "partola/VPNRecoverable.h"
#include "partola/WantedTunnel.h"
#include "platform/base/Guarded.h"
#include "tessary/InterfaceChangeObserver.h"

namespace platform {
class DispatchQueue;
}

namespace grelwin {

// Decides when a WireGuard connection has to be rebuilt, torn down or brought back, and asks its
// delegate (the connection core) to do so. It is fed by the helper's fatal error texts (two
// counters), by changes of the primary interface, and by a reachability probe. Each source is a
// reason with a priority; only a reason above the one in hand starts a recovery. Every decision,
// the counters and the reason live on one serial queue.
//
// It watches the network for the whole run, but acts only for its own tunnel while that tunnel is
// wanted (partola/WantedTunnel.h): the WireGuard back-end's start and stop drive `wanted`, every
// recovery carries the ticket of the start it recovers, and asks nothing once a stop voided it.
// Its own `disconnect` for a lost network keeps the ticket, so that `connect` may follow when the
// network is back; any other stop (the user's, another protocol's start) ends that.
class WireguardRecoverService : public partola::VPNRecoverable,
                                public tessary::InterfaceChangeObserver,
                                public std::enable_shared_from_this<WireguardRecoverService> {
    struct Private {
        explicit Private() = default;
    };

public:
    enum class RecoverReason { empty, sendPackedFailed, handshakeFailed, networkChange, unreachable };

    static constexpr std::string_view kQueueLabel = "WireguardRecoverService";
    static constexpr int kHandshakeLimit = 4;
    static constexpr double kHandshakeWindow = 3 * 60.0;
    static constexpr int kSendLimit = 10;
    static constexpr double kSendWindow = 15.0;
    // How long the network may stay lost before the tunnel is torn down.
    static constexpr std::chrono::seconds kUnreachableGrace{4};

    static int priority(RecoverReason reason);

    // Listens to the probe (when there is one) and starts its notifier. The probe watches a
    // public captive-portal host and reports on the main queue; the main application makes it,
    // the same one the IKEv2 back-end gets. Without one, no loss or return of the network is
    // heard, and a send-failure or network-change recovery asks nothing.
    static std::shared_ptr<WireguardRecoverService> create(
        std::shared_ptr<bedrune::Reachability> reachability, std::shared_ptr<partola::WantedTunnel> wanted);
    WireguardRecoverService(Private, std::shared_ptr<bedrune::Reachability> reachability,
                            std::shared_ptr<partola::WantedTunnel> wanted);

    std::shared_ptr<partola::VPNRecoverDelegate> recoverDelegate() const override;
    void setRecoverDelegate(std::weak_ptr<partola::VPNRecoverDelegate> delegate) override;

    using InterfaceChangeObserver::interfaceDidChange;
    void interfaceDidChange() override;

    // Returns at once; the decision runs on the service's queue.
    void recover(RecoverReason reason);
    // One fatal error text of the helper, counted on the service's queue by the handshake
    // counter and then by the send counter.
    void count(const std::string& text);

    // Read on the service's queue (never call them from it).
    RecoverReason recoverReason() const;
    bool shouldReconnectOnReachable() const;
    WireguardErrorsCounter handshakeCounter() const;
    WireguardErrorsCounter sendPacketCounter() const;

private:
    // These run on the queue.
    void decide(RecoverReason reason);
    void perform(partola::WantedTunnel::Ticket ticket);
    void unreachableGraceEnded(partola::WantedTunnel::Ticket ticket);
    void networkBack();
    void ask(partola::RecoverAction action, partola::WantedTunnel::Ticket ticket);
    bool probeReadsUnavailable() const;

    const std::shared_ptr<bedrune::Reachability> reachability_;
    const std::shared_ptr<platform::DispatchQueue> queue_;
    const std::shared_ptr<partola::WantedTunnel> wanted_;
    platform::Guarded<std::weak_ptr<partola::VPNRecoverDelegate>> recoverDelegate_;

    // Confined to queue_.
    RecoverReason recoverReason_ = RecoverReason::empty;
    bool shouldReconnectOnReachable_ = false;
    // The start whose tunnel the lost network took down.
    partola::WantedTunnel::Ticket reconnectTicket_ = 0;
    WireguardErrorsCounter handshakeCounter_;
    WireguardErrorsCounter sendPacketCounter_;
};

std::string description(WireguardRecoverService::RecoverReason reason);

}  // namespace grelwin
