/*
 * Remembers whether a tunnel is wanted and numbers the starts, so that delayed work holding a
 * ticket can tell whether it still belongs to the latest start.
 */
#include "partola/WantedTunnel.h"

namespace partola {

WantedTunnel::Ticket WantedTunnel::start() {
    std::lock_guard lock(mutex_);
    wanted_ = true;
    return ++last_;
}

void WantedTunnel::stop() {
    std::lock_guard lock(mutex_);
    // A stop made by the thread running stopForRecovery()'s callback leaves the wish in place; a
    // stop from another thread still clears it.
    if (recovering_ == std::this_thread::get_id()) return;
    wanted_ = false;
}

std::optional<WantedTunnel::Ticket> WantedTunnel::ticket() const {
    std::lock_guard lock(mutex_);
    if (!wanted_) return std::nullopt;
    return last_;
}

bool WantedTunnel::holds(Ticket ticket) const {
    std::lock_guard lock(mutex_);
    // A newer start outdates older tickets: once n + 1 is issued, n no longer holds.
    return wanted_ && last_ == ticket;
}

bool WantedTunnel::stopForRecovery(Ticket ticket, const std::function<void()>& ask) {
    {
        std::lock_guard lock(mutex_);
        if (!wanted_ || last_ != ticket) return false;
        recovering_ = std::this_thread::get_id();
    }
    // Runs with the mutex released, because the callback may call stop(), which locks it too.
    ask();
    std::lock_guard lock(mutex_);
    recovering_.reset();
    return true;
}

}  // namespace partola
