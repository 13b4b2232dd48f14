#pragma once

namespace tessary {

// When a Scheduler runs its handler: once after the given seconds, or every given seconds.
struct Schedule {
    enum class Kind { once, repeating };

    static constexpr Schedule once(double seconds) { return {Kind::once, seconds}; }
    static constexpr Schedule repeating(double seconds) { return {Kind::repeating, seconds}; }

    Kind kind;
    double seconds;

    bool operator==(const Schedule&) const = default;
};

}  // namespace tessary
