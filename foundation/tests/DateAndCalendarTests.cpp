/*
 * Checks rounding, elapsed time and calendar arithmetic on dates. Results that depend on the local
 * day are pinned by setting a time zone for the test, and those that depend on the present by a
 * virtual clock that the code reads through TimerService. Dates are built with localDate(), which
 * uses the zone in force, so the zone must be set before it is called.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <vector>

#include "bedrune/Calendar.h"
#include "bedrune/DateExtensions.h"
#include "platform/dispatch/ScopedVirtualClock.h"
#include "platform/dispatch/TimerService.h"
#include "testbed/ScopedEnv.h"

namespace bedrune {
namespace {

using namespace std::chrono_literals;

// Runs a test in one time zone; the C library reads TZ again only on tzset().
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        env_.emplace().set("TZ", zone);
        ::tzset();
    }
    // The order matters: the old TZ has to be back before tzset() reads it, or the test's zone
    // would stay in force.
    ~ScopedTimeZone() {
        env_.reset();
        ::tzset();
    }

private:
    // Optional so that the destructor can end it early; a plain member would be destroyed only
    // after the destructor's body, too late for tzset().
    std::optional<testbed::ScopedEnv> env_;
};

// The tm fields count years from 1900 and months from 0. A tm_isdst of -1 lets mktime() work out
// whether daylight saving applies.
Date localDate(int year, int month, int day, int hour = 12) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(::mktime(&local));
}

Date epochPlus(std::chrono::milliseconds offset) { return Date(offset); }

// 1500 ms is 1.5 s and gives 2; -1500 ms gives -2, where adding a half and rounding down would
// give -1.
TEST(DateExtensionsTest, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(secondsSince1970(epochPlus(1500ms)), 2);
    EXPECT_EQ(secondsSince1970(epochPlus(-1500ms)), -2);
    EXPECT_EQ(secondsSince1970(epochPlus(1499ms)), 1);
    EXPECT_EQ(millisecondsSince1970(Date(std::chrono::microseconds(2500))), 3);
    EXPECT_EQ(millisecondsSince1970(Date(std::chrono::microseconds(-2500))), -3);
    EXPECT_EQ(millisecondsSince1970(epochPlus(1'700'000'000'123ms)), 1'700'000'000'123);
}

TEST(DateExtensionsTest, MakesDatesFromMilliseconds) {
    EXPECT_EQ(dateWithMilliseconds(1500), epochPlus(1500ms));
    EXPECT_EQ(dateWithMilliseconds(-1500), epochPlus(-1500ms));
    // Counts beyond the range of Date stop at its ends and do not wrap around.
    EXPECT_EQ(dateWithMilliseconds(std::numeric_limits<std::int64_t>::max()), Date::max());
    EXPECT_EQ(dateWithMilliseconds(std::numeric_limits<std::int64_t>::min()), Date::min());
}

TEST(DateExtensionsTest, ElapsedTimeFollowsTheTimerServiceClock) {
    platform::ScopedVirtualClock clock;
    const Date start = platform::TimerService::shared().wallNow();
    clock.advance(1500ms);
    EXPECT_EQ(second(start), 2);
    EXPECT_EQ(millisecond(start), 1500);
    // The start lies 8.5 s ahead of the clock, and -8.5 rounds away from zero to -9.
    EXPECT_EQ(second(start + 10s), -9);
}

// New York's clocks go forward on this morning, so 15:00 is only 14 hours after midnight.
// Subtracting the hours shown on the clock would miss the start of the day.
TEST(DateExtensionsTest, NormalizedDateIsTheStartOfTheLocalDay) {
    ScopedTimeZone zone("America/New_York");
    EXPECT_EQ(normalizedDate(localDate(2024, 3, 10, 15)), localDate(2024, 3, 10, 0));
    EXPECT_EQ(normalizedDate(localDate(2024, 3, 10, 0)), localDate(2024, 3, 10, 0));
}

// 2024 is a leap year, so 31 December is day 366, and 366 = 52 * 7 + 2 gives 2. The remainder
// takes the sign of the day and not of the period: 5 with -3 gives 2.
TEST(CalendarTest, IndexOfDayIsTheDayOfTheYearModuloThePeriod) {
    ScopedTimeZone zone("UTC");
    struct Case {
        Date date;
        std::int64_t period;
        std::int64_t expected;
    };
    const std::vector<Case> cases{
        {localDate(2024, 1, 1), 7, 1},   {localDate(2024, 1, 7), 7, 0},  {localDate(2024, 1, 8), 7, 1},
        {localDate(2024, 12, 31), 7, 2}, {localDate(2024, 1, 5), -3, 2}, {localDate(2023, 12, 31), 365, 0},
    };
    for (const auto& row : cases) EXPECT_EQ(Calendar::index(row.date, row.period), row.expected);
}

// A remainder by 0 is undefined in C++, so index() must stop with its message first. EXPECT_DEATH
// looks for that text in the dying process's error output.
TEST(CalendarDeathTest, APeriodOfZeroStops) {
    EXPECT_DEATH(Calendar::index(localDate(2024, 1, 1), 0), "the period must not be 0");
}

// Tokyo has no daylight saving, so steps of 24 hours move by exactly one local day.
TEST(CalendarTest, ComparesLocalDays) {
    ScopedTimeZone zone("Asia/Tokyo");
    platform::ScopedVirtualClock clock;
    const Date now = platform::TimerService::shared().wallNow();
    EXPECT_TRUE(Calendar::isToday(now));
    EXPECT_FALSE(Calendar::isToday(now - 48h));
    EXPECT_EQ(Calendar::daysElapsedSinceDate(now), 0);
    EXPECT_EQ(Calendar::daysElapsedSinceDate(now - 24h), 1);
    EXPECT_EQ(Calendar::daysElapsedSinceDate(now + 72h), -3);
    // 23:30 and 00:30 of the next day are an hour apart but different days.
    EXPECT_FALSE(Calendar::isDay(localDate(2024, 5, 1, 23), localDate(2024, 5, 2, 0)));
    EXPECT_TRUE(Calendar::isDay(localDate(2024, 5, 1, 0), localDate(2024, 5, 1, 23)));
}

TEST(CalendarTest, CountsWholeUnitsSinceATimestamp) {
    ScopedTimeZone zone("UTC");
    platform::ScopedVirtualClock clock;
    // Cut to whole seconds, because timestamps have no finer part.
    const std::int64_t now =
        std::chrono::floor<std::chrono::seconds>(platform::TimerService::shared().wallNow()).time_since_epoch().count();
    using C = Calendar::Component;
    struct Case {
        std::int64_t ago;
        C component;
        std::int64_t expected;
    };
    // Units are cut toward zero: 86399 s is 0 days, and two days and a minute ahead is -2. The
    // rows of 40 and 400 days hold from any starting date, as they always span one whole month or
    // year but not two.
    const std::vector<Case> cases{
        {90, C::second, 90},         {90, C::minute, 1},           {5400, C::hour, 1},
        {3 * 86400 + 60, C::day, 3}, {15 * 86400, C::weekOfYear, 2}, {40 * 86400, C::month, 1},
        {400 * 86400, C::year, 1},   {-2 * 86400 - 60, C::day, -2},  {86399, C::day, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.ago);
        EXPECT_EQ(Calendar::timeElapsedSinceTimestamp(now - row.ago, row.component), row.expected);
    }
}

}  // namespace
}  // namespace bedrune
