/*
 * Builds a DefaultStopwatch whose ticks are the nanoseconds of kClock, so the tick ratio is 1/1.
 */
#include "bedrune/AbsoluteStopwatch.h"

#include "ClockTicks.h"

namespace bedrune {

std::shared_ptr<AbsoluteStopwatch> AbsoluteStopwatch::create() { return std::make_shared<AbsoluteStopwatch>(Private{}); }

AbsoluteStopwatch::AbsoluteStopwatch(Private) : DefaultStopwatch(detail::clockTicks<kClock>, 1, 1) {}

}  // namespace bedrune
