#pragma once

#include <chrono>
#include <cstdint>

namespace bedrune {

using Date = std::chrono::system_clock::time_point;

// "Now" below is the timer service's wall clock, so a test's virtual clock moves it.

// The start of the date's day in the process's time zone.
Date normalizedDate(Date date);

// Whole units since 1970 UTC, rounded to the nearest, halves away from zero.
std::int64_t millisecondsSince1970(Date date);
std::int64_t secondsSince1970(Date date);

// The date that many milliseconds after 1970 (before it when negative), held within the range
// of Date.
Date dateWithMilliseconds(std::int64_t milliseconds);

// Now minus the date, rounded as above: positive for a past date.
std::int64_t second(Date from);
std::int64_t millisecond(Date from);

}  // namespace bedrune
