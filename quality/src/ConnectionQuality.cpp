/*
 * Grades a ping time into one of five cases and derives a sort key, an indicator fill and a text
 * from it. The case is held as the active alternative of a variant, and the derived values start
 * from that case and the time it carries. The named factories store the time they are given
 * without checking it against a band; only the grading function applies the limits.
 */
#include "echovan/ConnectionQuality.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace echovan {

namespace {

constexpr int kWorstPriority = 1501;

}  // namespace

ConnectionQuality ConnectionQuality::good(double milliseconds) { return ConnectionQuality(Good{milliseconds}); }
ConnectionQuality ConnectionQuality::normal(double milliseconds) { return ConnectionQuality(Normal{milliseconds}); }
ConnectionQuality ConnectionQuality::bad(double milliseconds) { return ConnectionQuality(Bad{milliseconds}); }
ConnectionQuality ConnectionQuality::terrible(double milliseconds) { return ConnectionQuality(Terrible{milliseconds}); }
ConnectionQuality ConnectionQuality::unavailable() { return ConnectionQuality(Unavailable{}); }

ConnectionQuality ConnectionQuality::with(std::optional<double> milliseconds) {
    if (!milliseconds) return unavailable();
    const double ms = *milliseconds;
    // Every comparison with a NaN is false, so it falls through to unavailable.
    if (ms >= 1 && ms <= 200) return good(ms);
    // The lower bound is exclusive, so fractions leave no gap: 200 is good and 200.4 is already
    // normal.
    if (ms > 200 && ms <= 500) return normal(ms);
    if (ms > 500 && ms <= 700) return bad(ms);
    if (ms > 700 && ms <= 1500) return terrible(ms);
    // Times below 1 or above 1500 end here, including the 1501 that a failed ping reports.
    return unavailable();
}

// The variant's index is cast directly, so its alternatives must stay in the same order as the
// enumerators of Case.
ConnectionQuality::Case ConnectionQuality::qualityCase() const { return static_cast<Case>(value_.index()); }

std::optional<double> ConnectionQuality::milliseconds() const {
    return std::visit(
        [](const auto& value) -> std::optional<double> {
            // Unavailable has no time member, so this branch must be chosen at compile time.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Unavailable>) {
                return std::nullopt;
            } else {
                return value.milliseconds;
            }
        },
        value_);
}

int ConnectionQuality::priority() const {
    switch (qualityCase()) {
        case Case::good:
        case Case::normal:
        case Case::bad: {
            // Truncation lets neighbouring cases tie: a normal 200.5 ranks 200, equal to a good
            // 200.
            const double truncated = std::trunc(*milliseconds());
            // A hand-made time that is no finite int has no whole-millisecond rank.
            if (!std::isfinite(truncated) || truncated < std::numeric_limits<int>::min() ||
                truncated > std::numeric_limits<int>::max()) {
                return kWorstPriority;
            }
            return static_cast<int>(truncated);
        }
        case Case::terrible:
        case Case::unavailable:
            break;
    }
    return kWorstPriority;
}

std::optional<double> ConnectionQuality::percentage() const {
    switch (qualityCase()) {
        case Case::good:
            return (100 - *milliseconds()) / 200;
        case Case::normal:
            return (200 - *milliseconds()) / 300;
        case Case::bad:
            return (200 - *milliseconds()) / 200;
        case Case::terrible:
        case Case::unavailable:
            break;
    }
    return std::nullopt;
}

std::string ConnectionQuality::stringValue() const {
    const auto ms = milliseconds();
    if (!ms) return "On no";
    const double roundedUp = std::ceil(*ms);
    // The bound keeps the cast within long long; 12.1 gives "13 ms", while infinities, NaN and
    // huge values are formatted as doubles below.
    if (std::isfinite(roundedUp) && std::abs(roundedUp) < 1e15) {
        return std::to_string(static_cast<long long>(roundedUp)) + " ms";
    }
    return std::to_string(roundedUp) + " ms";
}

}  // namespace echovan
