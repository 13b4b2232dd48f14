/*
 * Supplies DefaultStopwatch with kClock's reading in nanoseconds, which the ratio 1/1 leaves as it
 * is.
 */
#include "bedrune/ContinuousStopwatch.h"

#include "ClockTicks.h"

namespace bedrune {

std::shared_ptr<ContinuousStopwatch> ContinuousStopwatch::create() { return std::make_shared<ContinuousStopwatch>(Private{}); }

ContinuousStopwatch::ContinuousStopwatch(Private) : DefaultStopwatch(detail::clockTicks<kClock>, 1, 1) {}

}  // namespace bedrune
