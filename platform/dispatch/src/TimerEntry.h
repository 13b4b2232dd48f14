#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/dispatch/DispatchTime.h"

namespace platform {
class DispatchQueue;
}

namespace platform::detail {

struct TimerEntry {
    std::chrono::steady_clock::time_point deadline;  // guarded by the service's mutex
    std::optional<DispatchDuration> interval;
    std::shared_ptr<DispatchQueue> queue;
    std::function<void()> block;
    std::atomic<bool> cancelled{false};
    bool scheduled = false;  // in the service's table; guarded by its mutex
};

}  // namespace platform::detail
