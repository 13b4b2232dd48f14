/*
 * Ties a subscription to a movable handle: cancelling it, destroying it or assigning over it
 * removes the id from the list. The list is held weakly, so a handle may outlive it and then has
 * nothing to do.
 */
#include "platform/netlink/RouteSubscription.h"

#include <utility>

#include "RouteSubscriberList.h"

namespace platform {

RouteSubscription::RouteSubscription(std::weak_ptr<detail::RouteSubscriberList> list, std::uint64_t id)
    : list_(std::move(list)), id_(id) {}

// Id 0 marks an empty handle. The list numbers from 1, so the moved-from handle cancels nothing.
RouteSubscription::RouteSubscription(RouteSubscription&& other) noexcept
    : list_(std::move(other.list_)), id_(std::exchange(other.id_, 0)) {}

RouteSubscription& RouteSubscription::operator=(RouteSubscription&& other) noexcept {
    if (this != &other) {
        cancel();
        list_ = std::move(other.list_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

RouteSubscription::~RouteSubscription() { cancel(); }

void RouteSubscription::cancel() {
    if (auto list = list_.lock(); list && id_ != 0) {
        list->remove(id_);
    }
    list_.reset();
    id_ = 0;
}

bool RouteSubscription::isActive() const {
    auto list = list_.lock();
    return list && id_ != 0 && list->contains(id_);
}

}  // namespace platform
