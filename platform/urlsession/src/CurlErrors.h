#pragma once

#include <curl/curl.h>

#include <cstdint>

namespace platform::detail {

// The URL-loading code for a libcurl result; `osErrno` tells an unreachable network apart
// from a refused connection.
std::int64_t urlErrorCode(CURLcode result, long osErrno);

}  // namespace platform::detail
