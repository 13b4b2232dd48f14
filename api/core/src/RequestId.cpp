/*
 * Hands out increasing request ids from 1, distinct across threads.
 */
#include "parlon/RequestId.h"

#include <atomic>

namespace parlon {

RequestId RequestId::next() {
    static std::atomic<std::uint64_t> counter{0};
    return RequestId(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

}  // namespace parlon
