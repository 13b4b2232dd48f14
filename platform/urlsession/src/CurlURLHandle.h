#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

struct CurlURLDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlURLHandle = std::unique_ptr<CURLU, CurlURLDeleter>;

// A part of a parsed URL; no value when the URL has none.
std::optional<std::string> curlURLPart(CURLU* handle, CURLUPart part, unsigned flags = 0);

// Percent-escapes decoded (the encoder is `percentEncoded`).
std::string percentDecode(std::string_view text);

}  // namespace platform::detail
