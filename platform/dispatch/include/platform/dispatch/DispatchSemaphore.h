#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/dispatch/DispatchTime.h"

namespace platform {

// A counting semaphore whose waits let the pool grow, like every wait of this layer.
class DispatchSemaphore {
    struct Private {
        explicit Private() = default;
    };

public:
    // A negative value is a fatal stop.
    static std::shared_ptr<DispatchSemaphore> create(long value);

    DispatchSemaphore(Private, long value);

    void signal();
    DispatchWaitResult wait(DispatchDuration timeout);
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    long value_;
};

}  // namespace platform
