/*
 * Picks an index below count with equal chances, using random numbers from the kernel.
 */
#include "gorvath/RandomIndex.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "platform/error/Fatal.h"

namespace gorvath {

namespace {

__extension__ typedef unsigned __int128 Wide;

std::uint64_t random64() {
    std::uint64_t value = 0;
    for (;;) {
        const ssize_t read = ::getrandom(&value, sizeof value, 0);
        if (read == static_cast<ssize_t>(sizeof value)) return value;
        // An interrupted call or a short read is tried again with a fresh draw; other errors end
        // the process.
        if (read < 0 && errno != EINTR) platform::fatal("getrandom failed");
    }
}

}  // namespace

std::size_t randomIndex(std::size_t count) {
    if (count == 0) platform::fatal("randomIndex of an empty range");
    const auto bound = static_cast<std::uint64_t>(count);
    Wide product = static_cast<Wide>(random64()) * bound;
    auto low = static_cast<std::uint64_t>(product);
    if (low < bound) {
        // 2^64 mod count: the low values that would make some results more likely.
        const std::uint64_t threshold = (0 - bound) % bound;
        while (low < threshold) {
            product = static_cast<Wide>(random64()) * bound;
            low = static_cast<std::uint64_t>(product);
        }
    }
    // The high half is the index: with count 4, a draw of 2^63 gives 2 * 2^64, so index 2. With
    // count 6, the same draw leaves low at 0, under the threshold of 4, and is drawn again.
    return static_cast<std::size_t>(product >> 64);
}

}  // namespace gorvath
