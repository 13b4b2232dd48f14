#pragma once

#include <cstdint>
#include <vector>

#include "platform/urlsession/HTTPURLResponse.h"

namespace platform {

// A response proposed for caching, with its body.
struct CachedURLResponse {
    HTTPURLResponse response;
    std::vector<std::uint8_t> data;
};

}  // namespace platform
