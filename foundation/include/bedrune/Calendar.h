#pragma once

#include <cstdint>

#include "bedrune/DateExtensions.h"

namespace bedrune {

// Day arithmetic of the Gregorian calendar in the process's time zone (TZ), the one calendar
// of this platform. "Now" is the timer service's wall clock.
class Calendar {
public:
    enum class Component { year, month, weekOfYear, day, hour, minute, second };

    // Days from the start of the date's day to the start of today: 0 today, 1 yesterday,
    // negative for a future day.
    static std::int64_t daysElapsedSinceDate(Date date);
    // Whole units of the component from the moment (seconds since 1970) to now; negative when
    // the moment lies ahead.
    static std::int64_t timeElapsedSinceTimestamp(std::int64_t timestamp, Component component);
    static bool isDay(Date date, Date sameAs);
    static bool isToday(Date date);
    // The date's day of the year (1 for 1 January) modulo the period, by truncating division.
    // A period of 0 is a programming error and stops the program.
    static std::int64_t index(Date ofDay, std::int64_t inPeriod);
};

}  // namespace bedrune
