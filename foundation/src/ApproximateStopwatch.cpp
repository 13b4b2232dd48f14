/*
 * Sets up DefaultStopwatch with the nanosecond reading of this type's kClock, which needs no
 * scaling: ratio 1/1.
 */
#include "bedrune/ApproximateStopwatch.h"

#include "ClockTicks.h"

namespace bedrune {

std::shared_ptr<ApproximateStopwatch> ApproximateStopwatch::create() { return std::make_shared<ApproximateStopwatch>(Private{}); }

ApproximateStopwatch::ApproximateStopwatch(Private) : DefaultStopwatch(detail::clockTicks<kClock>, 1, 1) {}

}  // namespace bedrune
