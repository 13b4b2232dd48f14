#pragma once

namespace platform {

// Kept as a value on the request: there is no HTTP cache.
enum class URLRequestCachePolicy {
    useProtocolCachePolicy,
    reloadIgnoringLocalCacheData,
    reloadIgnoringLocalAndRemoteCacheData,
    returnCacheDataElseLoad,
    returnCacheDataDontLoad,
    reloadRevalidatingCacheData,
};

}  // namespace platform
