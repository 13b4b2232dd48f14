#include "CurlGlobal.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/error/Fatal.h"

namespace platform::detail {

void ensureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            fatal("libcurl could not be initialised");
        }
    });
}

}  // namespace platform::detail
