/*
 * Reads and writes HTTP headers by walking every coding key in table order, with headerList
 * mapping a key to its member. Both directions share that mapping, so a key cannot be read into
 * one member and written from another.
 */
#include "sorvex/HTTPHeaders.h"

namespace sorvex::V2RaySettings {
namespace {

using HeaderList = std::optional<std::vector<std::string>>;

// The list a header key stands for; none for "Pragma", the one text.
template <class Headers>
auto* headerList(Headers& headers, HTTPHeaders::CodingKeys key) {
    using Key = HTTPHeaders::CodingKeys;
    switch (key) {
        case Key::host:
            return &headers.host;
        case Key::userAgent:
            return &headers.userAgent;
        case Key::acceptEncoding:
            return &headers.acceptEncoding;
        case Key::contentType:
            return &headers.contentType;
        case Key::transferEncoding:
            return &headers.transferEncoding;
        case Key::connection:
            return &headers.connection;
        case Key::pragma:
            break;
    }
    // The cast gives null the same pointer type as the other returns, const or not as Headers is;
    // a bare nullptr would not deduce for auto*.
    return static_cast<decltype(&headers.host)>(nullptr);
}

}  // namespace

HTTPHeaders HTTPHeaders::decode(const platform::json::DecodingContext& c) {
    HTTPHeaders headers;
    for (const CodingKeys key : platform::allCases<CodingKeys>()) {
        // The pointer leads into the local headers, so assigning through it fills the result.
        if (HeaderList* list = headerList(headers, key)) {
            *list = c.optionalArray<std::string>(rawValue(key));
        } else {
            headers.pragma = c.required<std::string>(rawValue(key));
        }
    }
    return headers;
}

void HTTPHeaders::encode(platform::json::ObjectEncoder& e) const {
    for (const CodingKeys key : platform::allCases<CodingKeys>()) {
        if (const HeaderList* list = headerList(*this, key)) {
            e.field(rawValue(key), *list);
        } else {
            e.field(rawValue(key), pragma);
        }
    }
}

}  // namespace sorvex::V2RaySettings
