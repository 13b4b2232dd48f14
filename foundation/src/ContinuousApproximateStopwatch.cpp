/*
 * A DefaultStopwatch over kClock; clockTicks already returns nanoseconds, so numerator and
 * denominator are both 1 here.
 */
#include "bedrune/ContinuousApproximateStopwatch.h"

#include "ClockTicks.h"

namespace bedrune {

std::shared_ptr<ContinuousApproximateStopwatch> ContinuousApproximateStopwatch::create() { return std::make_shared<ContinuousApproximateStopwatch>(Private{}); }

ContinuousApproximateStopwatch::ContinuousApproximateStopwatch(Private) : DefaultStopwatch(detail::clockTicks<kClock>, 1, 1) {}

}  // namespace bedrune
