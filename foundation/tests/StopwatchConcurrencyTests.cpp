/*
 * Races one resetting thread against four reading threads on a shared stopwatch. Each reader keeps
 * its own maximum and merges it into one atomic after the resets end, and the joins come before
 * the final check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "bedrune/AbsoluteStopwatch.h"

namespace bedrune {
namespace {

TEST(StopwatchConcurrencyTest, ReadingsAcrossResetsAreNeverNegative) {
    constexpr int kResets = 200'000;
    constexpr int kReaders = 4;
    const auto stopwatch = AbsoluteStopwatch::create();
    std::atomic<bool> resetting{true};
    std::atomic<std::uint64_t> largest{0};

    std::vector<std::thread> readers;
    for (int reader = 0; reader < kReaders; ++reader) {
        readers.emplace_back([&] {
            std::uint64_t seen = 0;
            while (resetting.load()) {
                const std::uint64_t reading = stopwatch->nanoseconds();
                if (reading > seen) seen = reading;
            }
            std::uint64_t expected = largest.load();
            // A failed exchange reloads `expected`, so the loop ends once this reader's maximum is
            // stored or another reader has stored one at least as large.
            while (seen > expected && !largest.compare_exchange_weak(expected, seen)) {
            }
        });
    }
    for (int i = 0; i < kResets; ++i) stopwatch->reset();
    resetting.store(false);
    for (auto& reader : readers) reader.join();

    // A negative difference would wrap around to an enormous reading.
    EXPECT_LT(largest.load(), 60'000'000'000u);
}

}  // namespace
}  // namespace bedrune
