#include "CurlURLHandle.h"

#include <climits>

namespace platform::detail {

std::optional<std::string> curlURLPart(CURLU* handle, CURLUPart part, unsigned flags) {
    char* value = nullptr;
    if (curl_url_get(handle, part, &value, flags) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    curl_free(value);
    return text;
}

std::string percentDecode(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) {
        return std::string(text);
    }
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    if (decoded == nullptr) {
        return std::string(text);
    }
    std::string result(decoded, static_cast<std::size_t>(length));
    curl_free(decoded);
    return result;
}

}  // namespace platform::detail
