/*
 * Ends a signal match by clearing the flag the pump tests before a delivery, then asking the pump
 * to drop the rule; a move passes that duty on.
 */
#include "platform/dbus/DBusMatch.h"

#include <utility>

#include "BusPump.h"

namespace platform {

DBusMatch::DBusMatch(std::weak_ptr<detail::BusPump> pump, std::uint64_t id, std::shared_ptr<std::atomic<bool>> active)
    : pump_(std::move(pump)), id_(id), active_(std::move(active)) {}

DBusMatch::DBusMatch(DBusMatch&& other) noexcept
    : pump_(std::move(other.pump_)), id_(std::exchange(other.id_, 0)), active_(std::move(other.active_)) {}

DBusMatch& DBusMatch::operator=(DBusMatch&& other) noexcept {
    if (this != &other) {
        // The match held so far must end first, or its handler would keep running with no owner to
        // stop it.
        reset();
        pump_ = std::move(other.pump_);
        id_ = std::exchange(other.id_, 0);
        active_ = std::move(other.active_);
    }
    return *this;
}

DBusMatch::~DBusMatch() { reset(); }

void DBusMatch::reset() {
    if (active_) active_->store(false);
    // Id 0 marks an empty or moved-from match; the pump numbers its matches from 1.
    if (auto pump = pump_.lock(); pump && id_ != 0) pump->removeMatch(id_);
    pump_.reset();
    active_.reset();
    id_ = 0;
}

}  // namespace platform
