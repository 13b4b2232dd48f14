#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bedrune/ReachabilityFlagsSource.h"

namespace bedrune {

// Flags and a path chosen by a test, and changes delivered when the test says so. Readings and
// subscriptions can be made to fail with a chosen errno; everything is counted.
class FakeReachabilityFlagsSource : public ReachabilityFlagsSource,
                                    public std::enable_shared_from_this<FakeReachabilityFlagsSource> {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<FakeReachabilityFlagsSource> create(ReachabilityFlags flags = 0);
    explicit FakeReachabilityFlagsSource(Private, ReachabilityFlags flags);

    // What readings give from now on.
    void setFlags(ReachabilityFlags flags);
    void setPath(ReachabilityPath path);
    // Readings fail with this errno until called again with nothing.
    void failReadings(std::optional<int> errorNumber);
    void failSubscriptions(std::optional<int> errorNumber);
    // Sets the flags and queues one change call for every subscriber, as a routing change would;
    // returns how many calls it queued.
    std::size_t change(ReachabilityFlags flags);
    // Waits until this many change calls have returned in total; false on time-out.
    bool waitForDeliveries(std::uint64_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Change calls that have returned, and the thread of the last one.
    std::uint64_t deliveries() const;
    std::thread::id lastDeliveryThread() const;
    // Readings of flags and of the path, failed ones included.
    std::uint64_t readings() const;
    // Waits until this many readings were made in total; false on time-out.
    bool waitForReadings(std::uint64_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::uint64_t subscriptionsMade() const;
    std::size_t activeSubscriptions() const;
    std::optional<ReachabilityTarget> lastTarget() const;
    // The queue the latest subscription asked to be called on.
    std::shared_ptr<platform::DispatchQueue> lastSubscriptionQueue() const;

    std::expected<ReachabilityFlags, int> flags(const ReachabilityTarget& target) override;
    std::expected<ReachabilityPath, int> path() override;
    std::expected<platform::ObserverToken, int> subscribe(std::shared_ptr<platform::DispatchQueue> queue,
                                                          std::function<void()> changed) override;

private:
    struct Subscriber {
        std::shared_ptr<platform::DispatchQueue> queue;
        std::shared_ptr<std::function<void()>> changed;
    };

    void delivered();

    mutable std::mutex mutex_;
    std::condition_variable deliveredCondition_;
    std::condition_variable readCondition_;
    ReachabilityFlags flags_;
    ReachabilityPath path_;
    std::optional<int> readingError_;
    std::optional<int> subscriptionError_;
    std::map<std::uint64_t, Subscriber> subscribers_;
    std::uint64_t nextId_ = 1;
    std::uint64_t readings_ = 0;
    std::uint64_t deliveries_ = 0;
    std::thread::id lastDeliveryThread_;
    std::optional<ReachabilityTarget> lastTarget_;
    std::shared_ptr<platform::DispatchQueue> lastSubscriptionQueue_;
};

}  // namespace bedrune
