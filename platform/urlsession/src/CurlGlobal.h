#pragma once

namespace platform::detail {

// `curl_global_init` once per process, before the first handle.
void ensureCurlGlobalInit();

}  // namespace platform::detail
