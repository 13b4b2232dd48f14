/*
 * Measures elapsed nanoseconds as the difference between a tick clock and a stored start, scaled
 * by numer/denom. The start is atomic, so one thread may reset while another reads.
 */
#include "bedrune/DefaultStopwatch.h"

#include <limits>
#include <utility>

#include "platform/error/Fatal.h"

namespace bedrune {
namespace {

__extension__ using UInt128 = unsigned __int128;

}  // namespace

DefaultStopwatch::DefaultStopwatch(ClockFunction calculationFunction, std::uint64_t numer, std::uint64_t denom)
    : numer_(numer), denom_(denom), calculationFunction_(std::move(calculationFunction)) {
    // Checked here once, since nanoseconds() divides by it.
    if (denom_ == 0) platform::fatal("DefaultStopwatch: the tick ratio's denominator is 0");
    startTime_.store(calculationFunction_(), std::memory_order_release);
}

void DefaultStopwatch::reset() { startTime_.store(calculationFunction_(), std::memory_order_release); }

std::uint64_t DefaultStopwatch::startTime() const { return startTime_.load(std::memory_order_acquire); }

std::uint64_t DefaultStopwatch::nanoseconds() const {
    const std::uint64_t now = calculationFunction_();
    const std::uint64_t start = startTime_.load(std::memory_order_acquire);
    // A reset on another thread between the two reads puts the start after `now`.
    if (now <= start) return 0;
    // The product can exceed 64 bits before the division brings it back. At 125/3, 24 ticks give
    // 24 * 125 / 3 = 1000 ns; a result too large is held at the maximum.
    const UInt128 scaled = static_cast<UInt128>(now - start) * numer_ / denom_;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    return scaled > kMax ? kMax : static_cast<std::uint64_t>(scaled);
}

}  // namespace bedrune
