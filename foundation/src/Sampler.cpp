#include "bedrune/Sampler.h"

#include <utility>

#include "ScheduleAfter.h"
#include "platform/dispatch/DispatchQueue.h"

namespace bedrune {

std::shared_ptr<Sampler> Sampler::create(platform::DispatchDuration delay,
                                         std::shared_ptr<platform::DispatchQueue> queue) {
    return std::make_shared<Sampler>(Private(), delay, std::move(queue));
}

Sampler::Sampler(Private, platform::DispatchDuration delay, std::shared_ptr<platform::DispatchQueue> queue)
    : delay_(delay), queue_(std::move(queue)) {}

void Sampler::sample(std::function<void()> block) {
    std::function<void()> replaced;
    {
        std::lock_guard lock(mutex_);
        if (delaying_) {
            replaced = std::exchange(block_, std::move(block));
            return;  // the replaced block is released outside the lock
        }
        delaying_ = true;
    }
    runAndOpenWindow(std::move(block));
}

void Sampler::runAndOpenWindow(std::function<void()> block) {
    queue_->async(std::move(block));
    detail::scheduleAfter(queue_, delay_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->endWindow();
    });
}

void Sampler::endWindow() {
    std::function<void()> stored;
    {
        std::lock_guard lock(mutex_);
        stored = std::exchange(block_, nullptr);
        // With a block kept, the window never closes in between: a block offered meanwhile by
        // another thread must not run at once ahead of the kept one, nor be replaced by it.
        if (!stored) {
            delaying_ = false;
            return;
        }
    }
    runAndOpenWindow(std::move(stored));
}

}  // namespace bedrune
