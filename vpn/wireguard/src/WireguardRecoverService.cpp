/*
 * Collects signs of trouble from error texts, interface changes and the reachability probe, and
 * turns them into reconnect, disconnect or connect requests to the delegate. A reason enters
 * through recover, is weighed in decide against the one in hand and is acted on in perform, all on
 * one serial queue, which is what guards the reason, the counters and the reconnect flag. Losing
 * the network takes a longer path: a grace period, a disconnect, and a connect once networkBack
 * runs. Each request passes through ask, which drops it when its ticket no longer holds.
 */
#include "grelwin/WireguardRecoverService.h"

#include "platform/dispatch/DispatchQueue.h"
#include "tessary/ReachabilityWaiter.h"

namespace grelwin {

using RecoverReason = WireguardRecoverService::RecoverReason;
using partola::RecoverAction;

// Only the order matters, as decide compares with "greater than". With unreachable (2) in hand, a
// handshake failure (1) and a network change (2) are both dropped.
int WireguardRecoverService::priority(RecoverReason reason) {
    switch (reason) {
        case RecoverReason::empty:
            return 0;
        case RecoverReason::sendPackedFailed:
        case RecoverReason::handshakeFailed:
            return 1;
        case RecoverReason::networkChange:
        case RecoverReason::unreachable:
            return 2;
    }
    return 0;
}

std::string description(RecoverReason reason) {
    switch (reason) {
        case RecoverReason::empty:
            return "empty";
        case RecoverReason::sendPackedFailed:
            return "sendPackedFailed";
        case RecoverReason::handshakeFailed:
            return "handshakeFailed";
        case RecoverReason::networkChange:
            return "networkChange";
        case RecoverReason::unreachable:
            return "unreachable";
    }
    return {};
}

std::shared_ptr<WireguardRecoverService> WireguardRecoverService::create(
    std::shared_ptr<bedrune::Reachability> reachability, std::shared_ptr<partola::WantedTunnel> wanted) {
    auto service =
        std::make_shared<WireguardRecoverService>(Private(), std::move(reachability), std::move(wanted));
    // The counters and the probe store these closures; a strong pointer in the counters, which the
    // service owns, would keep the service alive for ever.
    const std::weak_ptr<WireguardRecoverService> weak = service;
    service->handshakeCounter_ = {
        .limit = kHandshakeLimit,
        .error = WireguardErrorsCounter::WireguardToolError::handshakeFailed,
        .action = [weak] { if (const auto self = weak.lock()) self->recover(RecoverReason::handshakeFailed); },
        .counter = 0,
        .errorTTL = kHandshakeWindow,
        .stopwatch = nullptr,
    };
    service->sendPacketCounter_ = {
        .limit = kSendLimit,
        .error = WireguardErrorsCounter::WireguardToolError::sendFailed,
        .action = [weak] { if (const auto self = weak.lock()) self->recover(RecoverReason::sendPackedFailed); },
        .counter = 0,
        .errorTTL = kSendWindow,
        .stopwatch = nullptr,
    };
    // Both handlers are set before the notifier starts, so its first report already finds them.
    // The reachable one hops to the service's queue because networkBack touches state confined to
    // it; recover makes that hop itself.
    if (const auto& probe = service->reachability_) {
        probe->setWhenReachable([weak](const auto&) {
            if (const auto self = weak.lock()) self->queue_->async([weak] {
                if (const auto self = weak.lock()) self->networkBack();
            });
        });
        probe->setWhenUnreachable([weak](const auto&) {
            if (const auto self = weak.lock()) self->recover(RecoverReason::unreachable);
        });
        static_cast<void>(probe->startNotifier());
    }
    return service;
}

WireguardRecoverService::WireguardRecoverService(Private, std::shared_ptr<bedrune::Reachability> reachability,
                                                 std::shared_ptr<partola::WantedTunnel> wanted)
    : reachability_(std::move(reachability)),
      queue_(platform::DispatchQueue::serial(std::string(kQueueLabel))),
      wanted_(std::move(wanted)) {}

std::shared_ptr<partola::VPNRecoverDelegate> WireguardRecoverService::recoverDelegate() const {
    return recoverDelegate_.get().lock();
}

void WireguardRecoverService::setRecoverDelegate(std::weak_ptr<partola::VPNRecoverDelegate> delegate) {
    recoverDelegate_.set(std::move(delegate));
}

void WireguardRecoverService::interfaceDidChange() { recover(RecoverReason::networkChange); }

void WireguardRecoverService::recover(RecoverReason reason) {
    queue_->asyncBarrier([weak = weak_from_this(), reason] {
        if (const auto self = weak.lock()) self->decide(reason);
    });
}

void WireguardRecoverService::count(const std::string& text) {
    // The text is captured by value, since the caller's string may be gone when the block runs.
    queue_->async([weak = weak_from_this(), text] {
        const auto self = weak.lock();
        if (!self) return;
        self->handshakeCounter_.count(text);
        self->sendPacketCounter_.count(text);
    });
}

RecoverReason WireguardRecoverService::recoverReason() const {
    return queue_->sync([this] { return recoverReason_; });
}

bool WireguardRecoverService::shouldReconnectOnReachable() const {
    return queue_->sync([this] { return shouldReconnectOnReachable_; });
}

WireguardErrorsCounter WireguardRecoverService::handshakeCounter() const {
    // The copy is a snapshot of the count and limits, but its stopwatch pointer is shared with the
    // live counter.
    return queue_->sync([this] { return handshakeCounter_; });
}

WireguardErrorsCounter WireguardRecoverService::sendPacketCounter() const {
    return queue_->sync([this] { return sendPacketCounter_; });
}

// An equal priority never replaces the reason in hand, so requests of one kind do not pile up.
// While the tunnel is not wanted nothing is in hand: the network and the errors of a tunnel
// nobody runs are no reason.
void WireguardRecoverService::decide(RecoverReason reason) {
    // The ticket is taken once and carried through the whole recovery, so a wait or grace period
    // that outlasts this start cannot act on a later one.
    const auto ticket = wanted_->ticket();
    if (!ticket) return;
    const RecoverReason old = recoverReason_;
    if (priority(reason) > priority(old)) recoverReason_ = reason;
    // Unchanged means the new reason did not outrank the old one, whose recovery is still under
    // way.
    if (recoverReason_ == old) return;
    perform(*ticket);
}

void WireguardRecoverService::perform(partola::WantedTunnel::Ticket ticket) {
    switch (recoverReason_) {
        case RecoverReason::empty:
            break;
        case RecoverReason::handshakeFailed:
            // Asks without reading the probe, unlike the two reasons below. The reason is cleared
            // right after, so the next full count of handshake failures can ask again.
            ask(RecoverAction::reconnect, ticket);
            recoverReason_ = RecoverReason::empty;
            break;
        case RecoverReason::sendPackedFailed:
        case RecoverReason::networkChange:
            // Blocks this queue for up to about two seconds; requests wait behind it.
            tessary::ReachabilityWaiter::wait(4, 500);
            recoverReason_ = RecoverReason::empty;
            // Deliberately "still unavailable", not "reachable again": with the network back the
            // tunnel is left to recover by itself.
            if (reachability_ && reachability_->connection() == bedrune::Reachability::Connection::unavailable) {
                ask(RecoverAction::reconnect, ticket);
            }
            break;
        case RecoverReason::unreachable:
            // The reason stays in hand during the grace period, which keeps other reasons from
            // starting a recovery. The queue is not blocked meanwhile, so networkBack can still
            // run and clear it.
            queue_->asyncAfter(kUnreachableGrace, [weak = weak_from_this(), ticket] {
                if (const auto self = weak.lock()) self->unreachableGraceEnded(ticket);
            });
            break;
    }
    // Failures counted before this recovery must not add to those after it. Texts that queued up
    // behind the wait above are counted from zero.
    handshakeCounter_.reset();
    sendPacketCounter_.reset();
}

// The disconnect is the recovery's own stop: the ticket survives it, and the network's return
// brings the tunnel back unless somebody stopped or started it meanwhile.
void WireguardRecoverService::unreachableGraceEnded(partola::WantedTunnel::Ticket ticket) {
    recoverReason_ = RecoverReason::empty;
    // The delayed block is not cancelled when the network returns, so the probe is read again
    // here; a loss shorter than the grace period ends without a disconnect.
    if (!probeReadsUnavailable()) return;
    const bool wanted =
        wanted_->stopForRecovery(ticket, [this, ticket] { ask(RecoverAction::disconnect, ticket); });
    if (!wanted) return;
    // Set on the same queue that runs networkBack, so a return of the network reported during the
    // disconnect is handled after this and finds the flag and ticket.
    shouldReconnectOnReachable_ = true;
    reconnectTicket_ = ticket;
}

void WireguardRecoverService::networkBack() {
    if (shouldReconnectOnReachable_) {
        // Cleared before asking, so one disconnect leads to at most one connect, even if the probe
        // reports the network back twice. A ticket voided meanwhile makes ask drop the request,
        // and the flag stays cleared.
        shouldReconnectOnReachable_ = false;
        ask(RecoverAction::connect, reconnectTicket_);
    }
    recoverReason_ = RecoverReason::empty;
}

void WireguardRecoverService::ask(RecoverAction action, partola::WantedTunnel::Ticket ticket) {
    // Checked at the moment of asking, because a stop may have come during the wait, the grace
    // period or the time the network was away.
    if (!wanted_->holds(ticket)) return;
    if (const auto delegate = recoverDelegate()) delegate->vpnRecoverable(*this, action);
}

bool WireguardRecoverService::probeReadsUnavailable() const {
    // Without a probe the network counts as lost, so an unreachable reason passed to recover leads
    // to the disconnect once the grace period ends.
    return !reachability_ || reachability_->connection() == bedrune::Reachability::Connection::unavailable;
}

}  // namespace grelwin
