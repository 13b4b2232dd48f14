/*
 * Turns raw reachability flags into a connection state and tells listeners and the notification
 * center when the flags change. A routing event reaches the serial queue, where updateFlags()
 * reads the flags again, store() compares them with the last ones, and announce() passes a
 * difference on, through the notification queue if there is one. connection() answers from the
 * stored flags and reads them itself only while none are stored. A failed read ends the
 * subscription through stopNotifier(), whichever call caused it. The callbacks hold weak
 * references, so a running notifier does not keep the object alive.
 */
#include "bedrune/Reachability.h"

#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "bedrune/NetlinkReachabilityFlagsSource.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/notifications/NotificationCenter.h"

namespace bedrune {

namespace {

// Maps flags to a connection; absent flags count as unavailable, and cellular is not among the
// results. For example, reachable with connectionRequired and connectionOnDemand gives wifi, but
// adding interventionRequired skips the second test and ends in unavailable, because
// connectionRequired is still set.
Reachability::Connection connectionFrom(std::optional<ReachabilityFlags> flags) {
    namespace bits = reachability_flags;
    if (!flags || (*flags & bits::reachable) == 0) {
        return Reachability::Connection::unavailable;
    }
    const bool onTrafficOrDemand = (*flags & (bits::connectionOnTraffic | bits::connectionOnDemand)) != 0;
    // A connection that comes up by itself on traffic or on demand counts as present, even with
    // connectionRequired set, as long as nobody has to step in.
    if (onTrafficOrDemand && (*flags & bits::interventionRequired) == 0) {
        return Reachability::Connection::wifi;
    }
    return (*flags & bits::connectionRequired) == 0 ? Reachability::Connection::wifi
                                                    : Reachability::Connection::unavailable;
}

sockaddr_storage zeroAddress() {
    sockaddr_storage storage{};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Copying the bytes into the larger storage avoids a pointer cast between the two address
    // types; whatever lies past the sockaddr_in stays zero.
    std::memcpy(&storage, &address, sizeof(address));
    return storage;
}

}  // namespace

std::string description(Reachability::Connection connection) {
    switch (connection) {
        case Reachability::Connection::unavailable:
            return "No Connection";
        case Reachability::Connection::wifi:
            return "WiFi";
        case Reachability::Connection::cellular:
            return "Cellular";
    }
    // Reached only by a value outside the enumerators, which the switch, having no default, lets
    // through.
    return "No Connection";
}

std::shared_ptr<Reachability> Reachability::create(
    std::shared_ptr<ReachabilityReference> reachabilityRef,
    std::shared_ptr<platform::DispatchQueue> notificationQueue) {
    return std::make_shared<Reachability>(Private{}, std::move(reachabilityRef),
                                          std::move(notificationQueue));
}

std::expected<std::shared_ptr<Reachability>, ReachabilityError> Reachability::create(
    const std::string& hostname, std::shared_ptr<platform::DispatchQueue> notificationQueue) {
    auto failed = [&](int code) {
        return std::unexpected(
            ReachabilityError(ReachabilityError::FailedToCreateWithHostname{hostname, code}));
    };
    // Checked before the shared source is asked for, so a malformed name gives EINVAL whatever the
    // state of the netlink source.
    if (!isValidHostName(hostname)) {
        return failed(EINVAL);
    }
    auto source = NetlinkReachabilityFlagsSource::shared();
    if (!source) {
        return failed(source.error());
    }
    auto reference = ReachabilityReference::createWithName(hostname, *source);
    if (!reference) {
        return failed(reference.error());
    }
    return create(std::move(*reference), std::move(notificationQueue));
}

std::expected<std::shared_ptr<Reachability>, ReachabilityError> Reachability::create(
    std::shared_ptr<platform::DispatchQueue> notificationQueue) {
    const sockaddr_storage address = zeroAddress();
    auto failed = [&](int code) {
        return std::unexpected(
            ReachabilityError(ReachabilityError::FailedToCreateWithAddress{address, code}));
    };
    auto source = NetlinkReachabilityFlagsSource::shared();
    if (!source) {
        return failed(source.error());
    }
    auto reference = ReachabilityReference::createWithAddress(address, *source);
    if (!reference) {
        return failed(reference.error());
    }
    return create(std::move(*reference), std::move(notificationQueue));
}

Reachability::Reachability(Private, std::shared_ptr<ReachabilityReference> reachabilityRef,
                           std::shared_ptr<platform::DispatchQueue> notificationQueue)
    : reachabilityRef_(std::move(reachabilityRef)),
      reachabilitySerialQueue_(platform::DispatchQueue::serial("Reachability")),
      notificationQueue_(std::move(notificationQueue)),
      notificationCenter_(platform::NotificationCenter::defaultCenter()) {}

// No callback can extend the object's life at this point, since their weak references no longer
// lock; stopping here drops the subscription itself.
Reachability::~Reachability() { stopNotifier(); }

Reachability::Listener Reachability::whenReachable() const { return whenReachable_.get(); }

void Reachability::setWhenReachable(Listener listener) { whenReachable_.set(std::move(listener)); }

Reachability::Listener Reachability::whenUnreachable() const { return whenUnreachable_.get(); }

void Reachability::setWhenUnreachable(Listener listener) { whenUnreachable_.set(std::move(listener)); }

bool Reachability::allowsCellularConnection() const { return allowsCellularConnection_.get(); }

void Reachability::setAllowsCellularConnection(bool allows) { allowsCellularConnection_.set(allows); }

std::shared_ptr<platform::NotificationCenter> Reachability::notificationCenter() const {
    return notificationCenter_.get();
}

void Reachability::setNotificationCenter(std::shared_ptr<platform::NotificationCenter> center) {
    notificationCenter_.set(std::move(center));
}

// Subscribes first and reads second, so a change between the two steps still triggers a callback.
// Calling it while the notifier runs succeeds without doing anything. An error from the first read
// is returned after updateFlags() has already undone the subscription.
std::expected<void, ReachabilityError> Reachability::startNotifier() {
    // Claimed up front, so that a second caller meanwhile cannot subscribe again; every failure
    // below goes through stopNotifier(), which gives the claim back.
    if (notifierRunning_.exchange(true)) {
        return {};
    }
    // A strong capture would form a cycle, as this object owns the token of the subscription that
    // holds the callback.
    auto subscription = reachabilityRef_->subscribe(reachabilitySerialQueue_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            (void)self->updateFlags();
        }
    });
    if (!subscription) {
        stopNotifier();
        return std::unexpected(
            ReachabilityError(ReachabilityError::UnableToSetCallback{subscription.error()}));
    }
    // Must be stored before the first read: if that read fails, stopNotifier() finds the token
    // here and cancels it.
    subscription_.set(std::move(*subscription));
    std::expected<void, ReachabilityError> updated;
    // A listener running on the serial queue may call startNotifier(); a sync from there would
    // wait for itself.
    if (reachabilitySerialQueue_->isCurrent()) {
        updated = updateFlags();
    } else {
        updated = reachabilitySerialQueue_->sync([this] { return updateFlags(); });
    }
    return updated;
}

// May be called repeatedly and without a prior start. The exchange leaves an empty token behind,
// so of two calls only one gets to cancel a given subscription.
void Reachability::stopNotifier() {
    platform::ObserverToken subscription = subscription_.exchange({});
    notifierRunning_.set(false);
    subscription.cancel();
}

// Once flags are stored they are returned without a new read; only updateFlags() replaces them. If
// the first read fails, the flags stay absent and the result is unavailable.
Reachability::Connection Reachability::connection() {
    if (!flags_.get()) {
        readFlagsOnSerialQueue();
    }
    return connectionFrom(flags_.get());
}

bool Reachability::isReachable() { return connection() != Connection::unavailable; }

// Shows the stored flags only and starts no read, unlike connection().
std::string Reachability::description() const {
    const auto flags = flags_.get();
    return flags ? reachabilityFlagsText(*flags) : "unavailable flags";
}

void Reachability::readFlagsOnSerialQueue() {
    // On the serial queue itself a sync would deadlock; the read runs in place there.
    if (reachabilitySerialQueue_->isCurrent()) {
        (void)updateFlags();
    } else {
        reachabilitySerialQueue_->sync([this] { (void)updateFlags(); });
    }
}

// Runs on the serial queue, so that reads and the stores following them do not overlap. On failure
// the previously stored flags are left as they were.
std::expected<void, ReachabilityError> Reachability::updateFlags() {
    auto flags = reachabilityRef_->flags();
    if (!flags) {
        stopNotifier();
        return std::unexpected(ReachabilityError(ReachabilityError::UnableToGetFlags{flags.error()}));
    }
    store(*flags);
    return {};
}

void Reachability::store(ReachabilityFlags flags) {
    const bool changed = flags_.with([&](std::optional<ReachabilityFlags>& stored) {
        // Yields the old value and compares it with the new one. An empty optional differs from
        // every value, so the first successful read also counts as a change, even when the flags
        // are 0.
        return std::exchange(stored, flags) != flags;
    });
    // Announced only after with() has returned, since without a notification queue the
    // announcement runs right here and reads flags_ again.
    if (changed) {
        announce();
    }
}

// Without a notification queue the listeners run synchronously on the queue that read the flags,
// so a slow listener delays later updates.
void Reachability::announce() {
    if (!notificationQueue_) {
        runAnnouncement();
        return;
    }
    notificationQueue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->runAnnouncement();
        }
    });
}

void Reachability::runAnnouncement() {
    auto self = weak_from_this().lock();
    if (!self) {
        return;  // being destroyed
    }
    // Evaluated when the announcement runs, not when the change was seen: after two quick changes,
    // both announcements may report the later state. Flags are stored by now, so no new read
    // starts here.
    const bool reachable = connection() != Connection::unavailable;
    auto listener = reachable ? whenReachable() : whenUnreachable();
    if (listener) {
        // `self` keeps the object alive through the listener and the post, even if the listener
        // drops the last outside reference.
        listener(self);
    }
    if (auto center = notificationCenter()) {
        center->post(std::string(reachabilityChanged), self);
    }
}

}  // namespace bedrune
