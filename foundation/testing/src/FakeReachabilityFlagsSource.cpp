/*
 * Stands in for a source of network reachability, with answers and change calls under a test's
 * control. Readings return the stored flags or path, or the chosen errno, and are counted;
 * subscriptions are kept in a map until their tokens end them. change() stores new flags and
 * queues a call on each subscriber's queue, and each finished call is counted in turn. One mutex
 * guards all the state, and two condition variables let a test wait for readings or for
 * deliveries.
 */
#include "bedrune_testing/FakeReachabilityFlagsSource.h"

#include <utility>

#include "platform/dispatch/DispatchQueue.h"

namespace bedrune {

std::shared_ptr<FakeReachabilityFlagsSource> FakeReachabilityFlagsSource::create(ReachabilityFlags flags) {
    return std::make_shared<FakeReachabilityFlagsSource>(Private{}, flags);
}

FakeReachabilityFlagsSource::FakeReachabilityFlagsSource(Private, ReachabilityFlags flags) : flags_(flags) {}

// Changes only what later readings give; unlike change(), it calls no subscriber.
void FakeReachabilityFlagsSource::setFlags(ReachabilityFlags flags) {
    std::lock_guard lock(mutex_);
    flags_ = flags;
}

void FakeReachabilityFlagsSource::setPath(ReachabilityPath path) {
    std::lock_guard lock(mutex_);
    path_ = path;
}

void FakeReachabilityFlagsSource::failReadings(std::optional<int> errorNumber) {
    std::lock_guard lock(mutex_);
    readingError_ = errorNumber;
}

void FakeReachabilityFlagsSource::failSubscriptions(std::optional<int> errorNumber) {
    std::lock_guard lock(mutex_);
    subscriptionError_ = errorNumber;
}

std::size_t FakeReachabilityFlagsSource::change(ReachabilityFlags flags) {
    // Copied under the lock and queued after it is released, so the queues are never called with
    // the mutex held. The flags are stored first, so a subscriber that reads them from its call
    // sees these or later ones.
    std::vector<Subscriber> subscribers;
    {
        std::lock_guard lock(mutex_);
        flags_ = flags;
        for (const auto& [id, subscriber] : subscribers_) {
            subscribers.push_back(subscriber);
        }
    }
    // A call queued before its subscription ended still counts as delivered, but does nothing.
    for (const auto& subscriber : subscribers) {
        // Weak, so that a queued call does not itself keep an ended subscription's function alive.
        // The strong reference to the fake keeps the counters there until the call has been
        // counted.
        std::weak_ptr<std::function<void()>> changed = subscriber.changed;
        subscriber.queue->async([changed, self = shared_from_this()] {
            // Holding the function during the call lets it end its own subscription without being
            // destroyed while it runs.
            if (auto call = changed.lock()) {
                (*call)();
            }
            self->delivered();
        });
    }
    return subscribers.size();
}

void FakeReachabilityFlagsSource::delivered() {
    {
        std::lock_guard lock(mutex_);
        ++deliveries_;
        lastDeliveryThread_ = std::this_thread::get_id();
    }
    // Sent after the lock is released, so a woken waiter need not block on it. The count changed
    // under the lock, so no waiter can miss it.
    deliveredCondition_.notify_all();
}

bool FakeReachabilityFlagsSource::waitForDeliveries(std::uint64_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The count is a total since construction: if it is already reached, this returns true at
    // once. To await one more delivery, take deliveries() before the change and wait for that plus
    // one.
    return deliveredCondition_.wait_for(lock, timeout, [&] { return deliveries_ >= count; });
}

std::uint64_t FakeReachabilityFlagsSource::deliveries() const {
    std::lock_guard lock(mutex_);
    return deliveries_;
}

std::thread::id FakeReachabilityFlagsSource::lastDeliveryThread() const {
    std::lock_guard lock(mutex_);
    return lastDeliveryThread_;
}

std::uint64_t FakeReachabilityFlagsSource::readings() const {
    std::lock_guard lock(mutex_);
    return readings_;
}

bool FakeReachabilityFlagsSource::waitForReadings(std::uint64_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return readCondition_.wait_for(lock, timeout, [&] { return readings_ >= count; });
}

std::uint64_t FakeReachabilityFlagsSource::subscriptionsMade() const {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only a successful subscription uses one up: after three successes and a
    // failure nextId_ is 4, giving 3. Ended subscriptions still count.
    return nextId_ - 1;
}

std::size_t FakeReachabilityFlagsSource::activeSubscriptions() const {
    std::lock_guard lock(mutex_);
    return subscribers_.size();
}

std::optional<ReachabilityTarget> FakeReachabilityFlagsSource::lastTarget() const {
    std::lock_guard lock(mutex_);
    return lastTarget_;
}

std::shared_ptr<platform::DispatchQueue> FakeReachabilityFlagsSource::lastSubscriptionQueue() const {
    std::lock_guard lock(mutex_);
    return lastSubscriptionQueue_;
}

std::expected<ReachabilityFlags, int> FakeReachabilityFlagsSource::flags(const ReachabilityTarget& target) {
    std::expected<ReachabilityFlags, int> result;
    {
        std::lock_guard lock(mutex_);
        ++readings_;
        // Recorded for failing readings too, so a test can check the target in either case.
        lastTarget_ = target;
        result = readingError_ ? std::expected<ReachabilityFlags, int>(std::unexpected(*readingError_))
                               : std::expected<ReachabilityFlags, int>(flags_);
    }
    readCondition_.notify_all();
    return result;
}

std::expected<ReachabilityPath, int> FakeReachabilityFlagsSource::path() {
    std::expected<ReachabilityPath, int> result;
    {
        std::lock_guard lock(mutex_);
        // Shares its counter with flags(), so waitForReadings() counts both kinds together.
        ++readings_;
        result = readingError_ ? std::expected<ReachabilityPath, int>(std::unexpected(*readingError_))
                               : std::expected<ReachabilityPath, int>(path_);
    }
    readCondition_.notify_all();
    return result;
}

std::expected<platform::ObserverToken, int> FakeReachabilityFlagsSource::subscribe(
    std::shared_ptr<platform::DispatchQueue> queue, std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    // A refused subscription leaves the id counter and the last queue untouched.
    if (subscriptionError_) {
        return std::unexpected(*subscriptionError_);
    }
    std::uint64_t id = nextId_++;
    // Must come before the emplace below, which moves the queue away.
    lastSubscriptionQueue_ = queue;
    subscribers_.emplace(
        id, Subscriber{std::move(queue), std::make_shared<std::function<void()>>(std::move(changed))});
    // The token holds the source weakly, so one that outlives the source does nothing when it
    // ends.
    return platform::ObserverToken([weak = weak_from_this(), id] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            self->subscribers_.erase(id);
        }
    });
}

}  // namespace bedrune
