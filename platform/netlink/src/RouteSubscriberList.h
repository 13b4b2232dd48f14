#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/netlink/RouteChanges.h"

namespace platform {
class DispatchQueue;
}

namespace platform::detail {

// The subscribers of one monitor. Each has at most one call queued at a time; changes that
// arrive while it waits are merged into it.
class RouteSubscriberList {
public:
    using Handler = std::function<void(const RouteChanges&)>;

    std::uint64_t add(std::shared_ptr<DispatchQueue> queue, Handler handler);
    void remove(std::uint64_t id);
    bool contains(std::uint64_t id) const;
    void publish(const RouteChanges& changes);

private:
    struct Subscriber {
        std::shared_ptr<DispatchQueue> queue;
        Handler handler;
        std::mutex mutex;
        RouteChanges pending;  // guarded by mutex, as are the two flags
        bool queued = false;
        bool active = true;
    };

    static void deliver(const std::shared_ptr<Subscriber>& subscriber);

    mutable std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Subscriber>> subscribers_;
};

}  // namespace platform::detail
