#pragma once

#include <memory>

namespace platform {

namespace detail {
struct TimerEntry;
}

// Owns a scheduled timer: dropping it or cancel() cancels the timer, and a firing already
// queued but not yet run is skipped.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<detail::TimerEntry> entry);
    TimerHandle(TimerHandle&& other) noexcept = default;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle();

    void cancel();

private:
    std::shared_ptr<detail::TimerEntry> entry_;
};

}  // namespace platform
