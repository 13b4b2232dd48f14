#pragma once

#include <cstdint>

namespace bedrune {

// Elapsed time since the last start, read as whole nanoseconds or fractional milliseconds and
// seconds.
class Stopwatch {
public:
    virtual ~Stopwatch() = default;

    virtual void reset() = 0;
    // The clock's tick value at the last start.
    virtual std::uint64_t startTime() const = 0;
    virtual std::uint64_t nanoseconds() const = 0;

    double milliseconds() const { return static_cast<double>(nanoseconds()) / 1'000'000.0; }
    double seconds() const { return static_cast<double>(nanoseconds()) / 1'000'000'000.0; }
};

}  // namespace bedrune
