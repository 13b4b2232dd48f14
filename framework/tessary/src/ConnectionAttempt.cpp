/*
 * Hands out process-wide attempt numbers from 1, distinct across threads.
 */
#include "tessary/ConnectionAttempt.h"

#include <atomic>

namespace tessary {

std::uint64_t nextConnectionAttempt() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace tessary
