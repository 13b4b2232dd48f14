#include "OrderedCallbackQueue.h"

#include "platform/dispatch/DispatchQueue.h"

namespace platform::detail {

std::shared_ptr<OrderedCallbackQueue> OrderedCallbackQueue::create(std::shared_ptr<DispatchQueue> queue) {
    return std::shared_ptr<OrderedCallbackQueue>(new OrderedCallbackQueue(std::move(queue)));
}

void OrderedCallbackQueue::post(std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(block));
        if (draining_) {
            return;
        }
        draining_ = true;
    }
    queue_->async([self = shared_from_this()] { self->drain(); });
}

void OrderedCallbackQueue::drain() {
    while (true) {
        std::function<void()> block;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                draining_ = false;
                return;
            }
            block = std::move(pending_.front());
            pending_.pop_front();
        }
        block();
    }
}

}  // namespace platform::detail
