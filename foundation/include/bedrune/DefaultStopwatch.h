#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "bedrune/Stopwatch.h"

namespace bedrune {

// A stopwatch over one clock's tick counter, running from construction. Any thread may read or
// reset it: the start is atomic, and a reading taken across another thread's reset, which would
// come out negative, reads 0. The tick difference is scaled by the tick-to-nanosecond ratio in
// 128 bits, so no reading overflows or stops the program; one past 64 bits reads the maximum.
class DefaultStopwatch : public Stopwatch {
public:
    using ClockFunction = std::function<std::uint64_t()>;

    void reset() override;
    std::uint64_t startTime() const override;
    std::uint64_t nanoseconds() const override;

protected:
    // A zero denominator is a programming error and stops the program.
    DefaultStopwatch(ClockFunction calculationFunction, std::uint64_t numer, std::uint64_t denom);

private:
    std::atomic<std::uint64_t> startTime_;
    const std::uint64_t numer_;
    const std::uint64_t denom_;
    const ClockFunction calculationFunction_;
};

}  // namespace bedrune
