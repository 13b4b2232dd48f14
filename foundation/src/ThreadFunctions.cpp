#include "bedrune/ThreadFunctions.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "ScheduleAfter.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainLoop.h"

namespace bedrune {
namespace {

// Seconds to nanoseconds without the undefined conversion of an out-of-range double.
platform::DispatchDuration clampedDelay(double seconds) {
    if (std::isnan(seconds) || seconds <= 0) return platform::DispatchDuration::zero();
    const double nanoseconds = seconds * 1e9;
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (nanoseconds >= kLimit) return platform::DispatchDuration::max();
    return platform::DispatchDuration(static_cast<std::int64_t>(nanoseconds));
}

}  // namespace

void ensureMainThread(std::function<void()> block) {
    if (platform::MainLoop::isMainThread()) {
        block();
        return;
    }
    platform::DispatchQueue::main()->async(std::move(block));
}

void inForeground(std::function<void()> block) { ensureMainThread(std::move(block)); }

void inBackground(std::function<void()> block) { platform::DispatchQueue::global()->async(std::move(block)); }

void delayOnMainThread(platform::DispatchDuration interval, std::function<void()> work) {
    detail::scheduleAfter(platform::DispatchQueue::main(), interval, std::move(work));
}

void delay(double seconds, std::function<void()> work) {
    delayOnMainThread(clampedDelay(seconds), std::move(work));
}

}  // namespace bedrune
