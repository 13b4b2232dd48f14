#include "bedrune/TimerServiceStopwatch.h"

#include <chrono>
#include <cstdint>

#include "platform/dispatch/TimerService.h"

namespace bedrune {
namespace {

// Nanoseconds on the timer service's clock; its epoch, the boot, keeps the count positive.
std::uint64_t timerServiceTicks() {
    const auto sinceEpoch = platform::TimerService::shared().now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count());
}

}  // namespace

std::shared_ptr<TimerServiceStopwatch> TimerServiceStopwatch::create() {
    return std::make_shared<TimerServiceStopwatch>(Private{});
}

TimerServiceStopwatch::TimerServiceStopwatch(Private) : DefaultStopwatch(timerServiceTicks, 1, 1) {}

}  // namespace bedrune
