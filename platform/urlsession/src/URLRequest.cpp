/*
 * Builds a request from its parts and edits its header fields.
 */
#include "platform/urlsession/URLRequest.h"

namespace platform {

URLRequest::URLRequest(URL url, URLRequestCachePolicy cachePolicy, Seconds timeoutInterval)
    : url_(std::move(url)), timeoutInterval_(timeoutInterval), cachePolicy_(cachePolicy) {}

// No value removes the field; an empty string counts as a value and is set.
void URLRequest::setValue(std::optional<std::string> value, std::string field) {
    if (value) {
        headers_.set(std::move(field), std::move(*value));
    } else {
        headers_.remove(field);
    }
}

}  // namespace platform
