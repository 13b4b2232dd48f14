#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace partola {

// Who may bring a tunnel back: the one rule of every back-end and of the connection core.
//
// A back-end restarts, reconnects or recovers its tunnel only while the user's last request for
// it was a start and no stop has followed that start. A user's stop cancels every restart still
// pending, in every back-end: a restart queued for later (after a drop, a network loss, a run of
// errors, a wait for the network) checks again when its time comes, and gives up.
//
// The connection core passes each of the user's requests on as the back-end's start() or stop()
// (a change of protocol stops the old back-end), so each back-end keeps one WantedTunnel: start()
// takes a ticket, stop() voids it, and every restart it queues carries the ticket and acts only
// while it holds. The core applies the same rule, with its own WantedTunnel, to the recovery
// requests a back-end sends it (VPNRecoverDelegate).
class WantedTunnel {
public:
    using Ticket = std::uint64_t;

    // The user's start: wanted from now on, under a new ticket.
    Ticket start();
    // The user's stop: no longer wanted; every ticket handed out so far is void.
    void stop();
    // The ticket of the start in force; none before the first start and after a stop.
    std::optional<Ticket> ticket() const;
    // Whether a restart queued under the ticket may still act.
    bool holds(Ticket ticket) const;

    // A recovery that takes the tunnel down to bring it back later (the network is gone) asks for
    // that stop through `ask`. A stop that `ask` causes on this thread before it returns is the
    // recovery's own and keeps the ticket; any other stop is the user's. False, without asking,
    // when the ticket no longer holds.
    bool stopForRecovery(Ticket ticket, const std::function<void()>& ask);

private:
    mutable std::mutex mutex_;
    Ticket last_ = 0;
    bool wanted_ = false;
    // The thread of a recovery's stop request while it runs.
    std::optional<std::thread::id> recovering_;
};

}  // namespace partola
