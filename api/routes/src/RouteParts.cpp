#include "RouteParts.h"

namespace parlon::detail {

codrel::TextDictionary bearerHeader(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

nlohmann::json withMetadata(nlohmann::json body, const codrel::TextDictionary& metadata) {
    for (const auto& [key, value] : metadata) body[key] = value;
    return body;
}

std::string percentEncodedSegment(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace parlon::detail
