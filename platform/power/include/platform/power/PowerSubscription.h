#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class PowerEventSource;

// Keeps one handler of a PowerEventSource registered. Dropping it (or reset()) ends the
// handler's calls: none starts afterwards. It never waits for a call that is running.
class PowerSubscription {
public:
    PowerSubscription() = default;
    PowerSubscription(std::weak_ptr<PowerEventSource> source, std::uint64_t id);
    PowerSubscription(PowerSubscription&& other) noexcept;
    PowerSubscription& operator=(PowerSubscription&& other) noexcept;
    PowerSubscription(const PowerSubscription&) = delete;
    PowerSubscription& operator=(const PowerSubscription&) = delete;
    ~PowerSubscription();

    void reset();

private:
    std::weak_ptr<PowerEventSource> source_;
    std::uint64_t id_ = 0;
};

}  // namespace platform
