#include "platform/urlsession/PercentEncoding.h"

#include "platform/base/Hex.h"

namespace platform {

namespace {

bool isAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool startsEscape(std::string_view text, std::size_t index) {
    return text[index] == '%' && index + 2 < text.size() && hexValue(text[index + 1]) &&
           hexValue(text[index + 2]);
}

}  // namespace

std::string percentEncoded(std::string_view text, const PercentEncodingSet& allowed) {
    std::string encoded;
    encoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (isAlphanumeric(c) || allowed.marks.find(c) != std::string_view::npos ||
            (allowed.keepsEscapes && startsEscape(text, index))) {
            encoded += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        encoded += '%';
        encoded += hexDigit(byte >> 4, HexCase::upper);
        encoded += hexDigit(byte, HexCase::upper);
    }
    return encoded;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            decoded += text[index];
            continue;
        }
        if (!startsEscape(text, index)) return std::nullopt;
        decoded += static_cast<char>((*hexValue(text[index + 1]) << 4) | *hexValue(text[index + 2]));
        index += 2;
    }
    return decoded;
}

}  // namespace platform
