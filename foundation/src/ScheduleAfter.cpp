/*
 * Chooses between immediate and timed queueing by the sign of the delay, zero counting as
 * immediate; the block moves into exactly one call.
 */
#include "ScheduleAfter.h"

#include <utility>

#include "platform/dispatch/DispatchQueue.h"

namespace bedrune::detail {

void scheduleAfter(const std::shared_ptr<platform::DispatchQueue>& queue, platform::DispatchDuration delay,
                   std::function<void()> block) {
    if (delay <= platform::DispatchDuration::zero()) {
        queue->async(std::move(block));
        return;
    }
    queue->asyncAfter(delay, std::move(block));
}

}  // namespace bedrune::detail
