/*
 * Writes and reads dates of the form "Thu, 01 Jan 1970 00:00:00 +0000", independent of the locale.
 * format always writes UTC; parse also takes other numeric offsets and "GMT". parse walks the text
 * once with a Reader, field by field, then checks the ranges and converts. decodeDate puts parse
 * behind a JSON decoding context and reports failures there.
 */
#include "bedrune/Iso8601Full.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace bedrune::iso8601Full {
namespace {

constexpr std::array<std::string_view, 7> kWeekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads the text piece by piece; any mismatch leaves it failed.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // A mismatch consumes nothing, so callers can try one alternative after another, as name and
    // zoneOffset do.
    bool literal(std::string_view expected) {
        if (text_.substr(at_, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }

    // The result is the position in the table, counted from 0, which for months is also what
    // tm_mon expects.
    template <std::size_t N>
    std::optional<int> name(const std::array<std::string_view, N>& names) {
        for (std::size_t index = 0; index < N; ++index) {
            if (literal(names[index])) return static_cast<int>(index);
        }
        return std::nullopt;
    }

    // Takes exactly `count` digits: "7" or " 7" is no match for two digits, and signs are refused.
    std::optional<int> digits(std::size_t count) {
        if (at_ + count > text_.size()) return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[at_ + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        at_ += count;
        return value;
    }

    bool atEnd() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    // Moves only past text that matched, so it never exceeds the size and substr cannot throw.
    std::size_t at_ = 0;
};

// The zone's offset east of UTC in minutes.
std::optional<int> zoneOffset(Reader& reader) {
    if (reader.literal("GMT")) return 0;
    int sign = 0;
    if (reader.literal("+")) {
        sign = 1;
    } else if (reader.literal("-")) {
        sign = -1;
    } else {
        return std::nullopt;
    }
    const auto hours = reader.digits(2);
    const auto minutes = reader.digits(2);
    if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    // "+0530" gives 5 * 60 + 30 = 330, and "-0800" gives -480.
    return sign * (*hours * 60 + *minutes);
}

// `month` counts from 0, so 1 is February. 2000 is a leap year, 1900 is not.
int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : kDays[static_cast<std::size_t>(month)];
}

}  // namespace

std::string format(std::chrono::system_clock::time_point date) {
    // Rounded down, so fractions are dropped and times before 1970 still fall in the second that
    // contains them.
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // The names are written by hand: strftime's %a and %b follow the locale.
    char text[64];
    // %s needs a terminated string; data() provides one because the table entries are views of
    // whole literals.
    const int length = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000",
                                     kWeekdays[static_cast<std::size_t>(utc.tm_wday)].data(), utc.tm_mday,
                                     kMonths[static_cast<std::size_t>(utc.tm_mon)].data(), utc.tm_year + 1900,
                                     utc.tm_hour, utc.tm_min, utc.tm_sec);
    return std::string(text, static_cast<std::size_t>(length));
}

std::optional<std::chrono::system_clock::time_point> parse(std::string_view text) {
    Reader reader(text);
    // The weekday must be a known name but is not compared with the date.
    if (!reader.name(kWeekdays) || !reader.literal(", ")) return std::nullopt;
    const auto day = reader.digits(2);
    if (!day || !reader.literal(" ")) return std::nullopt;
    const auto month = reader.name(kMonths);
    if (!month || !reader.literal(" ")) return std::nullopt;
    const auto year = reader.digits(4);
    if (!year || !reader.literal(" ")) return std::nullopt;
    const auto hour = reader.digits(2);
    if (!hour || !reader.literal(":")) return std::nullopt;
    const auto minute = reader.digits(2);
    if (!minute || !reader.literal(":")) return std::nullopt;
    const auto second = reader.digits(2);
    if (!second || !reader.literal(" ")) return std::nullopt;
    const auto offset = zoneOffset(reader);
    // Text after the zone, even a space, makes the parse fail.
    if (!offset || !reader.atEnd()) return std::nullopt;
    // Checked before the conversion, because timegm would quietly turn 31 April into 1 May. A leap
    // second, 60, is refused.
    if (*day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }

    std::tm utc{};
    utc.tm_year = *year - 1900;
    utc.tm_mon = *month;
    utc.tm_mday = *day;
    utc.tm_hour = *hour;
    utc.tm_min = *minute;
    utc.tm_sec = *second;
    const std::time_t seconds = ::timegm(&utc);
    // The fields are local to the zone, so an offset east is taken away: 12:00:00 +0200 becomes
    // 10:00 UTC.
    return std::chrono::system_clock::from_time_t(seconds) - std::chrono::minutes(*offset);
}

// On failure the returned date is just the epoch; callers have to ask the context whether decoding
// failed.
std::chrono::system_clock::time_point decodeDate(const platform::json::DecodingContext& context) {
    const auto text = context.value<std::string>();
    if (context.failed()) return {};
    const auto date = parse(text);
    if (!date) {
        context.fail(platform::json::DecodingErrorKind::dataCorrupted,
                     "Date string does not match format expected by formatter.");
        return {};
    }
    return *date;
}

}  // namespace bedrune::iso8601Full
