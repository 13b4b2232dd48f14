#pragma once

#include <cstdint>
#include <memory>

namespace platform {

namespace detail {
class RouteSubscriberList;
}

// A registration with a RouteMonitor. Cancelling it, or dropping it, stops further calls of its
// handler; a handler already running on its queue finishes.
class RouteSubscription {
public:
    RouteSubscription() = default;
    RouteSubscription(std::weak_ptr<detail::RouteSubscriberList> list, std::uint64_t id);
    RouteSubscription(RouteSubscription&& other) noexcept;
    RouteSubscription& operator=(RouteSubscription&& other) noexcept;
    RouteSubscription(const RouteSubscription&) = delete;
    RouteSubscription& operator=(const RouteSubscription&) = delete;
    ~RouteSubscription();

    void cancel();
    bool isActive() const;

private:
    std::weak_ptr<detail::RouteSubscriberList> list_;
    std::uint64_t id_ = 0;
};

}  // namespace platform
