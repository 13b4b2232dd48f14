/*
 * Decides whether an error counts as a connection failure, by its domain and a fixed list of
 * codes.
 */
#include "codrel/NetworkConnectionError.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/urlsession/URLError.h"

namespace codrel {

bool networkConnectionError(const platform::Error& error) {
    static constexpr std::array<std::int64_t, 9> kCodes = {-1020, -1019, -1018, -1009, -1006,
                                                           -1005, -1004, -1003, -1001};
    // The domain must match too, since another domain may use the same numbers for other errors.
    return error.domain() == platform::kURLErrorDomain && std::ranges::find(kCodes, error.code()) != kCodes.end();
}

}  // namespace codrel
