#pragma once

#include <functional>
#include <memory>

#include "platform/dispatch/DispatchTime.h"

namespace platform {
class DispatchQueue;
}

namespace bedrune::detail {

// Queues the block after the delay through the timer service; a delay that is not positive
// queues it at once, since a deadline of "now" is due now even on a virtual clock that stands.
void scheduleAfter(const std::shared_ptr<platform::DispatchQueue>& queue, platform::DispatchDuration delay,
                   std::function<void()> block);

}  // namespace bedrune::detail
