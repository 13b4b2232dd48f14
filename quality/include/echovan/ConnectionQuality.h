#pragma once

#include <optional>
#include <string>
#include <variant>

namespace echovan {

// How good the connection to a server is, graded from a ping's round-trip time. Values compare
// by priority alone: two qualities are equal whenever their priorities are, whatever their cases
// (any terrible time equals unavailable), so a caller that needs the case asks for it.
class ConnectionQuality {
public:
    // In the order the quality indicator maps to its levels.
    enum class Case { good, normal, bad, terrible, unavailable };

    static ConnectionQuality good(double milliseconds);
    static ConnectionQuality normal(double milliseconds);
    static ConnectionQuality bad(double milliseconds);
    static ConnectionQuality terrible(double milliseconds);
    static ConnectionQuality unavailable();

    // Grades a time in closed bands, so that every time between 1 and 1500 ms has a grade:
    // good up to 200, normal up to 500, bad up to 700, terrible up to 1500; absent, below 1,
    // above 1500 and not a number are unavailable.
    static ConnectionQuality with(std::optional<double> milliseconds);

    Case qualityCase() const;
    // The time carried; none for unavailable.
    std::optional<double> milliseconds() const;

    // The sort key, lower is better: the whole milliseconds (truncated) of good, normal and bad,
    // 1501 for terrible and unavailable, and 1501 for a time that is no finite integer.
    int priority() const;
    // The quality indicator's fill, not clamped; none for terrible and unavailable.
    std::optional<double> percentage() const;
    // The time rounded up, with " ms"; "On no" for unavailable.
    std::string stringValue() const;

    friend bool operator==(const ConnectionQuality& left, const ConnectionQuality& right) {
        return left.priority() == right.priority();
    }
    friend bool operator<(const ConnectionQuality& left, const ConnectionQuality& right) {
        return left.priority() < right.priority();
    }
    friend bool operator<=(const ConnectionQuality& left, const ConnectionQuality& right) { return !(right < left); }
    friend bool operator>(const ConnectionQuality& left, const ConnectionQuality& right) { return right < left; }
    friend bool operator>=(const ConnectionQuality& left, const ConnectionQuality& right) { return !(left < right); }

private:
    struct Good {
        double milliseconds;
    };
    struct Normal {
        double milliseconds;
    };
    struct Bad {
        double milliseconds;
    };
    struct Terrible {
        double milliseconds;
    };
    struct Unavailable {};
    using Value = std::variant<Good, Normal, Bad, Terrible, Unavailable>;

    explicit ConnectionQuality(Value value) : value_(value) {}

    Value value_;
};

}  // namespace echovan
