/*
 * Converts between Date and counts of seconds or milliseconds, finds the local midnight of a date
 * and measures the time since a date against TimerService's clock. The counts pass through double
 * and are rounded to the nearest unit, not cut.
 */
#include "bedrune/DateExtensions.h"

#include <cmath>
#include <ctime>

#include "platform/dispatch/TimerService.h"

namespace bedrune {
namespace {

double secondsSinceEpoch(Date date) { return std::chrono::duration<double>(date.time_since_epoch()).count(); }

Date now() { return platform::TimerService::shared().wallNow(); }

}  // namespace

Date normalizedDate(Date date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Midnight can lie on the other side of a summer-time change from the given time, so mktime
    // must decide the offset afresh.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(::mktime(&local));
}

std::int64_t millisecondsSince1970(Date date) { return std::llround(secondsSinceEpoch(date) * 1000.0); }

std::int64_t secondsSince1970(Date date) { return std::llround(secondsSinceEpoch(date)); }

Date dateWithMilliseconds(std::int64_t milliseconds) {
    using Seconds = std::chrono::duration<double>;
    const Seconds offset(static_cast<double>(milliseconds) / 1000.0);
    // A double-to-integer conversion out of range is undefined: hold the result within Date.
    if (offset >= std::chrono::duration_cast<Seconds>(Date::duration::max())) return Date::max();
    // The same bound at the low end; past either end the result sticks to the limit.
    if (offset <= std::chrono::duration_cast<Seconds>(Date::duration::min())) return Date::min();
    return Date(std::chrono::duration_cast<Date::duration>(offset));
}

// Positive for a date in the past: 1.5 seconds ago gives 2.
std::int64_t second(Date from) { return std::llround(secondsSinceEpoch(now()) - secondsSinceEpoch(from)); }

std::int64_t millisecond(Date from) {
    return std::llround((secondsSinceEpoch(now()) - secondsSinceEpoch(from)) * 1000.0);
}

}  // namespace bedrune
