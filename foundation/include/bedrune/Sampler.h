#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/DispatchTime.h"

namespace platform {
class DispatchQueue;
}

namespace bedrune {

// Runs the first block of a burst at once and opens a window of `delay`; of the blocks offered
// while it is open only the latest is kept, and it runs when the window ends, opening the next.
// Blocks run on `queue`; a window that ends after the sampler is gone does nothing.
class Sampler : public std::enable_shared_from_this<Sampler> {
    struct Private {
        explicit Private() = default;
    };

public:
    static std::shared_ptr<Sampler> create(platform::DispatchDuration delay,
                                           std::shared_ptr<platform::DispatchQueue> queue);

    Sampler(Private, platform::DispatchDuration delay, std::shared_ptr<platform::DispatchQueue> queue);
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    platform::DispatchDuration delay() const { return delay_; }

    void sample(std::function<void()> block);

private:
    void runAndOpenWindow(std::function<void()> block);
    void endWindow();

    const platform::DispatchDuration delay_;
    const std::shared_ptr<platform::DispatchQueue> queue_;

    std::mutex mutex_;
    std::function<void()> block_;
    bool delaying_ = false;
};

}  // namespace bedrune
