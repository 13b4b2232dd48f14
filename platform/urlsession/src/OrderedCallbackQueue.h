#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class DispatchQueue;

namespace detail {

// Runs blocks one after another, in the order posted, on a queue of any kind: a session's
// delegate callbacks keep their order even on a concurrent queue.
class OrderedCallbackQueue : public std::enable_shared_from_this<OrderedCallbackQueue> {
public:
    static std::shared_ptr<OrderedCallbackQueue> create(std::shared_ptr<DispatchQueue> queue);

    void post(std::function<void()> block);

private:
    explicit OrderedCallbackQueue(std::shared_ptr<DispatchQueue> queue) : queue_(std::move(queue)) {}
    void drain();

    const std::shared_ptr<DispatchQueue> queue_;
    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    bool draining_ = false;
};

}  // namespace detail
}  // namespace platform
