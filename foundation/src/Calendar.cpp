/*
 * Answers calendar questions in the local time zone: days or other units elapsed, same-day tests
 * and a rotating index by day of the year. The current time comes from TimerService, so it follows
 * whatever clock that service gives. Whole days are compared as civil day numbers, while elapsed
 * days and months are found by moving the start date with mktime and comparing, so that days of 23
 * or 25 hours count as one.
 */
#include "bedrune/Calendar.h"

#include <ctime>

#include "platform/dispatch/TimerService.h"
#include "platform/error/Fatal.h"

namespace bedrune {
namespace {

Date calendarNow() { return platform::TimerService::shared().wallNow(); }

std::tm localTime(std::time_t seconds) {
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return local;
}

std::tm localTime(Date date) {
    return localTime(std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date)));
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day at the end; January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too: year -1 gives era -1 and year 399 of that era.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the year is 1969, era 4, year of era 369 and day of year 306: 584388 + 135080
    // - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

std::int64_t civilDay(const std::tm& local) {
    return daysFromCivil(static_cast<std::int64_t>(local.tm_year) + 1900, static_cast<unsigned>(local.tm_mon) + 1,
                         static_cast<unsigned>(local.tm_mday));
}

// `month` counts from 0. Day 0 of the following month is normalised by mktime to the last day of
// this one, also for December, where the month becomes 12.
int daysInMonth(int yearSince1900, int month) {
    std::tm probe{};
    probe.tm_year = yearSince1900;
    probe.tm_mon = month + 1;
    probe.tm_mday = 0;  // the last day of `month`
    probe.tm_hour = 12;
    probe.tm_isdst = -1;
    ::mktime(&probe);
    return probe.tm_mday;
}

// The start moved by whole days or months at the same wall-clock time; a day past the end of
// the target month falls back to its last day.
std::time_t addDays(const std::tm& start, std::int64_t days) {
    std::tm moved = start;
    moved.tm_mday += static_cast<int>(days);
    // -1 lets mktime work out whether summer time holds on the new day instead of keeping the
    // start's setting.
    moved.tm_isdst = -1;
    return ::mktime(&moved);
}

std::time_t addMonths(const std::tm& start, std::int64_t months) {
    std::tm moved = start;
    const std::int64_t total = static_cast<std::int64_t>(start.tm_mon) + months;
    // Division rounded down, so going back crosses the year properly: January (0) minus one month
    // gives total -1, hence the previous year and month 11.
    moved.tm_year = start.tm_year + static_cast<int>(total >= 0 ? total / 12 : (total - 11) / 12);
    moved.tm_mon = static_cast<int>(((total % 12) + 12) % 12);
    const int last = daysInMonth(moved.tm_year, moved.tm_mon);
    if (moved.tm_mday > last) moved.tm_mday = last;
    moved.tm_isdst = -1;
    return ::mktime(&moved);
}

// The largest count n (toward the end) such that moving the start by n units does not pass
// the end; `estimate` is a guess within one or two of it.
template <class Move>
std::int64_t wholeUnits(std::time_t from, std::time_t to, std::int64_t estimate, Move move) {
    const std::tm start = localTime(from);
    if (to >= from) {
        // From 31 January to 1 March the estimate is 2, but two months lead to 31 March, past the
        // end, so n drops to 1.
        std::int64_t n = estimate < 0 ? 0 : estimate;
        while (n > 0 && move(start, n) > to) --n;
        while (move(start, n + 1) <= to) ++n;
        return n;
    }
    // Backward, n is 0 or negative and the moved start must not fall before the end: 26 hours back
    // gives -1 day, not -2.
    std::int64_t n = estimate > 0 ? 0 : estimate;
    while (n < 0 && move(start, n) < to) ++n;
    while (move(start, n - 1) >= to) --n;
    return n;
}

}  // namespace

// Counts midnights passed, not spans of 24 hours: 23:59 yesterday is one day ago at 00:01 today. A
// future date gives a negative number.
std::int64_t Calendar::daysElapsedSinceDate(Date date) {
    return civilDay(localTime(normalizedDate(calendarNow()))) - civilDay(localTime(normalizedDate(date)));
}

std::int64_t Calendar::timeElapsedSinceTimestamp(std::int64_t timestamp, Component component) {
    const std::time_t from = static_cast<std::time_t>(timestamp);
    const std::time_t to = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(calendarNow()));
    const std::int64_t elapsed = static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
    const auto days = [&] { return wholeUnits(from, to, elapsed / 86400, addDays); };
    const auto months = [&] {
        const std::tm start = localTime(from);
        const std::tm end = localTime(to);
        const std::int64_t estimate =
            (static_cast<std::int64_t>(end.tm_year) - start.tm_year) * 12 + (end.tm_mon - start.tm_mon);
        return wholeUnits(from, to, estimate, addMonths);
    };
    // Years and weeks are whole months and days divided down, so 23 months are 1 year. Hours,
    // minutes and seconds come from the plain difference, cut toward zero.
    switch (component) {
        case Component::year:
            return months() / 12;
        case Component::month:
            return months();
        case Component::weekOfYear:
            return days() / 7;
        case Component::day:
            return days();
        case Component::hour:
            return elapsed / 3600;
        case Component::minute:
            return elapsed / 60;
        case Component::second:
            return elapsed;
    }
    return 0;
}

bool Calendar::isDay(Date date, Date sameAs) { return civilDay(localTime(date)) == civilDay(localTime(sameAs)); }

bool Calendar::isToday(Date date) { return isDay(date, calendarNow()); }

std::int64_t Calendar::index(Date ofDay, std::int64_t inPeriod) {
    // An integer division by 0 would kill the process without a word.
    if (inPeriod == 0) platform::fatal("Calendar::index: the period must not be 0");
    // Days count from 1, so 1 February is day 32 and a period of 7 gives 32 % 7 = 4.
    const std::int64_t dayOfYear = localTime(ofDay).tm_yday + 1;
    return dayOfYear % inPeriod;
}

}  // namespace bedrune
